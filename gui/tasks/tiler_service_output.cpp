// Where a task's tiles go (output path, destination folder, index page) and
// the tiling grid the output coordinate system page writes.

#include <QDir>
#include <QFileInfo>

#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "job/georef/srs_functions.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/job_preparation.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace {

// The core's warning that maps with zooms outside the preset's zoom group are left out.
constexpr int kOutsideZoomDomain = 9;
// A warning counts as the outside zoom one only when its domain and this code both match.
constexpr int kOutsideZoomCode = 3;

// The caption and filter are untranslated source texts that go through tr() when the request is
// filled; the extension has no leading dot.
struct SaveDialog {
    const char* caption;
    const char* filter;
    const char* extension;
};

// Reads one text of the job through a getter that returns 0 on success; a failed getter and an
// empty text both give "N/A".
QString jobText(int (TilingJob::*getter)(std::string*) const, const TilingJob& job)
{
    std::string text;
    if ((job.*getter)(&text) != 0 || text.empty()) return QStringLiteral("N/A");
    return QString::fromStdString(text);
}

}  // namespace

// ---- output location -------------------------------------------------------------------

void TilerService::setOutput(const QString& path)
{
    if (jobLocked()) return;
    // An unchanged path stops here, so the job is not written again and no signal goes out.
    if (path == output_) return;
    output_ = path;
    if (path.isEmpty()) {
        job_->unsetOutputPath();
        setOutputDestination(QString());
    } else {
        job_->setOutputPath(path.toStdString());
        if (storeType_ == StoreFolder) {
            const QString page =
                profile_ == ProfileGearth ? QStringLiteral("doc.kml") : QStringLiteral("openlayers.html");
            // Both markers are filled in one arg() call, so a percent sign inside the path is not
            // taken for a marker.
            QString index = QStringLiteral("%2/%3").arg(path, page);
            if (vectorConversion_) index += QStringLiteral("?skipalert=");
            setOutputIndex(index);
            // The added slash makes absolutePath() return the folder itself and not its parent:
            // "/data/tiles" gives "/data/tiles", not "/data".
            setOutputDestination(QFileInfo(path + QLatin1Char('/')).absolutePath());
        } else {
            const QFileInfo info(path);
            const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
            setOutputDestination(QDir::toNativeSeparators(folder));
        }
    }
    // Goes out last, so the destination, and the index of a folder store, are already up to date
    // when a listener reads them.
    emit outputChanged(path);
}

void TilerService::setOutputDestination(const QString& destination)
{
    if (destination == outputDestination_) return;
    outputDestination_ = destination;
    emit outputDestinationChanged(destination);
}

void TilerService::setOutputIndex(const QString& index)
{
    if (index == outputIndex_) return;
    outputIndex_ = index;
    emit outputIndexChanged(index);
}

// The preparation's errors and warnings, as the core gave them; an outside
// zoom warning asks whether to go on.
bool TilerService::prepareForOutput(const JobPreparationOutcome& outcome)
{
    ErrorService* errors = errorService();
    if (!errors) return false;
    // A job that cannot be written as a task was not prepared here: the
    // render prepares it and reports what it finds.
    if (!outcome.made) return true;
    // The outcome's error is copied into the error service's own record, because showCoreError is
    // given no error and works from there.
    ErrorInfo* error = errors->coreError(false);
    *error = outcome.error;
    if (outcome.result != 0) {
        // NoError means showCoreError had nothing to report, so a fixed text tells the user that
        // the preparation failed.
        if (errors->showCoreError(QString(), ErrorService::ContextNone) == ErrorService::NoError)
            message(ErrorService::MessageError, tr("Failed to prepare files for rendering."));
        return false;
    }
    // The kind and text of the warning are taken before showCoreError runs, so the question does
    // not depend on what that call leaves in the record.
    const bool outsideZoom = error->domain == kOutsideZoomDomain && error->code == kOutsideZoomCode;
    const QString warning = QString::fromStdString(error->message.value_or(std::string()));
    errors->showCoreError(QString(), ErrorService::ContextNone);
    if (!outsideZoom) return true;
    const ErrorService::UserAnswer answer =
        errors->raiseQuestion(tr("%1\n\nDo you want to continue rendering without these maps?").arg(plainToRichText(warning)),
                              tr("Outside zoom"), ErrorService::MessageQuestion);
    // Only No stops the output; every other answer goes on without the maps left out.
    return answer != ErrorService::No;
}

// Returns the path the user picked, or an empty string when the dialog was cancelled. Nothing is
// stored or created here; chooseOutputFile checks the path and applies it.
QString TilerService::chooseOutputPath()
{
    SettingsService* settings = settingsService();
    const QString start = settings ? settings->renderPath() : QString();
    // Every file store gets a file dialog, whatever the profile; only a
    // folder store asks for a folder.
    SaveDialog dialog{};
    switch (storeType_) {
    case StoreMBTiles:
    case StoreMBTilesCloud:
    case StoreMBTilesMobile: dialog = {QT_TR_NOOP("Save MBTiles file"), QT_TR_NOOP("MBTiles (*.mbtiles)"), "mbtiles"}; break;
    case StoreGeopackage: dialog = {QT_TR_NOOP("Save GeoPackage file"), QT_TR_NOOP("GeoPackage (*.gpkg)"), "gpkg"}; break;
    case StoreSqlite: dialog = {QT_TR_NOOP("Save SQLite file"), QT_TR_NOOP("SQLite (*.sqlite)"), "sqlite"}; break;
    default: return FileChooser::chooseFolder(tr("Select output directory"), start);
    }
    QString base = name_;
    // An unnamed task borrows the first input's file name without its last suffix: "roads.v2.tif"
    // suggests "roads.v2".
    if (base.isEmpty() && job_->inputCount() > 0)
        base = QFileInfo(QString::fromStdString(job_->input(0)->path())).completeBaseName();
    FileRequest request;
    request.mode = FileRequest::Mode::SaveFile;
    // What an existing file means is decided below, not by the dialog.
    request.confirmOverwrite = false;
    request.caption = tr(dialog.caption);
    request.nameFilter = tr(dialog.filter);
    const QString extension = QLatin1String(dialog.extension);
    request.startFolder = task_ ? task_->sources()->uniqueFilePath(start, base, extension) : start;
    const QStringList chosen = FileChooser::current().chooseModal(request);
    if (chosen.isEmpty() || chosen.first().isEmpty()) return QString();
    QString path = chosen.first();
    // The suffix is what follows the last dot, so for an MBTiles store "map.v2" becomes
    // "map.v2.mbtiles", while "map.mbtiles" stays as it is.
    if (QFileInfo(path).suffix() != extension) path += QLatin1Char('.') + extension;
    return path;
}

// Makes the folder if it does not exist yet and turns the path into an absolute one; on failure
// the path is left as it was.
bool TilerService::createOutputFolder(QString* path)
{
    const QFileInfo info(*path);
    const QString folder = info.absoluteFilePath();
    // mkdir makes the last level only, so the parent folder has to exist already.
    if (!info.exists() && !QDir(info.absolutePath()).mkdir(info.fileName())) {
        message(ErrorService::MessageError,
                tr("Directory '%1' cannot be created. Access denied!").arg(plainToRichText(folder)));
        return false;
    }
    *path = folder;
    return true;
}

// True means only that the request was started. The result comes later through outputFileChosen,
// which also reports false when the preparation is forgotten or the job is no longer free.
bool TilerService::setOutputFile()
{
    if (jobLocked() || !errorService()) return false;
    // The files are prepared off the window's thread; the choice follows
    // when their figures come (takePreparation).
    outputRequested_ = true;
    startPreparation();
    return true;
}

// Runs from takePreparation after prepareForOutput has agreed. It needs an error service, which
// both setOutputFile and prepareForOutput require before control gets here.
bool TilerService::chooseOutputFile()
{
    QString path = chooseOutputPath();
    if (path.isEmpty()) return false;
    ErrorService* errors = errorService();
    // Only an answer of 1 accepts the path; otherwise the record filled by the check is shown and
    // the output stays unchanged.
    if (job_->checkOutputPath(path.toStdString(), true, errors->coreError(false)) != 1) {
        errors->showCoreError(QString(), ErrorService::ContextNone);
        return false;
    }
    if (storeType_ == StoreFolder) {
        // The folder is made after the check, so a refused path leaves no new folder behind.
        if (!createOutputFolder(&path)) return false;
    } else {
        path = QFileInfo(path).absoluteFilePath();
    }
    setOutput(path);
    // Has to follow setOutput, which works out outputDestination_ from the new path.
    if (SettingsService* settings = settingsService()) settings->setLastRenderPath(outputDestination_);
    return true;
}

// ---- tiling grid ------------------------------------------------------------------------------

bool TilerService::setTileSize(const QSize& size)
{
    if (jobLocked()) return false;
    // The job answers 0 when it accepts the size, so false stands for a locked job as well as a
    // refused size.
    return job_->setTileSize(size.width(), size.height()) == 0;
}
// Like the other grid setters and unsetters below, this changes the job alone and starts no
// preparation; figures such as plannedTileCount stay those of the last preparation until a new one
// arrives.
void TilerService::unsetExplicitTileSize()
{
    if (jobLocked()) return;
    job_->unsetTileSize();
}
void TilerService::unsetExplicitTilingBox()
{
    if (jobLocked()) return;
    job_->unsetTilingBounds();
}
void TilerService::unsetExplicitTilingResolution()
{
    if (jobLocked()) return;
    job_->unsetTilingResolution();
}
void TilerService::setTilingCentered(bool centered)
{
    if (jobLocked()) return;
    job_->setTilingCentered(centered ? 1 : 0);
}
void TilerService::unsetExplicitTilingCentered()
{
    if (jobLocked()) return;
    job_->unsetTilingCentered();
}
void TilerService::unsetExplicitTilingWkt()
{
    if (jobLocked()) return;
    job_->unsetTilingSrs();
}

bool TilerService::setTilingBox(const QString& text)
{
    if (jobLocked()) return false;
    QString normalised = text;
    // Line breaks become spaces first, so that a comma at the end of a line is then found as a
    // comma with a space.
    normalised.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Separating commas have to go before the decimal ones are changed: "10,5, 20,5, 30, 40"
    // becomes "10,5 20,5 30 40" here and "10.5 20.5 30 40" two steps later.
    normalised.replace(QStringLiteral(", "), QStringLiteral(" "));
    normalised.replace(QStringLiteral(". "), QStringLiteral(" "));
    // A comma still left stands inside a number and is read as a decimal point, so numbers
    // separated by commas need a space after each comma.
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    const QStringList parts = normalised.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        message(ErrorService::MessageError,
                tr("The <b>Bounding Box</b> has a wrong string format! Bounding box needs 4 numbers, separated "
                   "with spaces."));
        return false;
    }
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok) {
            message(ErrorService::MessageError,
                    tr("Wrong georeference number %1! Needs a correct double number.").arg(plainToRichText(parts[i])));
            return false;
        }
    }
    return job_->setTilingBounds(Bounds{values[0], values[1], values[2], values[3]}) == 0;
}

// The zoom and the value are used only for kResolutionGiven; the two derived kinds ignore both,
// and any other type passes on a default record.
bool TilerService::setTilingResolution(int type, int zoom, const QString& value)
{
    if (jobLocked()) return false;
    TilingResolution record;
    if (type == kResolutionGiven) {
        bool ok = false;
        const double resolution = value.toDouble(&ok);
        if (!ok || !(resolution > 0.0)) {
            message(ErrorService::MessageError, tr("Tiling resolution has to be double number above 0.0!"));
            return false;
        }
        record = TilingResolution{kResolutionGiven, resolution, zoom};
    } else if (type == kResolutionFromOutput || type == kResolutionFromInput) {
        record.kind = type;
    }
    return job_->setTilingResolution(record) == 0;
}

bool TilerService::setTilingWktEpsg(const QString& wkt)
{
    if (jobLocked()) return false;
    // The job gets the definition returned here, not the text as typed; without one, the grid's
    // system stays as it was.
    const std::optional<std::string> definition = webMercatorSrsText(wkt.toStdString());
    if (!definition) {
        message(ErrorService::MessageError,
                tr("Can't load coordinate system from input string!<br><br>%1").arg(plainToRichText(wkt)));
        return false;
    }
    std::string code;
    // A negative answer gives the code "N/A", zero gives "CUSTOM", and a positive one keeps the
    // code that was written. The definition is stored in all three cases.
    const int found = identifyEpsgCode(*definition, &code);
    if (found < 0)
        code = "N/A";
    else if (found == 0)
        code = "CUSTOM";
    job_->setTilingSrs(*definition, code);
    return true;
}

QString TilerService::tilingBoxText() const
{
    // A grid built from the inputs is the last preparation's.
    Bounds bounds;
    // Bounds set in the job come first; without them the last preparation's grid is used, and the
    // text is empty if no grid was prepared.
    if (job_->tilingBounds(&bounds) != 0) {
        if (!preparation_ || !preparation_->gridPrepared) return QString();
        bounds = preparation_->grid.bounds;
    }
    QStringList numbers;
    for (double value : {bounds.minX, bounds.minY, bounds.maxX, bounds.maxY}) {
        // Nine decimals are written and trailing zeros cut: 10.500000000 gives "10.5". The point
        // stops the cutting, so 100.000000000 ends as "100." and then "100".
        QString text = QString::number(value, 'f', 9);
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
        numbers.append(text);
    }
    // Joined with spaces and using decimal points, the form setTilingBox reads back.
    return numbers.join(QLatin1Char(' '));
}

bool TilerService::tilingCentered() const { return job_->tilingCentered() != 0; }
QString TilerService::tilingSrsCode() const { return jobText(&TilingJob::tilingSrsCode, *job_); }
QString TilerService::tilingSrsWkt() const { return jobText(&TilingJob::tilingSrsWkt, *job_); }
TilingResolution TilerService::tilingResolution() const { return job_->tilingResolution(); }
