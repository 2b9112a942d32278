// Coordinate system and map footprint of a Source.

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>

#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "source_fixture.h"
#include "testkit/fixtures.h"
#include "tasks/tiler_service.h"

namespace guitest {
namespace {

using SourceFootprint = SourceTest;

// The numbers of a footprint text, in order.
std::vector<double> numbers(const QString& text)
{
    // A plain decimal pattern without exponents: a text such as "1.5e-7" would come back as two
    // values, 1.5 and -7, so the size checks in the tests also fail when a number is not in fixed
    // notation.
    std::vector<double> values;
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    for (auto match = number.globalMatch(text); match.hasNext();) values.push_back(match.next().captured(0).toDouble());
    return values;
}

double mercatorY(double latitude)
{
    // Spherical Mercator northing in metres; latitude * M_PI / 360 is half the latitude in
    // radians. It gives 0 at the equator and grows without bound towards the poles, so pass it
    // latitudes short of 90.
    return 6378137.0 * std::log(std::tan(M_PI / 4 + latitude * M_PI / 360));
}

TEST_F(SourceFootprint, CoordinateSystemTexts)
{
    // The empty box makes raster() write neither a geotransform nor a coordinate system.
    Source* source = open(raster(file("p.tif"), 3, GDT_Byte, {}));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->epsg(), "No coordinates");
    EXPECT_EQ(source->wktCode(), "No coordinates information");

    EXPECT_TRUE(source->setWKT(QStringLiteral("EPSG:3857")));
    EXPECT_EQ(source->epsg(), "EPSG:3857");
    EXPECT_TRUE(source->correctSRS());
    EXPECT_EQ(source->wktName(), "WGS 84 / Pseudo-Mercator");
    EXPECT_EQ(source->wktDatum(), "WGS 84 / WGS_1984");
    EXPECT_EQ(source->wktToWgs84(), "");

    // The spy starts after the first setWKT, so it counts only the repeat: setting the WKT already
    // in place succeeds but emits no signal.
    QSignalSpy changed(source, &Source::wktChanged);
    EXPECT_TRUE(source->setWKT(source->wkt()));
    EXPECT_EQ(changed.count(), 0);

    // A refused text leaves the coordinate system set before it in place.
    EXPECT_FALSE(source->setWKT(QStringLiteral("abc")));
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_EQ(messages->shown[0].text, "Can't load coordinate system from input string!");
    EXPECT_EQ(source->epsg(), "EPSG:3857");

    // An empty text is accepted as an explicit "no coordinates". The input then returns 0 and an
    // empty string; "x" beforehand proves the string was written.
    EXPECT_TRUE(source->setWKT(QString()));
    EXPECT_EQ(source->epsg(), "No coordinates");
    EXPECT_FALSE(source->correctSRS());
    std::string stored = "x";
    EXPECT_EQ(source->input()->explicitSrs(&stored), 0);
    EXPECT_EQ(stored, "");

    // Going back to the file's own coordinates removes the explicit setting, which explicitSrs
    // reports as -1, unlike the 0 of an explicit empty one.
    source->setEmbeddedCoordinates();
    EXPECT_EQ(source->input()->explicitSrs(nullptr), -1);
}

// Texts from outside the user's typing are definitions only: a text naming a
// local file is not read, while the user may name one.
TEST_F(SourceFootprint, OutsideDefinitionsNeverReadFiles)
{
    Source* source = open(raster(file("q.tif"), 3, GDT_Byte, {}));
    ASSERT_NE(source, nullptr);
    const std::string prj = file("local.prj");
    QFile out(QString::fromStdString(prj));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fixtures::wktOfEpsg(4326).c_str());
    // Closing flushes the WKT to disk, so the refusal below cannot come from an empty file.
    out.close();

    EXPECT_FALSE(source->setWKTDefinition(QString::fromStdString(prj)));
    EXPECT_EQ(messages->takeTexts(), QStringList{"Can't load coordinate system from input string!"});
    EXPECT_EQ(source->epsg(), "No coordinates");
    EXPECT_TRUE(source->setWKTDefinition(QStringLiteral("EPSG:32633")));
    EXPECT_EQ(source->epsg(), "EPSG:32633");
    // The same path is accepted here, which shows that the file holds a usable definition and that
    // setWKTDefinition refused it for being a path.
    EXPECT_TRUE(source->setWKT(QString::fromStdString(prj)));
    EXPECT_EQ(source->epsg(), "EPSG:4326");
}

TEST_F(SourceFootprint, TheTasksCoordinateSystemIsMarked)
{
    task->tiler()->job()->setSrs(fixtures::wktOfEpsg(3857));
    Source* source = open(raster(file("g.tif"), 3, GDT_Byte, {}));
    ASSERT_NE(source, nullptr);
    // The raster has no coordinate system, so the source shows the job's, marked with " *"; the
    // embedded code still reports none.
    EXPECT_EQ(source->epsg(), "EPSG:3857 *");
    EXPECT_EQ(source->embeddedEpsgCode(), "No coordinates");
}

TEST_F(SourceFootprint, WithoutGeoreferenceThereIsNoPreview)
{
    Source* source = open(raster(file("n.tif"), 3, GDT_Byte, {}));
    ASSERT_NE(source, nullptr);
    // A coordinate system alone places nothing: without a geotransform, bounds and polygon stay
    // empty.
    source->setWKT(QStringLiteral("EPSG:4326"));
    EXPECT_FALSE(source->hasPreview());
    EXPECT_EQ(source->liveBounds(), "");
    EXPECT_EQ(source->livePolygon(), "");
}

TEST_F(SourceFootprint, OutlinesAreClampedShortOfThePoles)
{
    const struct {
        std::vector<double> box;
        double outlineWest, outlineNorth, boxNorth;
    } cases[] = {
        {{-180, -90, 180, 90}, -179.99, 85.05, 85.06},
        {{10, 40, 20, 89}, 10, 85.05, 85.06},
    };
    for (const auto& c : cases) {
        Source* source = open(raster(file("w.tif"), 3, GDT_Byte, c.box));
        ASSERT_NE(source, nullptr);
        const std::vector<double> outline = numbers(source->livePolygon());
        const std::vector<double> box = numbers(source->liveBounds());
        // Nine x, y pairs for the outline, against west, south, east, north for the box.
        ASSERT_EQ(outline.size(), 18u);
        ASSERT_EQ(box.size(), 4u);
        // 20037508.34 m is half the width of the Mercator world, so degrees * that / 180 gives
        // metres: 10 becomes about 1113194.9 and -179.99 about -20036395.1.
        EXPECT_NEAR(outline[0], c.outlineWest * 20037508.342789244 / 180, 0.01);
        EXPECT_NEAR(outline[1], mercatorY(c.outlineNorth), 0.01);
        EXPECT_NEAR(box[3], mercatorY(c.boxNorth), 0.01);
        // Odd indexes are the y values; abs() covers the southern edge too.
        for (size_t i = 1; i < outline.size(); i += 2) EXPECT_LT(std::abs(outline[i]), mercatorY(85.051));
        // Closes the source before the next case writes w.tif again.
        delete source;
    }
}

// A raster across the antimeridian: the box's west edge lies one world
// further west, as the outline's west side does, so the box covers it.
TEST_F(SourceFootprint, BoxAcrossTheAntimeridianCoversTheOutline)
{
    // The raster spans 170 to 190 degrees, given in EPSG:3857 metres, so its east edge, about
    // 21150703, lies past the world's edge at 20037508.
    const double west = 170 * 20037508.342789244 / 180, east = 190 * 20037508.342789244 / 180;
    Source* source = open(raster(file("am.tif"), 3, GDT_Byte, {west, -2000000, east, 2000000}, 3857));
    ASSERT_NE(source, nullptr);
    const std::vector<double> box = numbers(source->liveBounds());
    const std::vector<double> outline = numbers(source->livePolygon());
    ASSERT_EQ(box.size(), 4u);
    ASSERT_EQ(outline.size(), 18u);
    EXPECT_LT(box[0], box[2]);
    EXPECT_LT(box[1], box[3]);
    // Even indexes are the x values; one metre of slack absorbs rounding in the texts.
    for (size_t i = 0; i < outline.size(); i += 2) {
        EXPECT_GE(outline[i], box[0] - 1) << i;
        EXPECT_LE(outline[i], box[2] + 1) << i;
    }
}

}  // namespace
}  // namespace guitest
