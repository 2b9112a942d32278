// The edited values, the national grid list and the coordinate system texts
// of the output coordinate page.

#include "tasks/output/output_coordinates_service.h"
#include "tasks/model_roles.h"

#include <QRegularExpression>

#include <memory>

#include "app/framework/detached_work.h"
#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/schemes/tiling_preset.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/source/supportive_file.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace {

// List rows and preset numbers differ by this offset: row 0 is preset 2 and row 7 is preset 9.
constexpr int firstNationalPreset = 2;
constexpr int nationalPresetCount = 8;

// The pattern needs one capture group, whose text is returned. Without a match the result is an
// empty string, which the callers test for.
QString firstMatch(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

}  // namespace

OutputCoordinatesService::OutputCoordinatesService(QObject* parent, TilerService* tiler)
    : OutputCoordinatesServiceInterface(parent), tiler_(tiler)
{
    if (!tiler_) {
        if (auto* task = qobject_cast<Task*>(parent)) tiler_ = task->tiler();
    }
}

// Looked up at each call and possibly null, so callers test the result before using it.
ErrorService* OutputCoordinatesService::errors() const { return ServiceManager::instance()->get<ErrorService>(); }

SettingsService* OutputCoordinatesService::settings() const
{
    return ServiceManager::instance()->get<SettingsService>();
}

// ---- national grids -----------------------------------------------------------------------------

int OutputCoordinatesService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : nationalPresetCount;
}

int OutputCoordinatesService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant OutputCoordinatesService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= nationalPresetCount || !tiler_) return {};
    const int preset = index.row() + firstNationalPreset;
    const std::vector<TilingPreset>& table = tiler_->tiler()->presetTable();
    // The row count is fixed while the table comes from the tiler, so a shorter table yields empty
    // values instead of a read past its end.
    if (preset >= static_cast<int>(table.size())) return {};
    const TilingPreset& row = table[static_cast<size_t>(preset)];
    switch (role) {
    case IconPathRole:
        return tr("qrc:/Assets/Application/OutputCoordinates/%1.svg").arg(QString::fromStdString(row.identifier));
    case AreaRole: return tr("%1").arg(QString::fromStdString(row.region));
    case DescriptionTextRole: return tr("%1").arg(QString::fromStdString(row.title));
    // Gives the preset number and not the row, ready to be passed to setSelectedTilingPreset().
    case PresetRole: return preset;
    default: return {};
    }
}

bool OutputCoordinatesService::setData(const QModelIndex&, const QVariant&, int) { return true; }

QHash<int, QByteArray> outputCoordinatesServiceRoles()
{
    return {{OutputCoordinatesService::IconPathRole, "iconpath"},
            {OutputCoordinatesService::AreaRole, "area"},
            {OutputCoordinatesService::DescriptionTextRole, "descriptiontext"},
            {OutputCoordinatesService::PresetRole, "preset"}};
}

QHash<int, QByteArray> OutputCoordinatesService::roleNames() const { return outputCoordinatesServiceRoles(); }

// ---- setters ------------------------------------------------------------------------------------

void OutputCoordinatesService::setIntMember(int value, int& member, void (OutputCoordinatesService::*changed)())
{
    // Stopping on an equal value keeps two-way bindings from echoing. The member is set before the
    // signal, so a handler that reads the property gets the new value.
    if (value == member) return;
    member = value;
    emit(this->*changed)();
}

void OutputCoordinatesService::setTextMember(const QString& value, QString& member,
                                             void (OutputCoordinatesService::*changed)())
{
    if (value == member) return;
    member = value;
    emit(this->*changed)();
}

// Profile and national preset exclude each other: a preset counts only under the custom profile.
// Choosing another profile therefore clears the preset first, and handlers of
// selectedProfileChanged already see it cleared. The nested call passes InvalidPreset, which fails
// the test in setSelectedTilingPreset(), so the two setters don't call each other endlessly.
void OutputCoordinatesService::setSelectedProfile(int profile)
{
    if (profile != TilerService::ProfileCustom && selectedTilingPreset_ != TilerService::InvalidPreset)
        setSelectedTilingPreset(TilerService::InvalidPreset);
    setIntMember(profile, selectedProfile_, &OutputCoordinatesService::selectedProfileChanged);
}

// The counterpart of setSelectedProfile(): values below InvalidPreset are real presets and pull
// the profile to custom. Choosing preset 3 under another profile first announces the custom
// profile, then the preset. Passing InvalidPreset itself leaves the profile as it is.
void OutputCoordinatesService::setSelectedTilingPreset(int preset)
{
    if (preset < TilerService::InvalidPreset && selectedProfile_ != TilerService::ProfileCustom)
        setSelectedProfile(TilerService::ProfileCustom);
    setIntMember(preset, selectedTilingPreset_, &OutputCoordinatesService::selectedTilingPresetChanged);
}

void OutputCoordinatesService::setTileWidth(int width)
{
    setIntMember(width, tileWidth_, &OutputCoordinatesService::tileWidthChanged);
}

void OutputCoordinatesService::setTileHeight(int height)
{
    setIntMember(height, tileHeight_, &OutputCoordinatesService::tileHeightChanged);
}

void OutputCoordinatesService::setTilingBox(const QString& box)
{
    setTextMember(box, tilingBox_, &OutputCoordinatesService::tilingBoxChanged);
}

void OutputCoordinatesService::setResolutionType(int type)
{
    setIntMember(type, resolutionType_, &OutputCoordinatesService::resolutionTypeChanged);
}

void OutputCoordinatesService::setResolutionZoomLevel(int zoom)
{
    setIntMember(zoom, resolutionZoomLevel_, &OutputCoordinatesService::resolutionZoomLevelChanged);
}

// Kept as the text typed, without parsing. Once it differs from the text made by
// setResolutionNumber(), resolutionForCommit() hands on this text instead of the stored number.
void OutputCoordinatesService::setResolutionValue(const QString& value)
{
    setTextMember(value, resolutionValue_, &OutputCoordinatesService::resolutionValueChanged);
}

void OutputCoordinatesService::setTilingEpsg(const QString& epsg)
{
    setTextMember(epsg, tilingEpsg_, &OutputCoordinatesService::tilingEpsgChanged);
}

void OutputCoordinatesService::setCentered(bool centered)
{
    if (centered == centered_) return;
    centered_ = centered;
    emit centeredChanged();
}

void OutputCoordinatesService::setTilingWkt(const QString& wkt)
{
    // A choice made now wins over a coordinate-system file still being read.
    ++coordinateFileRequest_;
    takeTilingWkt(wkt);
}

// Keeps the system text and its display name in step. The name is set before tilingWktChanged is
// sent, so a handler of that signal reads a matching pair. An empty text and "N/A" both mean no
// system, stored as an empty text with the name "N/A".
void OutputCoordinatesService::takeTilingWkt(const QString& wkt)
{
    if (wkt == tilingWkt_) return;
    if (wkt.isEmpty() || wkt == QLatin1String("N/A")) {
        // Must be read before the clear. "N/A" given while no system is set still refreshes the
        // name but sends no tilingWktChanged.
        const bool changed = !tilingWkt_.isEmpty();
        tilingWkt_.clear();
        setTilingEpsg(QStringLiteral("N/A"));
        if (changed) emit tilingWktChanged();
        return;
    }
    // A text that yields no definition ends as an empty system, so it replaces the former one
    // instead of leaving it in place.
    const std::optional<std::string> definition = webMercatorSrsText(wkt.toStdString());
    const QString normalised = definition ? QString::fromStdString(*definition) : QString();
    // Compared again after normalising: a differently written text of the system already held
    // passes the first test but is no change.
    const bool changed = normalised != tilingWkt_;
    tilingWkt_ = normalised;
    setTilingEpsg(srsDisplayName(normalised));
    if (changed) emit tilingWktChanged();
}

// ---- resolution text ----------------------------------------------------------------------------

QString OutputCoordinatesService::resolutionText(double resolution)
{
    // Six decimals are always printed, so the zeros stripped next end at the point at the latest:
    // 100 becomes "100.000000", then "100." and then "100". The field of nine pads short values on
    // the left, so 0.5 comes out as " 0.5" with a leading space.
    QString text = QStringLiteral("%1").arg(resolution, 9, 'f', 6);
    text.remove(QRegularExpression(QStringLiteral("0+$")));
    text.remove(QRegularExpression(QStringLiteral("\\.$")));
    return text;
}

// The number and its text are stored before the setter runs, so a handler of
// resolutionValueChanged that asks for the commit value already finds the pair matching.
void OutputCoordinatesService::setResolutionNumber(double resolution)
{
    resolutionNumber_ = resolution;
    resolutionNumberText_ = resolutionText(resolution);
    setResolutionValue(resolutionNumberText_);
}

// An unedited text stands for the number it was made from: six decimals
// would turn 2.68e-6 into 0.000003 and 4e-7 into a refused 0.
QString OutputCoordinatesService::resolutionForCommit() const
{
    // Seventeen significant digits are enough to read back the identical double.
    if (resolutionValue_ == resolutionNumberText_) return QString::number(resolutionNumber_, 'g', 17);
    return resolutionValue_;
}

// ---- coordinate system details and files ----------------------------------------------------------

void OutputCoordinatesService::prepareWktDetails()
{
    // The details are a snapshot of the system at the time of the call; a later change of
    // tilingWkt_ doesn't alter them until this runs again.
    if (tilingWkt_.isEmpty()) {
        wktCode_ = tr("No coordinates information");
        wktName_ = wktDatum_ = wktToWgs84_ = QStringLiteral("N/A");
        return;
    }
    wktCode_ = tilingEpsg_;
    // The first match is taken for each keyword. A projected system contains its geographic one,
    // so both names can be found in the same text.
    const QString projected = firstMatch(tilingWkt_, QStringLiteral("PROJCS\\[\"([^\"]*)\""));
    const QString geographic = firstMatch(tilingWkt_, QStringLiteral("GEOGCS\\[\"([^\"]*)\""));
    const QString datum = firstMatch(tilingWkt_, QStringLiteral("DATUM\\[\"([^\"]*)\""));
    wktName_ = projected.isEmpty() ? geographic : projected;
    // For PROJCS["A",GEOGCS["B",DATUM["C" the name is A and the datum reads "B / C". For a purely
    // geographic system the name is already B, so the datum is C alone.
    if (!projected.isEmpty()) wktDatum_ = datum.isEmpty() ? geographic : geographic + QStringLiteral(" / ") + datum;
    else wktDatum_ = datum;
    // Stays empty, not "N/A", when the system has no such parameters.
    wktToWgs84_ = firstMatch(tilingWkt_, QStringLiteral("TOWGS84\\[([^\\]]*)\\]"));
}

void OutputCoordinatesService::openDialogSupportiveFiles()
{
    FileRequest request;
    request.mode = FileRequest::Mode::ExistingFile;
    request.caption = tr("Select coordinate system file");
    request.startFolder = settings() ? settings()->lastSupportPath() : QString();
    request.nameFilter = QStringList{tr("Supported coordinate system files (*.prj *.srs *.txt)"), tr("All files (*.*)")}
                             .join(QStringLiteral(";;"));
    // The answer comes later through the callback. An empty list or an empty first path changes
    // nothing, neither the system nor the remembered folder.
    FileChooser::current().chooseAsync(request, this, [this](const QStringList& chosen) {
        if (!chosen.isEmpty() && !chosen.first().isEmpty()) loadCoordinateFile(chosen.first());
    });
}

void OutputCoordinatesService::loadCoordinateFile(const QString& path)
{
    if (SettingsService* store = settings()) store->setLastSupportPath(path);
    // Read on a worker: a FIFO, or a share that never answers, would hold
    // the window. Only the newest choice is applied: a later file, or a system
    // set meanwhile, drops this read.
    const quint64 request = ++coordinateFileRequest_;
    // The worker's function captures the path alone and touches no member of the page. If file A
    // is request 1 and file B request 2, A's result finds the counter at 2 and is dropped,
    // whichever read ends first.
    runDetached(
        this, [path] { return std::make_shared<SupportiveFileRead>(readSupportiveFile(path)); },
        [this, request](const std::shared_ptr<SupportiveFileRead>& read) {
            if (request == coordinateFileRequest_) applyCoordinateFile(*read);
        });
}

// Takes the system through takeTilingWkt() and not the public setter, which would count as a new
// choice and raise the request number.
void OutputCoordinatesService::applyCoordinateFile(SupportiveFileRead& read)
{
    ErrorService* messages = errors();
    // A special file ends here with a message, and the system held so far stays.
    if (read.special) {
        if (messages)
            messages->requestShowMessage(ErrorService::MessageError, notRegularFileRichText(read.path), QString());
        return;
    }
    // A failed load is reported but doesn't return: what happens to the system depends on srsFound
    // alone. Without a message service the failure passes silently.
    if (!read.loaded && messages) {
        messages->requestShowMessage(ErrorService::MessageError,
                                    tr("Can't load georeference from file '%1'").arg(plainToRichText(read.path)),
                                    QString());
    }
    if (read.file.srsFound) takeTilingWkt(QString::fromStdString(read.file.srsWkt));
    read.file.clear();
}
