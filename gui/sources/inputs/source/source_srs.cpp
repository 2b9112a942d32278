// Coordinate system of a Source: its texts, the user's and outside
// definitions, and the details read from the WKT.

#include <ogr_spatialref.h>

#include <QRegularExpression>

#include "app/messages/error_service.h"
#include "job/schemes/tiling_preset.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/input.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/list/source_service.h"

namespace {

// Also a marker: setEpsg takes any other text as a correct coordinate system.
const QString kNoCoordinates = QStringLiteral("No coordinates");
const QString kNotAvailable = QStringLiteral("N/A");

// The WKT of a definition read without touching files or the network.
std::optional<std::string> definitionWkt(const std::string& text)
{
    // Found anywhere in the text, this name selects the ready Web Mercator WKT, and the rest of
    // the text is not parsed.
    if (text.find("WGS_1984_Web_Mercator_Auxiliary_Sphere") != std::string::npos) return webMercatorWkt();
    OGRSpatialReference srs;
    if (srs.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) != OGRERR_NONE) {
        return std::nullopt;
    }
    char* raw = nullptr;
    const OGRErr exported = srs.exportToPrettyWkt(&raw);
    // GDAL allocates the text, so it is copied first and then freed with CPLFree before any
    // return, also when the export failed.
    const std::string wkt = raw ? raw : "";
    CPLFree(raw);
    if (exported != OGRERR_NONE || wkt.empty()) return std::nullopt;
    return wkt;
}

QString firstCapture(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

// A negative result means no coordinate system, 0 one without a known code; above 0 the code
// itself is shown.
QString srsDisplayName(const QString& wkt)
{
    std::string code;
    const int identified = identifyEpsgCode(wkt.toUtf8().toStdString(), &code);
    if (identified < 0) return kNoCoordinates;
    if (identified == 0) return QStringLiteral("Unknown - Custom");
    return QString::fromStdString(code);
}

// Reads the coordinate system back from the input after it changed there. A star marks origin 2,
// and a negative origin clears the texts.
void Source::updateSrs()
{
    std::string wkt;
    const int origin = input_ ? input_->srs(&wkt) : -1;
    QString display = kNoCoordinates;
    if (origin < 0) {
        wkt_.clear();
        proj4_.clear();
        setEpsg(display);
        getWktDetails();  // no signal for a cleared text; the details must not stay behind
    } else {
        wkt_ = QString::fromStdString(wkt);
        proj4_ = QString::fromStdString(srsToProj4(wkt).value_or(std::string()));
        display = srsDisplayName(wkt_);
        if (origin == 2) display += QStringLiteral(" *");
        // The details copy the display text: it is set first.
        setEpsg(display);
        emit wktChanged(wkt_);
    }
    calcPreview();
}

// The stored WKT counts as accepted already and returns true without signals or a new preview.
bool Source::setWKT(const QString& srs)
{
    if (srs == wkt_) return true;
    return applySrsText(webMercatorSrsText(srs.toUtf8().toStdString()), srs);
}

bool Source::setWKTDefinition(const QString& text)
{
    if (text == wkt_) return true;
    return applySrsText(definitionWkt(text.toUtf8().toStdString()), text);
}

// Both setters end here. A missing WKT is an error only when text was given: then the stored
// system stays and the result is false. An empty text instead clears the coordinate system and
// succeeds.
bool Source::applySrsText(const std::optional<std::string>& wkt, const QString& text)
{
    if (!wkt && !text.isEmpty()) {
        showMessage(ErrorService::MessageWarning, QStringLiteral("Can't load coordinate system from input string!"));
        calcPreview();
        return false;
    }
    const std::string stored = wkt.value_or(std::string());
    if (input_) input_->setSrs(stored);
    wkt_ = QString::fromStdString(stored);
    proj4_ = QString::fromStdString(srsToProj4(stored).value_or(std::string()));
    // Set before wktChanged for the same reason as in updateSrs: the details take their code from
    // epsg_.
    setEpsg(srsDisplayName(wkt_));
    emit wktChanged(wkt_);
    calcPreview();
    return true;
}

// Compares display texts, not systems: going from one custom system to another keeps "Unknown -
// Custom" and sends nothing here, so only wktChanged reports it.
void Source::setEpsg(const QString& epsg)
{
    if (epsg == epsg_) return;
    epsg_ = epsg;
    setCorrectSRS(epsg_ != kNoCoordinates);
    emit epsgChanged(epsg_);
    // The cast gives null when the parent is no SourceService, and the list is then left alone.
    if (auto* list = qobject_cast<SourceService*>(parent()); list && list->loadingSrcGeoData()) {
        emit list->coordinatesToDisplayChanged();
    }
}

void Source::setCorrectSRS(bool correctSRS)
{
    if (correctSRS == correctSRS_) return;
    correctSRS_ = correctSRS;
    emit correctSRSChanged(correctSRS_);
}

// Drops the override first, then lets updateSrs read back what the input now reports.
void Source::setEmbeddedCoordinates()
{
    if (input_) {
        input_->unsetSrs();
        input_->setSrsEmbedded(1);
    }
    updateSrs();
}

// Only looks: neither the input's chosen system nor the stored texts change.
QString Source::embeddedEpsgCode() const
{
    std::string wkt;
    if (!input_ || input_->embeddedSrs(&wkt) != 0) return kNoCoordinates;
    return srsDisplayName(QString::fromStdString(wkt));
}

// Works from wkt_ and epsg_ alone, so both must be current before the call.
void Source::getWktDetails()
{
    if (wkt_.isEmpty()) {
        setWktCode(QStringLiteral("No coordinates information"));
        setWktName(kNotAvailable);
        setWktDatum(kNotAvailable);
        setWktToWgs84(kNotAvailable);
        return;
    }
    // The patterns expect WKT 1 keywords and take the first match, so in a projected system GEOGCS
    // finds the geographic system nested inside it.
    static const QRegularExpression projected(QStringLiteral("PROJCS\\[\"([^\"]+)\""));
    static const QRegularExpression geographic(QStringLiteral("GEOGCS\\[\"([^\"]+)\""));
    static const QRegularExpression datum(QStringLiteral("DATUM\\[\"([^\"]+)\""));
    static const QRegularExpression toWgs84(QStringLiteral("TOWGS84\\[([^\\]]+)"));
    const QString projectedName = firstCapture(projected, wkt_);
    const QString geographicName = firstCapture(geographic, wkt_);
    const QString datumName = firstCapture(datum, wkt_);

    // For a projected system both names are joined, as in "WGS 84 / WGS_1984". For a geographic
    // one the first name already is the WKT name, so only the datum is shown.
    QString datumText = !projectedName.isEmpty() ? geographicName : QString();
    if (!datumName.isEmpty()) {
        if (!datumText.isEmpty()) datumText += QStringLiteral(" / ");
        datumText += datumName;
    }
    setWktCode(epsg_);
    setWktName(!projectedName.isEmpty() ? projectedName : geographicName);
    setWktDatum(datumText);
    // Stays empty when the WKT has no TOWGS84 part; "N/A" is kept for having no WKT at all.
    setWktToWgs84(firstCapture(toWgs84, wkt_));
}

// Like the three setters below, signals only a changed value, so repeated calls to getWktDetails
// stay silent.
void Source::setWktCode(const QString& wktCode)
{
    if (wktCode == wktCode_) return;
    wktCode_ = wktCode;
    emit wktCodeChanged(wktCode_);
}

void Source::setWktName(const QString& wktName)
{
    if (wktName == wktName_) return;
    wktName_ = wktName;
    emit wktNameChanged(wktName_);
}

void Source::setWktDatum(const QString& wktDatum)
{
    if (wktDatum == wktDatum_) return;
    wktDatum_ = wktDatum;
    emit wktDatumChanged(wktDatum_);
}

void Source::setWktToWgs84(const QString& wktToWgs84)
{
    if (wktToWgs84 == wktToWgs84_) return;
    wktToWgs84_ = wktToWgs84;
    emit wktToWgs84Changed(wktToWgs84_);
}
