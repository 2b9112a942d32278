/*
 * Plays the web page's part against the georeferencer service. A run goes through setSource() and
 * vl_init(), after which gr_save asks for data and vl_save() answers with text enciphered with the
 * page key. The tests look at the signals, at the rows in the autosave table and at the
 * georeference of the source. The held autosave row decides whether a manual save is stored, and
 * the parse flag whether the data reaches the source.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "sources/georef/autosave_database.h"
#include "sources/georef/page_cipher.h"
#include "sources/georef/georeferencer_fixture.h"
#include "guitestkit/message_capture.h"

namespace {

using guitest::testPageKey;
using guitest::testPreviousPageKey;

QJsonObject deciphered(const QString& key, const QString& text)
{
    // Bytes that are not a JSON object give an empty object, so a wrong text shows up as missing
    // values and not as an error.
    return QJsonDocument::fromJson(pagecipher::decipher(key, text)).object();
}

QString enciphered(const QString& key, const QJsonObject& object)
{
    return pagecipher::encipher(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What the page saves: three control points over a 20 x 10 image.
QJsonObject pageSave(const QString& wkt = QString())
{
    // The points agree with one another: 20 pixels across are 2 units, 0.1 each, and 10 pixels
    // down are -1 unit, -0.1 each. A source that takes them over reports "GCPs (3 points)".
    QJsonObject saved{
        {QStringLiteral("gcps"),
         QJsonArray{QJsonObject{{QStringLiteral("pixel"), QJsonArray{0, 0}},
                                {QStringLiteral("projected_location"), QJsonArray{10, 50}}},
                    QJsonObject{{QStringLiteral("pixel"), QJsonArray{20, 0}},
                                {QStringLiteral("projected_location"), QJsonArray{12, 50}}},
                    QJsonObject{{QStringLiteral("pixel"), QJsonArray{20, 10}},
                                {QStringLiteral("projected_location"), QJsonArray{12, 49}}}}},
    };
    // Without a WKT the whole key is left out, so the save carries points and no coordinate
    // system.
    if (!wkt.isEmpty()) saved.insert(QStringLiteral("projection"), QJsonObject{{QStringLiteral("wkt"), wkt}});
    return saved;
}

struct StoredRow {
    int autosave;
    QString json;
};

std::vector<StoredRow> storedRows(const QString& filename)
{
    QSqlQuery query(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
    // Selects by file name alone, so images of the same name in different folders or sizes come
    // back together, autosave rows first.
    query.prepare(QStringLiteral("SELECT autosave, json FROM gr4_autosave WHERE filename = ? ORDER BY autosave DESC"));
    query.addBindValue(filename);
    query.exec();
    std::vector<StoredRow> rows;
    while (query.next()) rows.push_back({query.value(0).toInt(), query.value(1).toString()});
    return rows;
}

class GeoreferencerServiceTest : public guitest::GeoreferencerFixture {
protected:
    // One autosave tick answered by the page with `data`.
    void tick(const QString& data)
    {
        // The spy has to exist before the tick, because the request is sent during the call.
        QSignalSpy asked(georeferencer.get(), &GeoreferencerService::gr_save);
        georeferencer->autosaveTick();
        ASSERT_EQ(asked.size(), 1);
        // Both flags are false for an autosave: the page is not to be closed and the data is not
        // to be applied to the source.
        EXPECT_EQ(asked[0][0].toBool(), false);
        EXPECT_EQ(asked[0][1].toBool(), false);
        // The answer is given at once, in place of the page, so the row is written when the helper
        // returns.
        georeferencer->vl_save(data);
    }

    QJsonObject initData()
    {
        // Besides fetching the data this starts the run: after vl_init() the autosave is running.
        // Anything but exactly one gr_init gives an empty object. The first argument is the plain
        // text "{}", and the second is the enciphered data.
        QSignalSpy init(georeferencer.get(), &GeoreferencerService::gr_init);
        georeferencer->vl_init();
        if (init.size() != 1) return {};
        EXPECT_EQ(init[0][0].toString(), QStringLiteral("{}"));
        return deciphered(testPageKey, init[0][1].toString());
    }
};

TEST_F(GeoreferencerServiceTest, InitSendsTheImageEncipheredWithThePageKey)
{
    start();
    // The folder in the name shows that the title sent to the page is the bare file name.
    Source* source = openRaster("maps/scan.tif", 20, 10);
    ASSERT_TRUE(source);
    georeferencer->setSource(source);
    // Created after setSource(), so the single signal counted below comes from the init.
    QSignalSpy enable(georeferencer.get(), &GeoreferencerService::enableSaveChanged);
    const QJsonObject data = initData();

    const QJsonObject image = data.value(QStringLiteral("image")).toObject();
    EXPECT_EQ(image.value(QStringLiteral("width")).toInt(), 20);
    EXPECT_EQ(image.value(QStringLiteral("height")).toInt(), 10);
    // The page is told the format of the tiles, BMP, while the file's own suffix goes into the
    // metadata as original_format.
    EXPECT_EQ(image.value(QStringLiteral("format")).toString(), QStringLiteral("BMP"));
    EXPECT_EQ(image.value(QStringLiteral("url")).toString(),
              QStringLiteral("gdal://tile/%1/%2/").arg(source->uid(), source->imageStamp()));
    const QJsonObject metadata = image.value(QStringLiteral("metadata")).toObject();
    EXPECT_EQ(metadata.value(QStringLiteral("title")).toString(), QStringLiteral("scan.tif"));
    EXPECT_EQ(metadata.value(QStringLiteral("original_format")).toString(), QStringLiteral("tif"));
    EXPECT_EQ(metadata.value(QStringLiteral("original_size")).toInteger(), source->fileSize());

    const QJsonObject customer = data.value(QStringLiteral("customer")).toObject();
    EXPECT_FALSE(customer.value(QStringLiteral("os")).toString().isEmpty());
    // Checks the shape and not the value: two hyphens, so three parts.
    EXPECT_EQ(customer.value(QStringLiteral("velmora_version")).toString().count(QLatin1Char('-')), 2);
    EXPECT_EQ(customer.value(QStringLiteral("maps_api")).toString(), QString());

    const QJsonObject projection = data.value(QStringLiteral("projection")).toObject();
    EXPECT_EQ(projection.value(QStringLiteral("name")).toString(), source->epsg());
    EXPECT_FALSE(projection.value(QStringLiteral("wkt")).toString().isEmpty());
    // The WKT has to be on a single line.
    EXPECT_FALSE(projection.value(QStringLiteral("wkt")).toString().contains(QLatin1Char('\n')));

    EXPECT_TRUE(data.value(QStringLiteral("gcps")).toArray().isEmpty());
    // The raster has bounds, so a box of four numbers and a centre of two are sent. It has no
    // control points, so gcps is empty and there is no transformation.
    EXPECT_EQ(data.value(QStringLiteral("bbox")).toArray().size(), 4);
    EXPECT_EQ(data.value(QStringLiteral("center")).toArray().size(), 2);
    EXPECT_FALSE(data.contains(QStringLiteral("transformation")));
    // The corners of the image in pixels, 20 wide and 10 high, with the first one repeated to
    // close the ring.
    const QJsonArray outline{QJsonArray{0, 0}, QJsonArray{20, 0}, QJsonArray{20, 10}, QJsonArray{0, 10},
                             QJsonArray{0, 0}};
    EXPECT_EQ(data.value(QStringLiteral("cutline")).toArray(), outline);

    ASSERT_EQ(enable.size(), 1);
    EXPECT_FALSE(enable[0][0].toBool());
    EXPECT_TRUE(georeferencer->autosaveRunning());
}

TEST_F(GeoreferencerServiceTest, ASourceWithoutGeoreferenceGetsNeitherBoxNorTransformation)
{
    start();
    Source* source = openRaster("photo.tif", 20, 10, {});
    ASSERT_TRUE(source);
    georeferencer->setSource(source);
    const QJsonObject data = initData();
    // Needed before the checks below, which an empty object from a failed init would pass as well.
    ASSERT_FALSE(data.isEmpty());
    EXPECT_FALSE(data.contains(QStringLiteral("bbox")));
    EXPECT_FALSE(data.contains(QStringLiteral("center")));
    EXPECT_FALSE(data.contains(QStringLiteral("transformation")));
}

TEST_F(GeoreferencerServiceTest, WithoutPageKeyNothingIsSentOfferedOrRestored)
{
    start(QString(), testPreviousPageKey);
    Source* source = openRaster("scan.tif", 20, 10);
    ASSERT_TRUE(source);
    QSqlQuery insert(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
    // The row can be read with the previous key and belongs to this very image, so the refusals
    // below come from the missing page key and not from the data.
    ASSERT_TRUE(insert.exec(QStringLiteral(
        "INSERT INTO gr4_autosave (format, filename, width, height, autosave, json, created, modified) "
        "VALUES ('TIF', 'scan.tif', 20, 10, 0, '%1', 1, 1)").arg(enciphered(testPreviousPageKey, pageSave()))));

    georeferencer->setSource(source);
    QSignalSpy init(georeferencer.get(), &GeoreferencerService::gr_init);
    georeferencer->vl_init();
    EXPECT_EQ(init.size(), 0);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("no page key")), 1);
    EXPECT_FALSE(georeferencer->autosaveRunning());
    EXPECT_EQ(georeferencer->getAutosaveIndex(source), -1);
    // Uses the id of the row that was really inserted, so the false result does not mean an
    // unknown row.
    EXPECT_FALSE(georeferencer->loadAutosave(insert.lastInsertId().toInt()));
    // The raster has bounds and so a georeference of its own. The check is therefore that no
    // control points have replaced it.
    EXPECT_FALSE(source->georeference().startsWith(QStringLiteral("GCPs")));
}

TEST_F(GeoreferencerServiceTest, ARunAutosavesThenTheManualSaveReplacesTheAutosave)
{
    start();
    Source* source = openRaster("scan.tif", 20, 10);
    ASSERT_TRUE(source);
    georeferencer->setSource(source);
    initData();
    const QString first = enciphered(testPageKey, pageSave());

    tick(first);  // the first tick already stores the page's data
    ASSERT_EQ(storedRows(QStringLiteral("scan.tif")).size(), 1u);
    EXPECT_EQ(storedRows(QStringLiteral("scan.tif"))[0].json, first);
    EXPECT_NE(georeferencer->autosaveRowId(), -1);
    // One more character makes the text differ from the first, so the update can be seen. The
    // table keeps the text exactly as the page sent it.
    const QString second = first + QStringLiteral("=");
    tick(second);
    EXPECT_EQ(storedRows(QStringLiteral("scan.tif"))[0].json, second);
    EXPECT_FALSE(source->georeference().startsWith(QStringLiteral("GCPs")));  // autosaves are not applied

    // Save and close, as the page's close button asks.
    QSignalSpy closed(georeferencer.get(), &GeoreferencerService::gr_close);
    // The service listens to its own signal: emitting it sets both flags, which vl_save() then
    // acts on.
    emit georeferencer->gr_save(true, true);
    EXPECT_TRUE(georeferencer->closeAfterSave());
    EXPECT_TRUE(georeferencer->parseAfterSave());
    // The answer ends the run: the manual row takes the place of the autosave, the points reach
    // the source, and gr_close is sent once. The flags, the held row and the ticking are then
    // reset, so a later save does not inherit them.
    georeferencer->vl_save(first);
    const std::vector<StoredRow> rows = storedRows(QStringLiteral("scan.tif"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].autosave, 0);
    EXPECT_EQ(rows[0].json, first);
    EXPECT_EQ(source->georeference(), QStringLiteral("GCPs (3 points)"));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(georeferencer->closeAfterSave());
    EXPECT_FALSE(georeferencer->parseAfterSave());
    EXPECT_EQ(georeferencer->autosaveRowId(), -1);
    EXPECT_FALSE(georeferencer->autosaveRunning());
}

TEST_F(GeoreferencerServiceTest, AManualSaveBeforeTheFirstTickStoresNothingButReachesTheSource)
{
    start();
    Source* source = openRaster("scan.tif", 20, 10);
    ASSERT_TRUE(source);
    georeferencer->setSource(source);
    initData();
    // Asks for the data to be applied without closing the page. No tick has come yet, so no row is
    // held and the table stays empty, but the source still gets the points.
    georeferencer->setParseAfterSave(true);
    georeferencer->vl_save(enciphered(testPageKey, pageSave()));
    EXPECT_TRUE(storedRows(QStringLiteral("scan.tif")).empty());
    EXPECT_EQ(source->georeference(), QStringLiteral("GCPs (3 points)"));
}

TEST_F(GeoreferencerServiceTest, ANewSourceDropsTheHeldRowAndImagesShareRowsAcrossFolders)
{
    start();
    Source* first = openRaster("a/scan.tif", 20, 10);
    Source* second = openRaster("b/other.tif", 20, 10);
    Source* twin = openRaster("c/scan.tif", 20, 10);
    ASSERT_TRUE(first && second && twin);
    georeferencer->setSource(first);
    initData();
    const QString data = enciphered(testPageKey, pageSave());
    tick(data);
    const int firstRow = georeferencer->autosaveRowId();

    // A new source ends the run of the old one. If the held row were kept, the next tick would
    // write the second image's data over the first image's row.
    georeferencer->setSource(second);
    EXPECT_EQ(georeferencer->autosaveRowId(), -1);
    EXPECT_FALSE(georeferencer->autosaveRunning());
    initData();
    // The two added characters tell this data from the first image's, so the checks below show
    // that the row of scan.tif was not overwritten.
    tick(data + QStringLiteral("=="));
    EXPECT_NE(georeferencer->autosaveRowId(), firstRow);
    ASSERT_EQ(storedRows(QStringLiteral("scan.tif")).size(), 1u);
    EXPECT_EQ(storedRows(QStringLiteral("scan.tif"))[0].json, data);

    // Same name, suffix and size in another folder: the same image.
    EXPECT_EQ(georeferencer->getAutosaveIndex(twin), firstRow);
}

TEST_F(GeoreferencerServiceTest, ARestoreFallsBackToThePreviousKeyButARunSaveDoesNot)
{
    start();
    // Both sources start without bounds, so "No geolocation" later means that nothing was applied.
    Source* restored = openRaster("scan.tif", 20, 10, {});
    Source* running = openRaster("run/scan.tif", 20, 10, {});
    ASSERT_TRUE(restored && running);
    // Enciphered with the older key, like a row saved before the key changed. It also carries a
    // coordinate system, to show that a restore sets that too.
    const QString oldText = enciphered(testPreviousPageKey, pageSave(QStringLiteral("EPSG:3857")));
    QSqlQuery insert(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
    ASSERT_TRUE(insert.exec(QStringLiteral(
        "INSERT INTO gr4_autosave (format, filename, width, height, autosave, json, created, modified) "
        "VALUES ('TIF', 'scan.tif', 20, 10, 0, '%1', 1, 1)").arg(oldText)));

    const int index = georeferencer->getAutosaveIndex(restored);
    ASSERT_NE(index, -1);
    // The restored points go to the current source, so it is set before the row is loaded.
    georeferencer->setSource(restored);
    EXPECT_TRUE(georeferencer->loadAutosave(index));
    EXPECT_EQ(restored->georeference(), QStringLiteral("GCPs (3 points)"));
    EXPECT_TRUE(restored->epsg().contains(QStringLiteral("3857"))) << restored->epsg().toStdString();

    georeferencer->setSource(running);
    georeferencer->setParseAfterSave(true);
    // The same text as in the restore, now as the answer of a running page. Here the page key
    // alone counts, so the text cannot be read and the source stays as it was.
    georeferencer->vl_save(oldText);
    EXPECT_EQ(running->georeference(), QStringLiteral("No geolocation"));
    // No row has this id, so the load reports false.
    EXPECT_FALSE(georeferencer->loadAutosave(index + 100));
}

TEST_F(GeoreferencerServiceTest, LonLatTextsNeedASource)
{
    start();
    // With no source set the call leaves the text empty.
    georeferencer->convertToLonLat(12.5, -3);
    EXPECT_EQ(georeferencer->toLonLat(), QString());
    Source* source = openRaster("scan.tif", 20, 10);
    ASSERT_TRUE(source);
    georeferencer->setSource(source);
    QSignalSpy changed(georeferencer.get(), &GeoreferencerService::fromLonLatChanged);
    // Both conversions run, but the spy on fromLonLatChanged counts one signal, so converting to
    // lon/lat does not report a change of the other text. Numbers are written with six decimals in
    // the order given: 12.5 and -3 become "[12.500000, -3.000000]".
    georeferencer->convertToLonLat(12.5, -3);
    georeferencer->convertFromLonLat(12.5, -3);
    EXPECT_EQ(georeferencer->toLonLat(), QStringLiteral("[12.500000, -3.000000]"));
    EXPECT_EQ(georeferencer->fromLonLat(), QStringLiteral("[12.500000, -3.000000]"));
    EXPECT_EQ(changed.size(), 1);
}

}  // namespace
