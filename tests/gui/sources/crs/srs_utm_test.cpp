/*
 * Checks the two services that turn a user's input into WKT: one from database codes or an opened
 * source, the other from a UTM zone, hemisphere and system. Each result is read back through GDAL
 * and compared by its parts instead of as a string. Refusals are reported through the error
 * service, whose messages the fixture records and answers at once, so a test can check both the
 * missing result and the message. The UTM service hands its WKT over by signal, which is why those
 * tests use signal spies.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <ogr_spatialref.h>

#include "app/messages/error_service.h"
#include "sources/crs/srs_service.h"
#include "sources/crs/utm_service.h"
#include "sources/crs/shown_messages.h"
#include "sources/inputs/source/source.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"

namespace {

// The name and authority of a WKT as GDAL reads it back.
struct ReadBack {
    // The fields stay empty or zero when the WKT does not parse.
    std::string name;
    std::string authority;
    // Zero when the system is not a UTM projection.
    int zone = 0;
    // GDAL's flag for the northern hemisphere; any value but zero means north.
    int north = 0;
    std::string datum;
};

ReadBack readBack(const QString& wkt)
{
    OGRSpatialReference srs;
    const QByteArray text = wkt.toUtf8();
    ReadBack result;
    // Returning the defaults lets the caller's comparison fail with its label instead of stopping
    // here.
    if (srs.importFromWkt(text.constData()) != OGRERR_NONE) return result;
    result.name = srs.GetName() ? srs.GetName() : "";
    // A null key asks for the code of the whole system. GDAL returns null where there is none, and
    // a std::string must not be made from that.
    const char* authority = srs.GetAuthorityCode(nullptr);
    result.authority = authority ? authority : "";
    // GDAL works the zone out from the projection's parameters and not from its name. Zone 33, for
    // example, has its central meridian at 33 * 6 - 183 = 15 degrees east.
    result.zone = srs.GetUTMZone(&result.north);
    const char* datum = srs.GetAttrValue("DATUM");
    result.datum = datum ? datum : "";
    return result;
}

class CrsDefinitionsTest : public testing::Test {
protected:
    guitest::RegisteredServices services;
    // Members are set up in the order of declaration: the registry first, then the error service
    // added to it, then the recorder connected to that.
    ErrorService* errors = services.add(new ErrorService);
    // The connection keeps a pointer to this object, so it must stay in place. The services below
    // are destroyed before it and cannot raise a message once it is gone.
    guitest::ShownMessages shown{errors};
    SRSService srs;
    UTMService utm;
};

TEST_F(CrsDefinitionsTest, DatabaseCodesGivePrettyWktOrOneMessage)
{
    // The ESRI entry also takes a whole WKT in place of a code. This one comes back under its EPSG
    // name, "WGS 84 / Pseudo-Mercator", whereas code 102100 keeps the ESRI name.
    const QString esriOneLine = QStringLiteral(
        R"(PROJCS["WGS_1984_Web_Mercator_Auxiliary_Sphere",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",)"
        R"(SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],)"
        R"(PROJECTION["Mercator_Auxiliary_Sphere"],PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],)"
        R"(PARAMETER["Central_Meridian",0.0],PARAMETER["Standard_Parallel_1",0.0],)"
        R"(PARAMETER["Auxiliary_Sphere_Type",0.0],UNIT["Meter",1.0]])");
    const struct {
        SRSService::Database database;
        QString code;
        std::string name;     // empty: no WKT expected
        const char* message;  // expected start of the message, or none
    } cases[] = {
        {SRSService::EPSG, QStringLiteral("3857"), "WGS 84 / Pseudo-Mercator", nullptr},
        {SRSService::EPSG, QStringLiteral("4326"), "WGS 84", nullptr},
        {SRSService::ESRI, QStringLiteral("102100"), "WGS_1984_Web_Mercator_Auxiliary_Sphere", nullptr},
        {SRSService::ESRI, esriOneLine, "WGS 84 / Pseudo-Mercator", nullptr},
        {SRSService::EPSG, QString(), "", "Empty ID field is not allowed! Insert the correct EPSG/ESRI IS number."},
        {SRSService::ESRI, QString(), "", "Empty ID field is not allowed!"},
        {SRSService::EPSG, QStringLiteral("abc"), "", "The SRS definition (EPSG/ESRI Database) is not correct! #"},
        {SRSService::ESRI, QStringLiteral("abc"), "", "The SRS definition (EPSG/ESRI Database) is not correct! #"},
        {SRSService::ESRI, QStringLiteral("999999999"), "", "The SRS definition (EPSG/ESRI Database) is not correct! #"},
    };
    for (const auto& c : cases) {
        // The recorder is shared by all cases, so old messages have to go before the next one is
        // counted.
        shown.texts.clear();
        const QString wkt = srs.wktFromDatabase(c.database, c.code);
        // Cut to 30 characters, since one of the codes is a complete WKT.
        const std::string label = c.code.left(30).toStdString();
        if (c.name.empty()) {
            EXPECT_TRUE(wkt.isEmpty()) << label;
        } else {
            EXPECT_EQ(readBack(wkt).name, c.name) << label;
            EXPECT_TRUE(wkt.contains(QLatin1String("\n    "))) << "pretty WKT for " << label;
        }
        // A refused code gives exactly one message, an accepted one none.
        ASSERT_EQ(shown.texts.size(), c.message ? 1 : 0) << label;
        if (c.message) {
            // Only the start is compared, because some of the messages end in a GDAL error number.
            // The next test checks that number.
            EXPECT_TRUE(shown.texts.first().startsWith(QLatin1String(c.message))) << shown.texts.first().toStdString();
            EXPECT_EQ(shown.types.first(), ErrorService::MessageError);
        }
    }
}

TEST_F(CrsDefinitionsTest, NonNumericEpsgCodeReportsGdalErrorNumber)
{
    srs.wktFromDatabase(SRSService::EPSG, QStringLiteral("abc"));
    ASSERT_EQ(shown.texts.size(), 1);
    OGRSpatialReference reference;
    // The expected number is taken from GDAL by importing code 0, not written down, so the test
    // does not depend on its value.
    const OGRErr expected = reference.importFromEPSG(0);
    EXPECT_EQ(shown.texts.first(),
              QStringLiteral("The SRS definition (EPSG/ESRI Database) is not correct! #%1").arg(expected));
}

TEST_F(CrsDefinitionsTest, UtmZonesSystemsAndHemispheres)
{
    QSignalSpy made(&utm, &UTMService::wktChanged);
    // Zones 1 and 60 are the accepted ends of the range; 0 and 61 lie just outside. Text that is
    // no whole number, such as "33.5", is refused, and so are the systems 4 and -1. Note that
    // SystemWGS83 selects NAD83 with the North American datum of 1983.
    const struct {
        QString zone;
        int direction;
        int system;
        std::string name;  // empty: refused
        int zoneNumber;
        bool north;
        std::string datum;
    } cases[] = {
        {QStringLiteral("30"), UTMService::DirectionNorth, UTMService::SystemWGS84, "WGS84 / UTM Zone 30N", 30, true, "WGS_1984"},
        {QStringLiteral("33"), UTMService::DirectionSouth, UTMService::SystemWGS83, "NAD83 / UTM Zone 33S", 33, false, "North_American_Datum_1983"},
        {QStringLiteral("1"), UTMService::DirectionNorth, UTMService::SystemNAD27, "NAD27 / UTM Zone 1N", 1, true, "North_American_Datum_1927"},
        {QStringLiteral("60"), UTMService::DirectionSouth, UTMService::SystemWGS72, "WGS72 / UTM Zone 60S", 60, false, "World_Geodetic_System_1972"},
        {QStringLiteral("0"), UTMService::DirectionNorth, UTMService::SystemWGS84, "", 0, false, ""},
        {QStringLiteral("61"), UTMService::DirectionNorth, UTMService::SystemWGS84, "", 0, false, ""},
        {QStringLiteral("abc"), UTMService::DirectionNorth, UTMService::SystemWGS84, "", 0, false, ""},
        {QStringLiteral("33.5"), UTMService::DirectionNorth, UTMService::SystemWGS84, "", 0, false, ""},
        {QStringLiteral("33"), UTMService::DirectionNorth, 4, "", 0, false, ""},
        {QStringLiteral("33"), UTMService::DirectionNorth, -1, "", 0, false, ""},
    };
    for (const auto& c : cases) {
        // One service and one spy serve all cases, so the count has to restart for each.
        made.clear();
        shown.texts.clear();
        utm.setZone(c.zone);
        utm.setDirection(c.direction);
        utm.setCSystem(c.system);
        // Builds the WKT from the three values set before and sends it through wktChanged, within
        // the call.
        utm.setSRS();
        // The system is part of the label because zone 33 occurs in several cases.
        const std::string label = c.zone.toStdString() + " system " + std::to_string(c.system);
        if (c.name.empty()) {
            // A refusal must not emit anything, so a listener keeps the WKT it had.
            EXPECT_EQ(made.count(), 0) << label;
            EXPECT_EQ(shown.texts, QStringList{QStringLiteral("The SRS definition (UTM Zone) is not correct")}) << label;
            continue;
        }
        ASSERT_EQ(made.count(), 1) << label;
        EXPECT_TRUE(shown.texts.isEmpty()) << label;
        const QString wkt = made.first().first().toString();
        const ReadBack back = readBack(wkt);
        EXPECT_EQ(back.name, c.name) << label;
        // The name is only a label. Zone, hemisphere and datum are compared as well, so a correct
        // name on a wrong projection is noticed.
        EXPECT_EQ(back.zone, c.zoneNumber) << label;
        EXPECT_EQ(back.north != 0, c.north) << label;
        EXPECT_EQ(back.datum, c.datum) << label;
        EXPECT_TRUE(wkt.contains(QLatin1String("\n    "))) << label;
    }
}

TEST_F(CrsDefinitionsTest, UtmDefaultsAndEmptyZone)
{
    QSignalSpy zoneChanges(&utm, &UTMService::zoneChanged);
    QSignalSpy made(&utm, &UTMService::wktChanged);
    utm.setZone(QStringLiteral("12"));
    // Setting the same zone again must not signal a change.
    utm.setZone(QStringLiteral("12"));
    EXPECT_EQ(zoneChanges.count(), 1);
    utm.setDirection(UTMService::DirectionSouth);
    utm.resetDefaults();
    EXPECT_EQ(utm.zone(), QStringLiteral("30"));
    EXPECT_EQ(utm.direction(), UTMService::DirectionNorth);
    EXPECT_EQ(utm.system(), UTMService::SystemWGS84);
    // Runs on the restored defaults, zone 30 north on WGS 84, to show that they make a valid
    // system and not just the right property values.
    utm.setSRS();
    ASSERT_EQ(made.count(), 1);
    EXPECT_EQ(readBack(made.first().first().toString()).name, "WGS84 / UTM Zone 30N");

    // An empty zone has its own message, different from the one for a wrong zone. The count of
    // made systems stays at 1.
    utm.setZone(QString());
    utm.setSRS();
    EXPECT_EQ(made.count(), 1);
    EXPECT_EQ(shown.texts,
              QStringList{QStringLiteral("Empty Zone field is not allowed! Insert the correct UTM Zone number.")});
}

TEST_F(CrsDefinitionsTest, SourceSystemsComeBackAsPrettyWkt)
{
    // A null source is allowed and gives an empty text; the check at the end shows that it raises
    // no message either.
    EXPECT_TRUE(srs.wktFromSource(nullptr).isEmpty());
    // Declared before the source so that the folder outlives it.
    const fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("a.tif"), 16, 16, 3);
    Source source;
    ASSERT_TRUE(source.openFile(QString::fromStdString(raster), true, true));
    // A standalone source without the settings service is enough here.
    guitest::takeWarnings(QStringLiteral("Service SettingsService not registered"));
    // The WKT comes from the opened raster, so the name expected below is that of the system the
    // test raster was written with.
    const QString wkt = srs.wktFromSource(&source);
    EXPECT_EQ(readBack(wkt).name, "WGS 84");
    EXPECT_TRUE(wkt.contains(QLatin1String("\n    ")));
    EXPECT_TRUE(shown.texts.isEmpty());
}

}  // namespace
