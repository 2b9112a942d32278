// The task's output tile set in its input list: a render's result or a tile
// set chosen for upload, previewed through the tile server.

#include <sys/stat.h>

#include <filesystem>

#include <QTest>

#include "sources/inputs/list/input_list_fixture.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_recorder.h"
#include "testkit/program_run.h"
#include "preview/sources/base/viewer_source.h"

namespace {

using guitest::InputListTest;

class OutputTileSet : public InputListTest {
protected:
    std::string tileset(const std::string& name)
    {
        const std::string raster =
            fixtures::writeRaster(folder.file(name + ".tif"), 64, 64, 3, GDT_Byte, 90, {1.0, 1.0, 39.0, 39.0});
        const fixtures::ProgramResult result =
            fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "0", "2", "-o", folder.file(name), raster});
        EXPECT_EQ(result.status, 0) << result.errors;
        return folder.file(name);
    }
    static void execute(const std::string& path, const char* sql)
    {
        EXPECT_EQ(fixtures::executeSql(path, sql), "");
    }
    QString outputPath() const
    {
        Source* output = task->sources()->outputFile();
        return output ? output->fileInfo().absoluteFilePath() : QString();
    }

    fixtures::TempFolder folder;
};

// A tile set that does not open is refused, named escaped, and the output
// before it stays; a good one replaces it.
TEST_F(OutputTileSet, TheOldOutputStaysUntilANewOneIsAccepted)
{
    SourceService* inputs = task->sources();
    const QString first = QString::fromStdString(tileset("first.mbtiles"));
    ASSERT_TRUE(inputs->insertOutputSource(first));
    EXPECT_EQ(outputPath(), first);

    const std::string broken = folder.file("<b>broken.mbtiles");
    std::filesystem::copy_file(tileset("source.mbtiles"), broken);
    execute(broken, "DROP VIEW tiles; DROP TABLE metadata;");
    guitest::MessageRecorder messages(errors);
    EXPECT_FALSE(inputs->insertOutputSource(QString::fromStdString(broken)));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.last().text.contains("&lt;b&gt;broken.mbtiles for preview."))
        << messages.shown.last().text.toStdString();
    EXPECT_FALSE(inputs->insertOutputSource(QString::fromStdString(broken), true));
    ASSERT_GT(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.last().text.contains("&lt;b&gt;broken.mbtiles' could not be loaded."))
        << messages.shown.last().text.toStdString();
    EXPECT_EQ(outputPath(), first);

    const QString second = QString::fromStdString(tileset("second.mbtiles"));
    ASSERT_TRUE(inputs->insertOutputSource(second));
    EXPECT_EQ(outputPath(), second);
    EXPECT_EQ(inputs->rows(), 0);  // the output is no input row
    guitest::takeWarnings(QString());
}

// Opened on the window's thread, a FIFO would wait there for a writer: one
// named for upload is refused, naming it; a render's output in its place is
// passed over without a word.
TEST_F(OutputTileSet, AFifoIsRefusedBeforeItIsOpened)
{
    SourceService* inputs = task->sources();
    const QString first = QString::fromStdString(tileset("first.mbtiles"));
    ASSERT_TRUE(inputs->insertOutputSource(first));
    const std::string fifo = folder.file("f <b>.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    guitest::MessageRecorder messages(errors);
    EXPECT_FALSE(inputs->insertOutputSource(QString::fromStdString(fifo), true));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.last().title, "Error processing file");
    EXPECT_EQ(messages.shown.last().text, QString::fromStdString(fifo + ": Not a regular file.").toHtmlEscaped());
    EXPECT_FALSE(inputs->insertOutputSource(QString::fromStdString(fifo)));
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(outputPath(), first);
}

// GDAL reads a tile set's description whole when it opens it: one past the
// bound the console programs keep is refused first, naming it.
TEST_F(OutputTileSet, ATileSetWhoseDescriptionPassesTheBoundIsRefusedNamingIt)
{
    SourceService* inputs = task->sources();
    const QString first = QString::fromStdString(tileset("first.mbtiles"));
    ASSERT_TRUE(inputs->insertOutputSource(first));
    const std::string large = tileset("large.mbtiles");
    execute(large, "UPDATE metadata SET value = hex(zeroblob(9000000)) WHERE name = 'description'");
    guitest::MessageRecorder messages(errors);
    EXPECT_FALSE(inputs->insertOutputSource(QString::fromStdString(large), true));
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.first().text.toStdString(),
              large + ": Its description holds more than 16 MB, the most a tile-set description may hold.");
    EXPECT_EQ(outputPath(), first);
    guitest::takeWarnings(QString());
}

// The upload page's tile set is opened off the window's thread, where
// SQLite's look at a FIFO journal would wait for good: the answer comes
// later. One whose journal is a FIFO is refused, naming the journal; a good
// one then becomes the output file, with its preview.
TEST_F(OutputTileSet, TheUploadTileSetIsOpenedOffTheWindowsThread)
{
    SourceService* inputs = task->sources();
    const std::string journaled = tileset("j <b>.mbtiles");
    ASSERT_EQ(::mkfifo((journaled + "-journal").c_str(), 0600), 0);
    guitest::MessageRecorder messages(errors);
    inputs->insertUploadSource(QString::fromStdString(journaled));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.isEmpty(); }, 120000));
    EXPECT_EQ(messages.shown.last().title, "Error processing file");
    EXPECT_EQ(messages.shown.last().text,
              QString::fromStdString(journaled + "-journal: Not a regular file.").toHtmlEscaped());
    EXPECT_EQ(outputPath(), QString());

    const QString good = QString::fromStdString(tileset("good.mbtiles"));
    inputs->insertUploadSource(good);
    EXPECT_EQ(outputPath(), QString());  // not opened on the caller's thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outputPath().isEmpty(); }, 120000));
    EXPECT_EQ(outputPath(), good);
    ViewerSource* preview = inputs->outputFile()->viewerSource();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isMBTiles());
    EXPECT_EQ(preview->thread(), inputs->thread());
    EXPECT_EQ(messages.shown.size(), 1);
}

}  // namespace
