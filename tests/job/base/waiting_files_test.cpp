// Which special files are taken as ones a library would open with a named
// file: the named one, those beside it that share its stem, and any in a
// folder named whole.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "job/base/waiting_files.h"
#include "testkit/fixtures.h"

namespace {

void makeFile(const std::string& path) { std::ofstream(path) << "x"; }

// A failed ASSERT leaves just this helper, not the calling test, which carries on with the failure
// recorded.
void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

TEST(WaitingFiles, SpecialFilesThatShareTheStemOrTheFolderAreNamed)
{
    fixtures::TempFolder root;
    // One folder layout and the answer expected for it; files and FIFOs are kept apart because
    // they are created by different calls.
    struct Case {
        const char* what;
        const char* named;              // the path asked about, in the case's folder
        std::vector<const char*> files; // regular files made first
        std::vector<const char*> fifos; // then FIFOs
        const char* waiting;            // the file named back; "" for none
    };
    // The stem is the name without its last suffix. For "a.b.tif" it is "a.b", so "a.b.tif.msk"
    // belongs to it and "a.ovr" does not. A shared beginning is not enough either: beside "x.tif",
    // "x_RPC.TXT" counts but "xy.aux.xml" and "x-1.ovr" do not.
    const Case cases[] = {
        {"regular file alone", "x.tif", {"x.tif"}, {}, ""},
        {"the named FIFO", "x.tif", {}, {"x.tif"}, "x.tif"},
        {"FIFO .aux.xml", "x.tif", {"x.tif"}, {"x.tif.aux.xml"}, "x.tif.aux.xml"},
        {"FIFO of the stem, another suffix", "x.tif", {"x.tif"}, {"x.ovr"}, "x.ovr"},
        {"FIFO in capitals", "x.tif", {"x.tif"}, {"X.OVR"}, "X.OVR"},
        {"FIFO _rpc.txt", "x.tif", {"x.tif"}, {"x_RPC.TXT"}, "x_RPC.TXT"},
        {"Shapefile's FIFO .dbf", "roads.shp", {"roads.shp", "roads.shx"}, {"roads.dbf"}, "roads.dbf"},
        {"dotted stem", "a.b.tif", {"a.b.tif"}, {"a.b.tif.msk"}, "a.b.tif.msk"},
        {"FIFO of a longer stem", "x.tif", {"x.tif"}, {"xy.aux.xml", "x-1.ovr"}, ""},
        {"FIFO of a shorter stem", "a.b.tif", {"a.b.tif"}, {"a.ovr"}, ""},
        {"regular side files", "x.tif", {"x.tif", "x.tif.aux.xml", "x.ovr"}, {}, ""},
        {"missing path", "none.tif", {}, {"none2.tif"}, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered folder, so a FIFO left by one case cannot be found by
        // another.
        const std::string folder = root.file(std::to_string(index++));
        std::filesystem::create_directory(folder);
        for (const char* name : c.files) makeFile(folder + "/" + name);
        for (const char* name : c.fifos) makeFifo(folder + "/" + name);
        // When nothing is expected the result must be an empty string, not the bare folder path.
        const std::string expected = *c.waiting ? folder + "/" + c.waiting : std::string();
        EXPECT_EQ(waitingFileOf(folder + "/" + c.named), expected) << c.what;
    }
}

TEST(WaitingFiles, LinksAreFollowedAndFoldersAreLookedIntoWhole)
{
    fixtures::TempFolder root;
    // The FIFO lies outside the folder that is searched, so it can be found there only by
    // following the link to it.
    const std::string fifo = root.file("elsewhere.fifo");
    makeFifo(fifo);
    const std::string linked = root.file("linked");
    std::filesystem::create_directory(linked);
    makeFile(linked + "/x.tif");
    ASSERT_EQ(::symlink(fifo.c_str(), (linked + "/x.msk").c_str()), 0);
    // A character device counts as a special file just as a FIFO does.
    ASSERT_EQ(::symlink("/dev/null", (linked + "/y.tif").c_str()), 0);
    ASSERT_EQ(::symlink((linked + "/missing").c_str(), (linked + "/z.tif").c_str()), 0);
    makeFile(linked + "/z.tif.ovr");

    const std::string shapes = root.file("shapes");
    std::filesystem::create_directory(shapes);
    makeFile(shapes + "/a.shp");
    std::filesystem::create_directory(shapes + "/sub");
    makeFifo(shapes + "/b.dbf");

    // The answer is the path of the link, not of the FIFO it points to.
    EXPECT_EQ(waitingFileOf(linked + "/x.tif"), linked + "/x.msk");
    EXPECT_EQ(waitingFileOf(linked + "/y.tif"), linked + "/y.tif");
    EXPECT_EQ(waitingFileOf(linked + "/z.tif"), "") << "a dangling link names nothing";
    // For a folder no stem is compared: b.dbf is named although it shares none with a.shp.
    EXPECT_EQ(waitingFileOf(shapes), shapes + "/b.dbf");
    EXPECT_EQ(waitingFileOf("/dev/zero"), "/dev/zero");
    EXPECT_EQ(waitingFileOf(""), "");

    ErrorInfo error;
    EXPECT_EQ(refuseWaitingFiles(linked + "/x.tif", &error), -1);
    EXPECT_STREQ(errorMessage(&error), (linked + "/x.msk: Not a regular file.").c_str());
    ErrorInfo none;
    // In the same folder, naming a.shp restricts the search to its stem, so the FIFO b.dbf does
    // not cause a refusal.
    EXPECT_EQ(refuseWaitingFiles(shapes + "/a.shp", &none), 0);
    EXPECT_FALSE(hasError(&none));
}

TEST(WaitingFiles, ANameWithoutAFolderIsLookedForInTheCurrentOneAndNamedAsGiven)
{
    fixtures::TempFolder root;
    makeFile(root.file("x.tif"));
    makeFifo(root.file("x.tif.aux.xml"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    const std::string waiting = waitingFileOf("x.tif");
    // The current folder is shared by the whole process, so it is put back before the result is
    // checked.
    std::filesystem::current_path(previous);
    EXPECT_EQ(waiting, "x.tif.aux.xml");
}

}  // namespace
