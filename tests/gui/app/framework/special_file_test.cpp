// Which paths are refused before they are opened: what a link leads to
// counts, and only FIFOs, devices and sockets are refused; beside a tile
// set, its journal and write-ahead log count too.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/framework/special_file.h"
#include "testkit/fixtures.h"

namespace {

TEST(SpecialFiles, OnlyWhatIsNeitherARegularFileNorAFolderIsRefused)
{
    fixtures::TempFolder folder;
    const std::string file = folder.file("tiles.mbtiles");
    std::ofstream(file) << "x";
    const std::string fifo = folder.file("f.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string toFifo = folder.file("link-to-fifo.mbtiles");
    ASSERT_EQ(::symlink(fifo.c_str(), toFifo.c_str()), 0);
    const std::string toFile = folder.file("link-to-file.mbtiles");
    ASSERT_EQ(::symlink(file.c_str(), toFile.c_str()), 0);
    const struct {
        const char* what;
        std::string path;
        bool special;
    } cases[] = {
        {"regular file", file, false},
        {"link to a regular file", toFile, false},
        {"folder", folder.path(), false},
        {"missing path", folder.file("none.mbtiles"), false},
        {"empty path", std::string(), false},
        {"FIFO", fifo, true},
        {"link to a FIFO", toFifo, true},
        {"character device", "/dev/null", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSpecialFile(QString::fromStdString(c.path)), c.special) << c.what;
    EXPECT_EQ(notRegularFileText(QStringLiteral("/a/f.mbtiles")), QStringLiteral("/a/f.mbtiles: Not a regular file."));
}

// SQLite opens "<file>-journal" when it looks for a hot journal, and the
// "-wal"; a FIFO there holds the reader as one in the file's place does.
TEST(SpecialFiles, AFifoBesideATileSetIsNamed)
{
    fixtures::TempFolder folder;
    const auto tileSet = [&](const std::string& name, const char* beside) {
        const std::string path = folder.file(name);
        std::ofstream(path) << "x";
        if (beside) {
            EXPECT_EQ(::mkfifo((path + beside).c_str(), 0600), 0);
        }
        return path;
    };
    const std::string fifo = folder.file("f.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string journaled = tileSet("j.mbtiles", "-journal");
    const std::string logged = tileSet("w.gpkg", "-wal");
    const struct {
        const char* what;
        std::string path;
        std::string refused;  // the file named, none when empty
    } cases[] = {
        {"tile set alone", tileSet("t.mbtiles", nullptr), ""},
        {"folder", folder.path(), ""},
        {"missing path", folder.file("none.mbtiles"), ""},
        {"empty path", std::string(), ""},
        {"FIFO in the tile set's place", fifo, fifo},
        {"FIFO as its journal", journaled, journaled + "-journal"},
        {"FIFO as its write-ahead log", logged, logged + "-wal"},
    };
    for (const auto& c : cases) {
        const QString expected =
            c.refused.empty() ? QString() : QString::fromStdString(c.refused + ": Not a regular file.");
        EXPECT_EQ(waitingTileSetText(QString::fromStdString(c.path)), expected) << c.what;
    }
}

}  // namespace
