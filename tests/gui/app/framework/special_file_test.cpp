// Which paths are refused before they are opened: what a link leads to
// counts, and only FIFOs, devices and sockets are refused.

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

}  // namespace
