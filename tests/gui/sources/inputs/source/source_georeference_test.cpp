// Georeferencing a Source: typed texts, numbers that survive a dialog,
// sidecar files, and the exchange with the georeferencer page.

#include <sys/stat.h>

#include <functional>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include "app/framework/waiting_work.h"
#include "guitestkit/held_server.h"
#include "job/inputs/input.h"
#include "source_fixture.h"
#include "testkit/fixtures.h"

namespace guitest {
namespace {

// Adds to the shared fixture a scan that has no position of its own and helpers that write sidecar
// files and wait until they are applied. The tests need the event loop to run for a sidecar's
// result to arrive, so a check made directly after loadSupportiveFiles sees the old state.
class SourceGeoreference : public SourceTest {
protected:
    // A PNG without georeference, 64 x 48 pixels.
    Source* openScan()
    {
        // GDAL's PNG driver writes by CreateCopy, so the pixels are first made as a GeoTIFF, with
        // an empty box to keep any georeference out of the copy.
        const std::string tif = raster(file("scan.tif"), 3, GDT_Byte, {});
        GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(
            file("scan.png").c_str(), GDALDatasetUniquePtr(GDALDataset::Open(tif.c_str())).get(), false, nullptr,
            nullptr, nullptr));
        // Closes the PNG, so that its data is written before the source opens it.
        copy.reset();
        return open(file("scan.png"));
    }

    // Reads the sidecar files, as the dialog does, and waits for them to be
    // applied (a generous backstop).
    static bool loadSidecars(Source* source, const QStringList& paths)
    {
        // The spy is set up before the load starts, and wait() runs the event loop that delivers
        // the result. The signal also comes when a file was refused, so true means the read is
        // over, not that it succeeded.
        QSignalSpy applied(source, &Source::supportiveFilesApplied);
        source->loadSupportiveFiles(paths);
        return applied.wait(120000);
    }

    void writeText(const std::string& path, const QByteArray& text)
    {
        // An ASSERT here leaves only this helper, not the calling test. The file is closed, and so
        // flushed, when the helper returns.
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
};

TEST_F(SourceGeoreference, TypedTexts)
{
    Source* source = openScan();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->georeference(), "No geolocation");
    EXPECT_FALSE(source->correctGeoreference());
    EXPECT_FALSE(source->hasPreview());

    enum Kind { Box, Corners, Transform };
    // The cases share one source and run in order: a refused text expects the georeference of the
    // last accepted one. "10,5 45 12 47" passes because a comma may be the decimal sign, giving
    // 10.5, while "10,45,12,47" does not make four numbers. Three corners are stored as ground
    // control points. Moving or inserting a row changes what the refused rows after it must
    // expect.
    const struct {
        Kind kind;
        const char* text;
        const char* message;  // part of the message shown; empty: accepted
        const char* georeference;
    } cases[] = {
        {Box, "10 45 12 47", "", "10 45 12 47"},
        {Box, "10;45;12;47", "<b>Bounding Box</b> has a wrong string format", "10 45 12 47"},
        {Box, "10,45,12,47", "<b>Bounding Box</b> has a wrong string format", "10 45 12 47"},
        {Box, "1 2 3 4 5 6 7 8", "<b>Bounding Box</b> has a wrong string format", "10 45 12 47"},
        {Box, "10,5 45 12 47", "", "10.5 45 12 47"},
        {Transform, "0 1 0 0 0 1", "Wrong georeference input", "10.5 45 12 47"},
        {Transform, "0 1 0 0 0 -1", "", "0 1 0 0 0 -1"},
        {Transform, "1 2 3", "<b>Affine GeoTransformation</b> has a wrong string format", "0 1 0 0 0 -1"},
        {Corners, "10 47 12 47 12 45", "", "GCPs (3 points)"},
        {Corners, "10 47 12 47", "<b>Corners</b> has a wrong string format", "GCPs (3 points)"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const bool accepted = c.kind == Box       ? source->setBoundingBox(text)
                              : c.kind == Corners ? source->setCorners(text)
                                                  : source->setGeotransformation(text);
        const QStringList shown = messages->takeTexts();
        // An empty message in the table marks an accepted text, so the return value must agree
        // with it.
        EXPECT_EQ(accepted, *c.message == 0) << c.text;
        if (*c.message) {
            ASSERT_EQ(shown.size(), 1) << c.text;
            EXPECT_TRUE(shown[0].contains(QString::fromLatin1(c.message))) << shown[0].toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << c.text;
        }
        EXPECT_EQ(source->georeference(), c.georeference) << c.text;
    }
    EXPECT_EQ(source->getBoundingBox(), "");  // a GCP list now
    EXPECT_TRUE(source->correctGeoreference());
}

// A dialog filled from the georeference and confirmed unchanged must not move
// the image: fine pixel sizes come back in fixed notation, digit for digit.
TEST_F(SourceGeoreference, TypedValuesSurviveADialogRoundTrip)
{
    // Values that need nearly the full precision of a double, with pixel sizes small enough that
    // default formatting would use an exponent.
    const GeoTransform fine{10.123456789012345, 1.234567891234e-7, 0, 47.000000000000004, 0, -1.234567891234e-7};
    // The empty box keeps raster() from setting a transform; the callback sets this one, without a
    // coordinate system.
    Source* source = open(raster(file("fine.tif"), 3, GDT_Byte, {}, 4326, [&](GDALDataset& d) {
        double t[6] = {fine[0], fine[1], fine[2], fine[3], fine[4], fine[5]};
        d.SetGeoTransform(t);
    }));
    ASSERT_NE(source, nullptr);
    const QString text = source->getGeotransformation();
    EXPECT_FALSE(text.contains('e')) << text.toStdString();
    ASSERT_TRUE(source->setGeotransformation(text)) << text.toStdString();
    // An exact comparison, without tolerance: one lost digit in the dialog's text fails it.
    EXPECT_EQ(source->input()->explicitGeoreference()->geoTransform(), fine);
    // The display text is rounded to nine decimals with trailing zeros dropped, so
    // 1.234567891234e-7 shows as 0.000000123. It is for reading only; a dialog must be filled from
    // getGeotransformation() instead.
    EXPECT_EQ(source->georeference(), "10.123456789 0.000000123 0 47 0 -0.000000123");

    ASSERT_TRUE(source->setBoundingBox(QStringLiteral("0.1 -0.25 100 47.000000000000004")));
    // Kept as a copy from before the second setBoundingBox, to compare with what the round trip
    // leaves.
    const Bounds typed = source->input()->explicitGeoreference()->bounds();
    // Doubles near 47 lie about 7.1e-15 apart, so the typed 47.000000000000004 is stored as about
    // 47.0000000000000071. The text 47.00000000000001 reads back as that same double.
    EXPECT_EQ(source->getBoundingBox(), "0.1 -0.25 100 47.00000000000001");  // shortest exact text
    ASSERT_TRUE(source->setBoundingBox(source->getBoundingBox()));
    EXPECT_EQ(source->input()->explicitGeoreference()->bounds(), typed);
    EXPECT_EQ(source->georeference(), "0.1 -0.25 100 47");
}

TEST_F(SourceGeoreference, WorldFileAloneAndWithItsProjection)
{
    Source* source = openScan();
    ASSERT_NE(source, nullptr);
    // World file order: pixel width, two rotation terms, pixel height, then the centre of the
    // upper-left pixel. The georeference starts at that pixel's corner, half a pixel away: 10.005
    // - 0.005 = 10 and 46.995 + 0.005 = 47.
    writeText(file("scan.pgw"), "0.01\n0\n0\n-0.01\n10.005\n46.995\n");
    // Read on a worker: the call returns before the file's georeference is
    // applied, which comes back by a queued call.
    QSignalSpy applied(source, &Source::supportiveFilesApplied);
    source->loadSupportiveFiles({QString::fromStdString(file("scan.pgw"))});
    // No event loop has run since the call, so the result cannot have been applied yet.
    EXPECT_EQ(source->georeference(), "No geolocation");
    ASSERT_TRUE(applied.wait(120000));
    EXPECT_EQ(source->georeference(), "10 0.01 0 47 0 -0.01");
    // A world file carries no coordinate system, so the image is placed but cannot be shown on the
    // map.
    EXPECT_EQ(source->epsg(), "No coordinates");
    EXPECT_FALSE(source->hasPreview());

    writeText(file("scan.prj"), fixtures::wktOfEpsg(4326).c_str());
    // Drops the first load's result, so that the georeference checked below can only come from the
    // second load.
    source->setEmbeddedGeolocation();
    EXPECT_EQ(source->georeference(), "No geolocation");
    ASSERT_TRUE(loadSidecars(source, {QString::fromStdString(file("scan.pgw")), QString::fromStdString(file("scan.prj"))}));
    EXPECT_EQ(source->georeference(), "10 0.01 0 47 0 -0.01");
    EXPECT_EQ(source->epsg(), "EPSG:4326");
    EXPECT_TRUE(source->hasPreview());
    EXPECT_TRUE(messages->shown.isEmpty());

    // No file of this name exists. The markup in the name must reach the message escaped, or the
    // window would render it as bold text.
    ASSERT_TRUE(loadSidecars(source, {QString::fromStdString(file("<b>none</b>.wld"))}));
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(messages->shown[0].text.contains("&lt;b&gt;none&lt;/b&gt;.wld"));
}

// A sidecar file on a share that stops answering: the call returns while
// its read waits, and what the read found comes when it ends.
TEST_F(SourceGeoreference, ASidecarIsReadOffTheWindowsThread)
{
    Source* source = openScan();
    ASSERT_NE(source, nullptr);
    guitest::HeldServer server;
    const QString held = QString::fromStdString(server.vsiPath("scan.wld"));
    QSignalSpy applied(source, &Source::supportiveFilesApplied);
    source->loadSupportiveFiles({held});
    // Waits until the server holds the request, so the read has really begun when the checks below
    // find nothing applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.holding(); }, 60000)) << "the read held the caller";
    EXPECT_TRUE(applied.isEmpty());
    // Only now can the read end; its refusal is then shown and the signal emitted, with the
    // georeference unchanged.
    server.release();
    ASSERT_TRUE(applied.wait(120000));
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_EQ(messages->shown[0].text, QStringLiteral("Can't load georeference from file '%1'").arg(held.toHtmlEscaped()));
    EXPECT_EQ(source->georeference(), "No geolocation");
}

// Two Geolocation choices in turn, the older one's read ending last: the
// newer choice's georeference stands and the older read's is dropped.
TEST_F(SourceGeoreference, TheNewerSidecarChoiceWinsOverAnOlderReadEndingLast)
{
    Source* source = openScan();
    ASSERT_NE(source, nullptr);
    // The held file differs from the newer one: it would give "100 0.5 0 -9.5 0 -0.5" (100.25 -
    // 0.25 and -9.75 + 0.25), so a late apply shows in the final check.
    guitest::HeldServer server("older.wld", "0.5\n0\n0\n-0.5\n100.25\n-9.75\n");
    // This spy is set up before both choices, so it counts an apply of either one.
    QSignalSpy applied(source, &Source::supportiveFilesApplied);
    source->loadSupportiveFiles({QString::fromStdString(server.vsiPath("older.wld"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.holding(); }, 60000)) << "the read held the caller";
    writeText(file("newer.wld"), "0.01\n0\n0\n-0.01\n10.005\n46.995\n");
    ASSERT_TRUE(loadSidecars(source, {QString::fromStdString(file("newer.wld"))}));
    ASSERT_EQ(source->georeference(), "10 0.01 0 47 0 -0.01");

    // Released only after the newer choice was applied, which makes the older read the last to
    // end.
    server.release();
    // Waits for the worker to finish, then delivers what it may have posted to this thread.
    // Without these steps the count could be checked before a wrongly kept result arrived.
    ASSERT_TRUE(waitingWorkEnded(120000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The one signal is the newer choice's; the dropped read emits none.
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(source->georeference(), "10 0.01 0 47 0 -0.01");
    EXPECT_TRUE(messages->shown.isEmpty());
}

QJsonArray threeGcps()
{
    QJsonArray gcps;
    // Pixel x, y and then map x, y. 64 pixels span 2 degrees each way, from (10, 47) at the upper
    // left to (12, 45) at the lower right. Only the first row names the array type; the others
    // take it from there.
    for (const auto& [px, py, x, y] : {std::array<double, 4>{0, 0, 10, 47}, {64, 0, 12, 47}, {64, 64, 12, 45}}) {
        gcps.append(QJsonObject{{"pixel", QJsonArray{px, py}}, {"projected_location", QJsonArray{x, y}}});
    }
    return gcps;
}

TEST_F(SourceGeoreference, TransformationsFromTheGeoreferencer)
{
    Source* source = open(raster(file("g.tif"), 3, GDT_Byte, {}));
    ASSERT_NE(source, nullptr);
    const QJsonArray identity{0, 1, 0, 0, 0, 1};
    const QJsonArray fitted{10, 0.03, 0, 47, 0, -0.03};
    // The cases share one source, so each must also replace what the former one left. Five
    // coefficients are too few for an affine transformation and fall back to a first-order fit, as
    // the identity does; both then report no basetype. Only the usable six coefficients are kept
    // as they are, without an explicit order.
    const struct {
        const char* basetype;
        QJsonArray coefficients;
        int order;                    // -1: the input keeps no explicit order
        const char* transformation;   // basetype in transformationJson, empty for none
    } cases[] = {
        {"polynomial", {}, 2, "polynomial"},
        {"tps", {}, 3, "tps"},
        {"affine", QJsonArray{10, 0.03, 0, 47, 0}, 1, ""},
        {"affine", identity, 1, ""},  // refused by the core: a first-order fit instead
        {"affine", fitted, -1, "affine"},
    };
    for (const auto& c : cases) {
        source->setTransformation(QStringLiteral("helmert"), QString::fromLatin1(c.basetype), c.coefficients);
        source->setGcps(threeGcps());
        // Reset for each case, so that -1 remains when the input has no explicit order to write.
        int order = -1;
        source->input()->explicitTransformOrder(&order);
        EXPECT_EQ(order, c.order) << c.basetype;
        EXPECT_EQ(source->transformationJson().value("basetype").toString(), c.transformation) << c.basetype;
        EXPECT_EQ(source->georeference(), "GCPs (3 points)");
        EXPECT_EQ(source->gcpsJson(), threeGcps());
    }
    // Checked after the last case, whose coefficients were accepted; the page's own type name
    // comes back beside the basetype.
    EXPECT_EQ(source->transformationJson().value("type").toString(), "helmert");
    EXPECT_TRUE(messages->shown.isEmpty());
}

TEST_F(SourceGeoreference, CutlinePointsFromThePageCloseTheirRing)
{
    Source* source = open(raster(file("c.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    // Four corners without the first one repeated; the stored ring has a fifth point that closes
    // it.
    const QJsonArray points{QJsonArray{1, 1}, QJsonArray{60, 1}, QJsonArray{60, 60}, QJsonArray{1, 60}};
    source->setCutlinePoints(points);
    EXPECT_TRUE(source->hasCutline());
    const auto* polygon = source->input()->cutline()->geometry->toMultiPolygon()->getGeometryRef(0);
    ASSERT_EQ(polygon->getExteriorRing()->getNumPoints(), 5);
    EXPECT_TRUE(polygon->getExteriorRing()->get_IsClosed());

    // The first point has a text where a number belongs. The whole list is refused, not just that
    // point, and the former ring of five points stays.
    source->setCutlinePoints(QJsonArray{QJsonArray{"a", 1}, QJsonArray{2, 2}, QJsonArray{3, 1}});
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_EQ(messages->shown[0].text, "Invalid cutline point [a, ] from Visual Georeferencer.");
    EXPECT_EQ(source->input()->cutline()->geometry->toMultiPolygon()->getGeometryRef(0)->getExteriorRing()->getNumPoints(), 5);

    // An empty list removes the cutline from the input altogether.
    source->setCutlinePoints({});
    EXPECT_EQ(source->input()->cutline(), nullptr);
    EXPECT_FALSE(source->hasCutline());
}

// The page shows the first outer ring of a cutline of several polygons;
// handing back exactly that ring keeps the input's whole cutline.
TEST_F(SourceGeoreference, CutlineOfTwoPolygonsSurvivesThePage)
{
    Source* source = open(raster(file("two.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    writeText(file("two.geojson"),
              R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[10.2,45],[11,45],[11,46],[10.2,46],[10.2,45]]]}},
{"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[11.5,45],[12.3,45],[12.3,46],[11.5,46],[11.5,45]]]}}]})");
    // loadCutline is true once the read is over. The message below is a notice, not a refusal: the
    // cutline is applied with both polygons.
    ASSERT_TRUE(loadCutline(source, file("two.geojson")));
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_EQ(messages->shown[0].text, "Cannot display cutline with more polygons (2).");
    EXPECT_TRUE(source->applyCutline());
    EXPECT_TRUE(source->hasCutline());
    EXPECT_EQ(source->transparency(), "Cutline");

    const QJsonArray shown = source->cutlinePoints();
    // The four corners of the first square with the first one repeated at the end, as the file has
    // them.
    ASSERT_EQ(shown.size(), 5);
    source->setCutlinePoints(shown);
    EXPECT_EQ(source->input()->cutline()->geometry->toMultiPolygon()->getNumGeometries(), 2);

    // A file OGR cannot open leaves the core nothing to say: the message names it.
    messages->shown.clear();
    ASSERT_TRUE(loadCutline(source, file("none.shp")));
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(messages->shown[0].text.startsWith("Can't load cutline from file")) << messages->shown[0].text.toStdString();
    // The failed load has not touched the cutline of two polygons set before.
    EXPECT_EQ(source->input()->cutline()->geometry->toMultiPolygon()->getNumGeometries(), 2);
}

// The open of a FIFO would wait for a writer, for good: a FIFO given as a
// sidecar file or a cutline is refused, naming it, also when OGR would open
// it beside the file named (a Shapefile's ".dbf").
TEST_F(SourceGeoreference, AFifoGivenAsACutlineOrASidecarIsRefused)
{
    Source* source = open(raster(file("piped.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    // The markup in the name checks that the message is escaped.
    const std::string fifo = file("<b>pipe.wld");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string shapefile = file("cut.shp");
    {
        // The inner scope closes the dataset, so the Shapefile's parts are on disk before one of
        // them is replaced.
        GDALDatasetUniquePtr shapes(GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                                        ->Create(shapefile.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_NE(shapes->CreateLayer("cut", nullptr, wkbPolygon, nullptr), nullptr);
    }
    const std::string dbf = file("cut.dbf");
    // The real table must go first, since mkfifo fails on an existing path.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dbf)));
    ASSERT_EQ(::mkfifo(dbf.c_str(), 0600), 0);
    // The last field is the path the message must name: for the Shapefile that is the ".dbf"
    // beside the chosen file, not the ".shp" itself.
    const struct {
        const char* what;
        std::function<void()> load;
        std::string waiting;
    } cases[] = {
        {"cutline", [&] { ASSERT_TRUE(loadCutline(source, fifo)); }, fifo},
        {"sidecar", [&] { ASSERT_TRUE(loadSidecars(source, {QString::fromStdString(fifo)})); }, fifo},
        {"Shapefile cutline", [&] { ASSERT_TRUE(loadCutline(source, shapefile)); }, dbf},
    };
    // Nothing ever writes to these FIFOs, so a load that opened one would keep waiting and the
    // helper's time limit would fail the case.
    for (const auto& c : cases) {
        messages->shown.clear();
        c.load();
        ASSERT_EQ(messages->shown.size(), 1) << c.what;
        EXPECT_EQ(messages->shown[0].text, QString::fromStdString(c.waiting + ": Not a regular file.").toHtmlEscaped())
            << c.what;
    }
    EXPECT_FALSE(source->hasCutline());
}

}  // namespace
}  // namespace guitest
