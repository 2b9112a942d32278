/*
 * Looks up coordinate systems by number or ESRI text and rewrites a source's own definition, with
 * GDAL doing the reading. wktFromDatabase picks the importer by database; import and export then
 * share one result code, so a failure in either ends in the same message. wktFromSource shows no
 * message and simply gives an empty text.
 */
#include "sources/crs/srs_service.h"

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <QRegularExpression>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "sources/crs/pretty_wkt.h"
#include "sources/inputs/source/source.h"

namespace {

bool isBareCode(const QString& code)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return digits.match(code).hasMatch();
}

// An ESRI definition of one line, or "ESRI:<code>" for a bare code (which
// GDAL does not take as a definition). Definitions only: no file, no network.
OGRErr importEsri(OGRSpatialReference& srs, const QString& code)
{
    const QString trimmed = code.trimmed();
    // Only digits, once trimmed of spaces, count as a code: " 102100 " becomes "ESRI:102100".
    if (isBareCode(trimmed)) {
        const QByteArray text = QStringLiteral("ESRI:%1").arg(trimmed).toUtf8();
        return srs.SetFromUserInput(text.constData(),
                                    OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS);
    }
    const QByteArray line = code.toUtf8();
    // importFromESRI reads a list of lines ended by null, hence the second element.
    const char* lines[] = {line.constData(), nullptr};
    return srs.importFromESRI(const_cast<char**>(lines));
}

}  // namespace

SRSService::SRSService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    errorService_ = registry->get<ErrorService>();
}

QString SRSService::wktFromSource(Source* source) const
{
    if (!source) return {};
    return prettyWktFromWkt(source->wkt());
}

QString SRSService::wktFromDatabase(SRSService::Database database, const QString& code)
{
    if (code.isEmpty()) {
        if (errorService_)
            errorService_->requestShowMessage(
                ErrorService::MessageError,
                tr("Empty ID field is not allowed! Insert the correct EPSG/ESRI IS number."));
        return {};
    }
    OGRSpatialReference srs;
    OGRErr result = OGRERR_NONE;
    {
        // The inner scope restores the usual GDAL error handler before the export and any message.
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        // toInt gives 0 for text that is no number, such as "EPSG:4326", so this branch wants the
        // bare code.
        if (database == EPSG)
            result = srs.importFromEPSG(code.toInt());
        else if (database == ESRI)
            result = importEsri(srs, code);
    }
    QString wkt;
    if (result == OGRERR_NONE) result = exportPrettyWkt(srs, &wkt);
    if (result != OGRERR_NONE) {
        if (errorService_)
            errorService_->requestShowMessage(
                ErrorService::MessageError,
                tr("The SRS definition (EPSG/ESRI Database) is not correct! #%1").arg(result));
        return {};
    }
    return wkt;
}
