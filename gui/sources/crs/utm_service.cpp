/*
 * Builds the WKT of a UTM zone from three stored choices: zone text, hemisphere and datum. The
 * setters only store a value and signal its change; nothing is computed until setSRS, which checks
 * the choices, assembles the projection with GDAL and sends it through wktChanged. Choices that
 * fail end in an error message, and no new text goes out.
 */
#include "sources/crs/utm_service.h"

#include <array>

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "sources/crs/pretty_wkt.h"

namespace {

// Datum texts indexed by UTMService::SystemType.
constexpr std::array<const char*, 4> kDatums{"WGS84", "WGS72", "NAD27", "NAD83"};

QString hemisphereLetter(int direction)
{
    if (direction == UTMService::DirectionNorth) return QStringLiteral("N");
    if (direction == UTMService::DirectionSouth) return QStringLiteral("S");
    return {};
}

}  // namespace

UTMService::UTMService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    errorService_ = registry->get<ErrorService>();
}

void UTMService::setSRS()
{
    if (zone_.isEmpty()) {
        showError(tr("Empty Zone field is not allowed! Insert the correct UTM Zone number."));
        return;
    }
    bool whole = false;
    // whole turns false for text such as "30N", which is then refused instead of being read in
    // part.
    const int zoneNumber = zone_.toInt(&whole);
    // GDAL exports zones outside 1..60 without complaint (nothing for 0, an
    // unnamed projection for 61), so the range is checked here.
    if (!whole || zoneNumber < 1 || zoneNumber > 60 || system_ < 0
        || system_ >= static_cast<int>(kDatums.size())) {
        showError(tr("The SRS definition (UTM Zone) is not correct"));
        return;
    }
    // The range check above has to stay ahead of this lookup, as setCSystem stores whatever number
    // it is given.
    const char* datum = kDatums[static_cast<std::size_t>(system_)];
    // Zone "30", north and WGS84 give "WGS84 / UTM Zone 30N".
    const QByteArray name =
        QStringLiteral("%1 / UTM Zone %2%3").arg(QLatin1String(datum), zone_, hemisphereLetter(direction_)).toUtf8();
    OGRSpatialReference srs;
    QString wkt;
    OGRErr result = OGRERR_NONE;
    {
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        // Each step runs only if the one before succeeded, so result keeps the first failure. The
        // name and datum come first because SetUTM lays the projection over them.
        result = srs.SetProjCS(name.constData());
        if (result == OGRERR_NONE) result = srs.SetWellKnownGeogCS(datum);
        if (result == OGRERR_NONE) result = srs.SetUTM(zoneNumber, direction_ == DirectionNorth);
        if (result == OGRERR_NONE) result = exportPrettyWkt(srs, &wkt);
    }
    if (result != OGRERR_NONE || wkt.isEmpty()) {
        showError(tr("The SRS definition (UTM Zone) is not correct"));
        return;
    }
    emit wktChanged(wkt);
}

void UTMService::resetDefaults()
{
    // Goes through the setters, so only values that differ are signalled; setSRS is not run.
    setDirection(DirectionNorth);
    setCSystem(SystemWGS84);
    setZone(QStringLiteral("30"));
}

void UTMService::setDirection(int direction)
{
    if (direction_ == direction) return;
    direction_ = direction;
    emit directionChanged(direction_);
}

void UTMService::setCSystem(int system)
{
    if (system_ == system) return;
    system_ = system;
    emit systemChanged(system_);
}

void UTMService::setZone(const QString& zone)
{
    if (zone_ == zone) return;
    zone_ = zone;
    emit zoneChanged(zone_);
}

void UTMService::showError(const QString& text) const
{
    if (errorService_) errorService_->requestShowMessage(ErrorService::MessageError, text);
}
