// What the input page shows about the selected inputs, and the edits it
// applies to all of them at once.

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRectF>

#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "job/inputs/input.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/vector_source.h"

namespace {

// These two texts are both shown to the user and compared by isMarker, so the display methods must
// return them unchanged.
const QString selectAFile = QStringLiteral("Select a file");
const QString multipleValues = QStringLiteral("Multiple values");

// Sums in double, which gives the divisions in the size formatting their fractions.
double totalBytes(const QList<Source*>& inputs)
{
    double total = 0;
    for (Source* source : inputs) total += double(source->fileSize());
    return total;
}

// Tells a placeholder from a real value by its text; an empty value that all inputs share is not a
// marker.
bool isMarker(const QString& value) { return value == selectAFile || value == multipleValues; }

// Writes left, top, right, bottom with nine decimals, so an edge at 1.5 becomes 1.500000000. Fixed
// notation keeps large coordinates out of exponent form.
QString boundsOf(const QRectF& box)
{
    QStringList edges;
    for (double edge : {box.left(), box.top(), box.right(), box.bottom()})
        edges << QString::number(edge, 'f', 9);
    return QStringLiteral("[%1]").arg(edges.join(QStringLiteral(", ")));
}

}  // namespace

// Calls the given getter on each selected input and stops at the first that differs from the head.
// Two inputs with the same code give that code; one with another code turns the answer into the
// marker.
QString SourceService::commonValue(QString (Source::*read)() const) const
{
    if (selected_.isEmpty()) return selectAFile;
    const QString first = (selected_.first()->*read)();
    for (Source* source : selected_)
        if ((source->*read)() != first) return multipleValues;
    return first;
}

QString SourceService::geolocationToDisplay() const { return commonValue(&Source::georeference); }
QString SourceService::coordinatesToDisplay() const { return commonValue(&Source::epsg); }
QString SourceService::transparencyToDisplay() const { return commonValue(&Source::transparency); }
QString SourceService::bandsToDisplay() const { return commonValue(&Source::bandsLabel); }
QString SourceService::embeddedGeolocationToDisplay() const { return commonValue(&Source::embeddedGeolocation); }
QString SourceService::embeddedCoordinatesToDisplay() const { return commonValue(&Source::embeddedEpsgCode); }
QString SourceService::embeddedTransparencyToDisplay() const { return commonValue(&Source::embeddedTransparency); }
QString SourceService::embeddedBandsToDisplay() const { return commonValue(&Source::embeddedBands); }

// Restoring what the inputs carry, only when all selected inputs carry the same.

void SourceService::setEmbeddedGeolocationOnSelected()
{
    // The display text doubles as the test: a marker means there is no selection or no common
    // value to restore.
    if (isMarker(embeddedGeolocationToDisplay())) return;
    for (Source* source : std::as_const(selected_)) source->setEmbeddedGeolocation();
    emit geolocationToDisplayChanged();
}

void SourceService::setEmbeddedCoordinatesOnSelected()
{
    if (isMarker(embeddedCoordinatesToDisplay())) return;
    for (Source* source : std::as_const(selected_)) source->setEmbeddedCoordinates();
    emit coordinatesToDisplayChanged();
}

void SourceService::setEmbeddedTransparencyOnSelected()
{
    if (isMarker(embeddedTransparencyToDisplay())) return;
    for (Source* source : std::as_const(selected_)) source->setEmbeddedTransparency();
    // Transparency and bands are announced together here and in the edits below, so that both
    // texts are read again after either changes.
    emit transparencyToDisplayChanged();
    emit bandsToDisplayChanged();
}

void SourceService::setEmbeddedBandsOnSelected()
{
    if (isMarker(embeddedBandsToDisplay())) return;
    for (Source* source : std::as_const(selected_)) source->setEmbeddedBands();
    emit bandsToDisplayChanged();
    emit transparencyToDisplayChanged();
}

void SourceService::setIgnoreAlphaOnSelected()
{
    if (selected_.isEmpty()) return;
    // Each input is toggled from its own state, so an input that ignores alpha stops doing so
    // while its neighbour may start.
    for (Source* source : std::as_const(selected_)) source->setIgnoreAlpha(!source->ignoreAlpha());
    emit bandsToDisplayChanged();
    emit transparencyToDisplayChanged();
}

void SourceService::setNodataOnSelected(const QColor& color)
{
    if (selected_.isEmpty()) return;
    for (Source* source : std::as_const(selected_)) source->setNodata(color);
    emit transparencyToDisplayChanged();
    emit bandsToDisplayChanged();
}

// Ignores the selection when it applies the colour, but the texts it announces still describe the
// selected inputs.
void SourceService::setNodataOnAll(const QColor& color)
{
    if (sources_.isEmpty()) return;
    for (Source* source : std::as_const(sources_)) source->setNodata(color);
    emit transparencyToDisplayChanged();
    emit bandsToDisplayChanged();
}

// Inputs changed before a refusal stay changed, so the page hears of the
// change whatever the result.
bool SourceService::setWktOn(const QList<Source*>& inputs, const QString& srs)
{
    bool accepted = true;
    for (Source* source : inputs)
        if (!(accepted = source->setWKT(srs))) break;
    emit coordinatesToDisplayChanged();
    return accepted;
}

// With nothing selected no input can refuse, so the answer is true.
bool SourceService::setWktOnSelected(const QString& srs) { return setWktOn(selected_, srs); }

bool SourceService::setWktOnAll(const QString& srs) { return setWktOn(sources_, srs); }

// The "details" text of the file list.

QString SourceService::detailsSrs(Source* source) const
{
    return source->epsg() == QLatin1String("No coordinates") ? QStringLiteral("No SRS") : source->epsg();
}

// Shortens the georeference for the narrow details text: anything that is neither GCPs nor the
// missing text is shown as bounds.
QString SourceService::detailsGeolocation(Source* source) const
{
    const QString georeference = source->georeference();
    if (georeference.startsWith(QLatin1String("GCPs"))) return QStringLiteral("GCPs");
    if (georeference == QLatin1String("No geolocation")) return QStringLiteral("No geoloc.");
    return QStringLiteral("Bounds");
}

// A vector input is summarised by its layers only in a vector conversion; otherwise the colour
// model is shown.
QString SourceService::detailsContent(Source* source) const
{
    if (vectorConversion() && source->vectorSource()) return source->vectorSource()->summary();
    return source->colorModel();
}

// Sizes.

QString SourceService::formatHumanFilesize(double bytes)
{
    // Each step divides by 1024, so 1536 bytes read 1.50 KB. The list ends at TB, and larger sizes
    // stay in that unit: 2048 TB reads 2048.00 TB.
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    QString unit = QStringLiteral("bytes");
    for (const char* next : units) {
        if (bytes < 1024) break;
        bytes /= 1024;
        unit = QLatin1String(next);
    }
    return QStringLiteral("%1 %2").arg(QString::number(bytes, 'f', 2), unit);
}

QString SourceService::humanFilesize() const
{
    if (selected_.isEmpty()) return QStringLiteral("N/A");
    return formatHumanFilesize(totalBytes(selected_));
}

QString SourceService::totalHumanFilesize() const { return formatHumanFilesize(totalBytes(sources_)); }

// Rounds up, so a single byte counts as 1 MB and only an empty total gives 0.
int SourceService::totalSizeMB() const { return static_cast<int>(std::ceil(totalBytes(sources_) / 1024 / 1024)); }

QString SourceService::selectedPixelSize() const
{
    if (selected_.size() == 1)
        return QStringLiteral("%1 x %2").arg(selected_.first()->width()).arg(selected_.first()->height());
    // The sum is in thousands of pixels from the start, which is why the units begin at K.
    static const char units[] = {'K', 'M', 'G', 'T', 'P'};
    double sum = 0;
    for (Source* source : selected_) sum += double(source->width()) * double(source->height()) / 1000;
    size_t unit = 0;
    // Steps by 1000, not 1024. Two inputs of 4000 by 3000 sum to 24000, which becomes 24.0 MPx. A
    // sum of exactly 1000 stays in K, and the second test keeps the index inside the array.
    while (sum > 1000 && unit + 1 < sizeof units) {
        sum /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2Px").arg(QString::number(sum, 'f', 1), QChar::fromLatin1(units[unit]));
}

// Counts the selected inputs only; those without a vector source add nothing.
QString SourceService::totalFeatures() const
{
    if (!vectorConversion()) return {};
    qint64 total = 0;
    for (Source* source : selected_)
        if (VectorSource* vector = source->vectorSource()) total += vector->featureCount();
    return QString::number(total);
}

QString SourceService::totalLayers() const
{
    if (!vectorConversion()) return {};
    qint64 total = 0;
    for (Source* source : selected_)
        if (VectorSource* vector = source->vectorSource()) total += vector->layerCount();
    return QString::number(total);
}

// Bounds in Web Mercator metres, and the centre of all inputs in degrees.

QString SourceService::liveBounds() const
{
    QRectF united;
    for (Source* source : candidates()) {
        QRectF mercator;
        source->previewBounds(&mercator);
        // isNull holds when width and height are both zero, so only inputs without any extent are
        // passed over.
        if (mercator.isEmpty() && mercator.isNull()) continue;
        united = united.united(mercator);
    }
    // A union without positive width and height gives an empty string instead of a box.
    return united.isValid() ? boundsOf(united) : QString();
}

QString SourceService::liveSelectedBounds() const
{
    QRectF united;
    for (Source* source : selected_) {
        QRectF mercator;
        source->previewBounds(&mercator);
        if (mercator.isEmpty() && mercator.isNull()) continue;
        // Bounds with swapped edges have a negative width or height; normalizing exchanges the
        // edges before they join the union.
        united = united.united(mercator.isValid() ? mercator : mercator.normalized());
    }
    united = united.normalized();
    return united.isValid() ? boundsOf(united) : QString();
}

QPointF SourceService::sourcesCenter() const
{
    QRectF united;
    for (Source* source : sources_) {
        QRectF mercator;
        // Uses the returned box, not the Mercator one, which is filled in only because the call
        // asks for it.
        united = united.united(source->previewBounds(&mercator).normalized());
    }
    united = united.normalized();
    // Without usable bounds the answer is the point 0, 0, which a caller cannot tell from a real
    // centre there.
    return united.isValid() ? united.center() : QPointF();
}

// View flags.

void SourceService::storeFlag(bool& flag, bool value, void (SourceService::*changed)(bool))
{
    // The checks run often, on selection changes and on previews arriving, so an unchanged flag
    // sends nothing. The value is stored before the signal, so a getter called by a listener
    // agrees with it.
    if (flag == value) return;
    flag = value;
    emit(this->*changed)(value);
}

void SourceService::checkCanBuildImage()
{
    // Stays null for zero or several selected inputs, and for one whose preview has not arrived;
    // takePreview runs this check again when it does.
    ViewerSource* preview = selected_.size() == 1 ? selected_.first()->viewerSource() : nullptr;
    storeFlag(canBuildImage_, preview && preview->needsOverview(), &SourceService::canBuildImageChanged);
}

void SourceService::checkCanShowImage()
{
    ViewerSource* preview = selected_.size() == 1 ? selected_.first()->viewerSource() : nullptr;
    storeFlag(canShowImage_, preview && !preview->needsOverview(), &SourceService::canShowImageChanged);
}

void SourceService::checkCanShowFootprint()
{
    storeFlag(canShowFootprint_, selected_.size() == 1 && selected_.first()->hasPreview(),
              &SourceService::canShowFootprintChanged);
}

void SourceService::checkCanShowMap()
{
    bool any = false;
    // One input with a preview is enough, whatever is selected; an empty list gives false.
    for (Source* source : std::as_const(sources_)) any = any || source->hasPreview();
    storeFlag(canShowMap_, any, &SourceService::canShowMapChanged);
}

void SourceService::checkCanViewImage()
{
    storeFlag(canViewImage_, selected_.size() == 1 && selected_.first()->viewerSource(),
              &SourceService::canViewImageChanged);
}

// Checks before the user leaves the input page.

bool SourceService::checkMissingGeoinformation()
{
    // Two lists, because an input may lack either or both, and the title and message depend on
    // which lists are filled.
    QStringList coordinates;
    QStringList georeferences;
    for (Source* source : std::as_const(sources_)) {
        // File names are joined with line break tags into rich text, so they are converted first
        // to be shown as typed.
        if (!source->correctSRS()) coordinates << plainToRichText(source->filename());
        if (!source->correctGeoreference()) georeferences << plainToRichText(source->filename());
    }
    if (coordinates.isEmpty() && georeferences.isEmpty()) return true;
    const QString br = QStringLiteral("<br>");
    QString title;
    QString message;
    if (!coordinates.isEmpty() && !georeferences.isEmpty()) {
        QStringList both = coordinates + georeferences;
        // An input that lacks both is in both lists and should be named once.
        both.removeDuplicates();
        title = QStringLiteral("Missing geolocation and coordinates");
        message = tr("Geolocation or coordinates are missing on these files:<br>%1").arg(both.join(br));
    } else if (!georeferences.isEmpty()) {
        title = tr("Missing geolocation");
        message = tr("Geolocation is missing on these files:<br>%1").arg(georeferences.join(br));
    } else {
        title = QStringLiteral("Missing coordinate system");
        message = tr("Coordinates is missing on these files:<br>%1").arg(coordinates.join(br));
    }
    if (errors()) errors()->requestShowMessage(ErrorService::MessageError, message, title);
    return false;
}

// Stops at the first input that fails; an empty list passes.
bool SourceService::verifyDataScales() const
{
    for (Source* source : sources_)
        if (!source->verifyDataScales()) return false;
    return true;
}

QStringList SourceService::inputFormats() const
{
    QStringList formats;
    for (Source* source : sources_) {
        // Recorded when the input was opened: no file is opened again here.
        QString format = source->input() ? QString::fromStdString(source->input()->driverName()) : QString();
        // Falls back on everything after the first dot of the name, so a.tar.gz counts as tar.gz.
        if (format.isEmpty()) format = source->fileInfo().completeSuffix();
        // Each format is listed once, in the order in which the inputs first show it.
        if (!formats.contains(format)) formats << format;
    }
    return formats;
}

// The user's name is never formatted: a "%1" in it stays as typed.
QString SourceService::uniqueFilePath(const QString& dir, const QString& name, const QString& extension,
                                      int number)
{
    for (int n = number;; ++n) {
        // Number 0 stands for the plain name. If map.tif exists, a start at 0 tries map(1).tif
        // next, while a start at 2 begins with map(2).tif.
        const QString candidate = n == 0 ? name : name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        const QString path = dir + QDir::separator() + candidate + QLatin1Char('.') + extension;
        if (!QFile::exists(path)) return QFileInfo(path).absoluteFilePath();
    }
}
