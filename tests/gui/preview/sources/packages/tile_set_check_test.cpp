// Whether a finished output can still be previewed: tile sets of the
// console tiler with their tiles, the same emptied of tiles, and paths that
// hold something else or nothing.

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "preview/sources/packages/tile_set_check.h"
#include "testkit/fixtures.h"
#include "testkit/program_run.h"

namespace {

class TileSetChecks : public testing::Test {
protected:
    // The console tiler's output over a 1..39 degree square, zooms 2 to 3.
    std::string rendered(const std::string& name)
    {
        const std::string raster =
            fixtures::writeRaster(folder.file(name + ".tif"), 64, 64, 3, GDT_Byte, 90, {1.0, 1.0, 39.0, 39.0});
        const fixtures::ProgramResult result =
            fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "2", "3", "-o", folder.file(name), raster});
        EXPECT_EQ(result.status, 0) << result.errors;
        return folder.file(name);
    }

    // The tile set with every tile deleted, its description left.
    std::string emptied(const std::string& name)
    {
        const std::string path = rendered(name);
        if (QFileInfo(QString::fromStdString(path)).isDir()) {
            for (const char* level : {"2", "3"}) EXPECT_TRUE(QDir(QString::fromStdString(path + "/" + level)).removeRecursively());
        } else {
            EXPECT_EQ(fixtures::executeSql(path, "DELETE FROM images"), "");
        }
        return path;
    }

    fixtures::TempFolder folder;
};

TEST_F(TileSetChecks, HoldTilesOnlyWhenATileSetStillHasThem)
{
    const std::string text = folder.file("text.mbtiles");
    std::ofstream(text) << "not a tile set\n";
    const std::string noMetadata = rendered("bare");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(noMetadata + "/metadata.json")));
    // The page asks on the window's thread, where an open of a FIFO would
    // wait for a writer: in the output's place, and as a folder's metadata.
    const std::string fifo = folder.file("fifo.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoMetadata = rendered("piped");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(fifoMetadata + "/metadata.json")));
    ASSERT_EQ(::mkfifo((fifoMetadata + "/metadata.json").c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string path;
        bool holds;
    } cases[] = {
        {"folder of tiles", rendered("tiles"), true},
        {"MBTiles", rendered("t.mbtiles"), true},
        {"GeoPackage", rendered("t.gpkg"), true},
        {"folder whose tiles were deleted", emptied("gone"), false},
        {"MBTiles without tiles", emptied("e.mbtiles"), false},
        {"GeoPackage without tiles", emptied("e.gpkg"), false},
        {"folder without its metadata", noMetadata, false},
        {"text file", text, false},
        {"FIFO", fifo, false},
        {"folder whose metadata is a FIFO", fifoMetadata, false},
        {"missing path", folder.file("none.mbtiles"), false},
        {"empty path", std::string(), false},
    };
    for (const auto& check : cases)
        EXPECT_EQ(holdsPreviewTiles(QString::fromStdString(check.path)), check.holds) << check.what;
}

}  // namespace
