// The preview of a folder of tiles that the console tiler wrote: what its
// metadata tells, its tile files, and a folder that is no tile set.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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

// The metadata.json read as the console programs read it: within 16 MB,
// zoom levels as the core reads them, and refused naming the file past that.
TEST_F(FolderSources, ReadTheirMetadataWithinTheBoundAndTheirLevelsWithoutWrapping)
{
    const QString path = tiles();
    const QString metadata = path + QStringLiteral("/metadata.json");
    QFile file(metadata);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const struct {
        const char* name;
        QJsonValue maxZoom;
        qsizetype padding;  // blanks after the JSON object
        int expectedMaxZoom;
        const char* refusal;  // after the file's path and ": "; null: opens
    } cases[] = {
        {"14.0 as text", QStringLiteral("14.0"), 0, 14, nullptr},
        {"14.0 as a number", 14.0, 0, 14, nullptr},
        {"a level an int cannot hold", 2147483648.0, 0, 0,
         "Its maxzoom \"2147483648\" lies beyond any zoom level a tile set can have."},
        {"16 MB in all", QStringLiteral("3"), 16 * 1024 * 1024 - 4096, 3, nullptr},
        {"past 16 MB", QStringLiteral("3"), 16 * 1024 * 1024 + 1, 0,
         "The file is larger than 16 MB, the most a tile-set description may hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject edited = written;
        edited.insert(QStringLiteral("maxzoom"), c.maxZoom);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(edited).toJson() + QByteArray(c.padding, ' '));
        file.close();
        FolderSource source(path, 0, nullptr);
        if (!c.refusal) {
            ASSERT_NO_THROW(source.init());
            EXPECT_EQ(source.maxZoom(), c.expectedMaxZoom);
            EXPECT_EQ(source.width(), 256 << c.expectedMaxZoom);
            continue;
        }
        const QString expected = metadata + QStringLiteral(": ") + QString::fromUtf8(c.refusal);
        try {
            source.init();
            ADD_FAILURE() << "opened";
        } catch (const CommonException& error) {
            EXPECT_EQ(error.message(), expected);
        }
        EXPECT_EQ(guitest::takeWarnings(expected), 1);
    }
}

// A tile-server thread reads the tile: a FIFO in a tile's place must not
// hold it for good. It reads as a tile the render left out.
TEST_F(FolderSources, AFifoInATilesPlaceReadsAsAMissingTileAtOnce)
{
    const QString path = tiles();
    FolderSource source(path, 0, nullptr);
    source.init();
    const std::string tile = folder.file("tiles/2/2/1.png");
    ASSERT_EQ(::unlink(tile.c_str()), 0);
    ASSERT_EQ(::mkfifo(tile.c_str(), 0600), 0);

    auto read = std::async(std::launch::async, [&source] { return std::unique_ptr<QByteArray>(source.readTile(2, 2, 1, 1)); });
    if (read.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        // Free the reader that waits for a writer, so that the test ends.
        const int writer = ::open(tile.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        read.wait();
        FAIL() << "the read waited on the FIFO";
    }
    const std::unique_ptr<QByteArray> data = read.get();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->isEmpty());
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
