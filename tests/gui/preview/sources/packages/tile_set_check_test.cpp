// Whether a finished output can still be previewed: tile sets of the
// console tiler with their tiles, the same emptied of tiles, and paths that
// hold something else or nothing; and how the task list answers it.

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "preview/sources/packages/tile_set_check.h"
#include "tasks/tasks_service.h"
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
    // An open of a FIFO would wait for a writer: in the output's place, and
    // as a folder's metadata.
    const std::string fifo = folder.file("fifo.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoMetadata = rendered("piped");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(fifoMetadata + "/metadata.json")));
    ASSERT_EQ(::mkfifo((fifoMetadata + "/metadata.json").c_str(), 0600), 0);
    // SQLite opens the journal beside a tile set to look for a hot one.
    const std::string journaled = rendered("j.mbtiles");
    ASSERT_EQ(::mkfifo((journaled + "-journal").c_str(), 0600), 0);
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
        {"MBTiles whose journal is a FIFO", journaled, false},
        {"missing path", folder.file("none.mbtiles"), false},
        {"empty path", std::string(), false},
    };
    for (const auto& check : cases)
        EXPECT_EQ(holdsPreviewTiles(QString::fromStdString(check.path)), check.holds) << check.what;
}

// "View result" asks the task list, which looks at the output off the
// window's thread and answers by signal, naming the file beside the output
// that would hold a reader for good.
TEST_F(TileSetChecks, TheTaskListAnswersBySignalNamingTheFileThatWouldWait)
{
    const std::string journaled = rendered("j.mbtiles");
    ASSERT_EQ(::mkfifo((journaled + "-journal").c_str(), 0600), 0);
    const std::string fifo = folder.file("f.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string path;
        bool missing;
        bool holdsTiles;
        std::string refused;  // the file the refusal names, none when empty
    } cases[] = {
        {"tile set", rendered("t.mbtiles"), false, true, ""},
        {"missing output", folder.file("gone.mbtiles"), true, false, ""},
        {"FIFO in the output's place", fifo, false, false, ""},
        {"FIFO as the output's journal", journaled, false, false, journaled + "-journal"},
    };
    TasksService tasks;
    QSignalSpy answers(&tasks, &TasksService::outputChecked);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        const int ticket = tasks.checkOutput(QString::fromStdString(c.path));
        EXPECT_TRUE(answers.isEmpty());  // not answered on the caller's thread
        ASSERT_TRUE(answers.wait(120000));
        const QList<QVariant> answer = answers.takeFirst();
        EXPECT_EQ(answer.at(0).toInt(), ticket);
        EXPECT_EQ(answer.at(1).toBool(), c.missing);
        EXPECT_EQ(answer.at(2).toBool(), c.holdsTiles);
        EXPECT_EQ(answer.at(3).toString(),
                  c.refused.empty() ? QString() : QString::fromStdString(c.refused + ": Not a regular file."));
    }
}

}  // namespace
