// The preview of a folder of tiles that the console tiler wrote: what its
// metadata tells, its tile files, and a folder that is no tile set.

#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include <QFile>

#include "app/framework/common_exception.h"
#include "preview/sources/packages/folder_source.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"
#include "testkit/program_run.h"

namespace {

class FolderSources : public testing::Test {
protected:
    // A folder of PNG tiles, zooms 2 to 4, over a 1..39 degree square.
    QString tiles()
    {
        const std::string raster =
            fixtures::writeRaster(folder.file("a.tif"), 64, 64, 3, GDT_Byte, 90, {1.0, 1.0, 39.0, 39.0});
        const fixtures::ProgramResult result =
            fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "2", "4", "-o", folder.file("tiles"), raster});
        EXPECT_EQ(result.status, 0) << result.errors;
        return QString::fromStdString(folder.file("tiles"));
    }

    fixtures::TempFolder folder;
};

TEST_F(FolderSources, TellTheirZoomsFormatAndAreaAndHandOutTheirTileFiles)
{
    const QString path = tiles();
    ASSERT_TRUE(FolderSource::isTileFolder(path));
    FolderSource source(path, 0, nullptr);
    source.init();
    EXPECT_TRUE(source.isPackage());
    EXPECT_FALSE(source.isMBTiles());
    EXPECT_FALSE(source.isTms());
    EXPECT_EQ(source.minZoom(), 2);
    EXPECT_EQ(source.maxZoom(), 4);
    EXPECT_EQ(source.ext(), QStringLiteral(".png"));
    // West and east in metres of Web Mercator, near 1 and 39 degrees (the
    // rendered bounds follow the warped pixels).
    constexpr double metresPerDegree = 111319.49;
    EXPECT_NEAR(source.extentRect().left(), 1.0 * metresPerDegree, 0.5 * metresPerDegree);
    EXPECT_NEAR(source.extentRect().right(), 39.0 * metresPerDegree, 0.5 * metresPerDegree);

    // Tile 2/2/1 (top row first) covers the square's north-east part.
    std::ifstream file(folder.file("tiles/2/2/1.png"), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stored.empty());
    std::unique_ptr<QByteArray> tile(source.readTile(2, 2, 1, 1));
    EXPECT_EQ(tile->toStdString(), stored);
    std::unique_ptr<QByteArray> missing(source.readTile(4, 0, 0, 2));
    EXPECT_TRUE(missing->isEmpty());
}

TEST_F(FolderSources, AFolderWithoutMetadataIsNoTileSet)
{
    const QString path = tiles();
    ASSERT_TRUE(QFile::remove(path + QStringLiteral("/metadata.json")));
    EXPECT_FALSE(FolderSource::isTileFolder(path));
    EXPECT_FALSE(FolderSource::isTileFolder(QString::fromStdString(folder.file("a.tif"))));
    FolderSource source(path, 0, nullptr);
    EXPECT_THROW(source.init(), CommonException);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Can't read ")), 1);
}

}  // namespace
