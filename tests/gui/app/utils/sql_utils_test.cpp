/*
 * Tests the probes that tell MBTiles and GeoPackage files apart by their tables, and the value
 * limit on Qt's SQLite connections. Most databases are written directly with the SQLite library,
 * each with just the tables and rows that a case needs; one test runs the real tiler for its
 * files. The probes must answer from the content, leave the disk unchanged and work from several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

#include "app/utils/sql_utils.h"
#include "testkit/fixtures.h"
#include "testkit/program_run.h"

namespace {

// Runs the statements on a new database and returns its path as a QString. Errors are reported as
// test failures, but the path is returned all the same.
QString writeDatabase(const std::string& path, const char* statements)
{
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, statements, nullptr, nullptr, nullptr), SQLITE_OK) << statements;
    sqlite3_close(database);
    return QString::fromStdString(path);
}

// The tables a GeoPackage needs before its contents are looked at. Each test adds its own row to
// gpkg_contents, since the data type there decides the answer.
const char* const kGeoPackageCore =
    "CREATE TABLE gpkg_spatial_ref_sys(srs_id INTEGER);"
    "CREATE TABLE gpkg_tile_matrix_set(table_name TEXT);"
    "CREATE TABLE gpkg_tile_matrix(table_name TEXT);"
    "CREATE TABLE gpkg_contents(table_name TEXT, data_type TEXT);";

class SqlProbes : public testing::Test {
protected:
    fixtures::TempFolder folder;
};

TEST_F(SqlProbes, TilerOutputsAreRecognised)
{
    const std::string input = fixtures::writeRaster(folder.file("in.tif"), 64, 64, 3);
    for (const char* name : {"out.mbtiles", "out.gpkg"}) {
        // The program takes the output format from the file name, so the same arguments give one
        // file of each kind.
        const auto result = fixtures::runProgram(VELMORA_ENGINE_PATH,
                                                 {"-zoom", "0", "1", "-o", folder.file(name), input});
        ASSERT_EQ(result.status, 0) << result.errors;
    }
    EXPECT_TRUE(SqlUtils::isMBTiles(QString::fromStdString(folder.file("out.mbtiles"))));
    EXPECT_FALSE(SqlUtils::isGeoPackage(QString::fromStdString(folder.file("out.mbtiles"))));
    EXPECT_TRUE(SqlUtils::isGeoPackage(QString::fromStdString(folder.file("out.gpkg"))));
}

TEST_F(SqlProbes, TablesViewsAndContentTypes)
{
    // Here tiles is a view over another table, which must count as well as a real table does.
    const QString tilesView = writeDatabase(folder.file("view.mbtiles"),
        "CREATE TABLE metadata(name TEXT, value TEXT); CREATE TABLE map(z INTEGER);"
        "CREATE VIEW tiles AS SELECT z AS zoom_level FROM map;");
    const QString noMetadata = writeDatabase(folder.file("nometa.mbtiles"), "CREATE TABLE tiles(z INTEGER);");
    // The joined string is a temporary that lives until the end of this full statement, so its
    // c_str() stays valid during the call.
    const QString features = writeDatabase(folder.file("features.gpkg"),
        (std::string(kGeoPackageCore) + "INSERT INTO gpkg_contents VALUES('roads', 'features');").c_str());
    const QString vectorTiles = writeDatabase(folder.file("vt.gpkg"),
        (std::string(kGeoPackageCore) + "INSERT INTO gpkg_contents VALUES('roads', 'vector-tiles');").c_str());
    // The row says tiles, but three of the four core tables are absent, so the file must not pass
    // as a GeoPackage.
    const QString partial = writeDatabase(folder.file("partial.gpkg"),
        "CREATE TABLE gpkg_contents(table_name TEXT, data_type TEXT);"
        "INSERT INTO gpkg_contents VALUES('t', 'tiles');");

    EXPECT_TRUE(SqlUtils::isMBTiles(tilesView));
    EXPECT_FALSE(SqlUtils::isMBTiles(noMetadata));
    EXPECT_FALSE(SqlUtils::isGeoPackage(features));
    EXPECT_TRUE(SqlUtils::isGeoPackage(vectorTiles));
    EXPECT_FALSE(SqlUtils::isGeoPackage(partial));
}

TEST_F(SqlProbes, ProbesOnlyRead)
{
    const QString missing = QString::fromStdString(folder.file("missing.mbtiles"));
    EXPECT_FALSE(SqlUtils::isMBTiles(missing));
    EXPECT_FALSE(SqlUtils::isGeoPackage(missing));
    // SQLite by default creates a database that does not exist when it is opened, so a probe has
    // to open the file in a way that avoids this.
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString text = QString::fromStdString(fixtures::writePointGeoJson(folder.file("p.geojson")));
    const qint64 size = QFileInfo(text).size();
    EXPECT_FALSE(SqlUtils::isMBTiles(text));
    EXPECT_EQ(QFileInfo(text).size(), size);
}

TEST_F(SqlProbes, ProbesRunOnEightThreadsAtOnce)
{
    const QString mbtiles = writeDatabase(folder.file("a.mbtiles"),
        "CREATE TABLE metadata(name TEXT); CREATE TABLE tiles(z INTEGER);");
    const QString gpkg = writeDatabase(folder.file("a.gpkg"),
        (std::string(kGeoPackageCore) + "INSERT INTO gpkg_contents VALUES('t', 'tiles');").c_str());
    // Counts rounds with at least one wrong answer. There are 8 x 25 = 200 rounds, and each asks
    // four questions when all goes well.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Qt allows a database connection to be used only in the thread that created it, so
        // concurrent probes cannot share one.
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                if (!SqlUtils::isMBTiles(mbtiles) || SqlUtils::isMBTiles(gpkg) ||
                    !SqlUtils::isGeoPackage(gpkg) || SqlUtils::isGeoPackage(mbtiles))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A connection of Qt's SQLite driver, as the preview's tile sets and the
// probes open them, refuses a value past the program's limit (lowered here
// so that the file stays small) before reading it.
TEST_F(SqlProbes, QtsConnectionsRefuseAValuePastTheLimit)
{
    constexpr int kLowered = 1024 * 1024;
    const QString path = writeDatabase(folder.file("values.db"),
        "CREATE TABLE t(id INTEGER, value BLOB);"
        "INSERT INTO t VALUES (1, zeroblob(1048576)), (2, zeroblob(1048577));");
    // Lowered only after the file is written, because its second value of 1048577 bytes is itself
    // one byte over the limit. The first, of 1048576 bytes, is exactly at it and must still be
    // read.
    const fixtures::LoweredSqliteValueLimit limit(kLowered);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery values(database);
        ASSERT_TRUE(values.exec(QStringLiteral("SELECT id, value FROM t")));
        ASSERT_TRUE(values.next());
        EXPECT_EQ(values.value(1).toByteArray().size(), kLowered);
        EXPECT_FALSE(values.next());
        // next() also returns false at the normal end of the rows, so only the error text shows
        // that the second row was refused.
        EXPECT_TRUE(values.lastError().text().contains(QStringLiteral("too big"))) << values.lastError().text().toStdString();
    }
    // The database and query objects must be gone before the connection is removed, as Qt
    // otherwise warns that it is still in use. The inner block sees to that.
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
