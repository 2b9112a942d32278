/*
 * Checks the life of temporary folders that carry a mark and belong to a living OwnedFolder
 * object. create() makes one, remove() deletes it, and a folder whose object ended without
 * remove() stays on disk as abandoned. The tests produce such leftovers by letting the object go
 * out of scope, then ask removeAbandonedFolders() and holdsOnlyAbandonedFolders() to tell them
 * from everything else.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "render/platform/owned_folder.h"
#include "testkit/fixtures.h"

namespace fs = std::filesystem;

namespace {

// Some tests below spell this prefix out in file names, so a change here must be made there too.
constexpr const char* kPrefix = "tmp_velmora_";

TEST(OwnedFolder, IsCreatedMarkedAndRemoved)
{
    fixtures::TempFolder base;
    auto folder = OwnedFolder::create(base.path(), kPrefix);
    ASSERT_NE(folder, nullptr);
    const fs::path path = folder->path();
    EXPECT_EQ(path.parent_path(), fs::path(base.path()));
    EXPECT_TRUE(path.filename().string().starts_with(kPrefix));
    // Six characters follow the prefix: 12 + 6 = 18 here.
    EXPECT_EQ(path.filename().string().size(), std::string(kPrefix).size() + 6);
    EXPECT_TRUE(fs::exists(path / kOwnedFolderMark));
    folder->remove();
    EXPECT_FALSE(fs::exists(path));
}

TEST(OwnedFolder, CreationInAFolderThatCannotHoldOneFailsWithTheReason)
{
    fixtures::TempFolder base;
    std::ofstream(base.file("plain")) << "a file, not a folder";
    // Cleared first, so that the ENOTDIR below can only come from create().
    errno = 0;
    EXPECT_EQ(OwnedFolder::create(base.file("plain"), kPrefix), nullptr);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(OwnedFolder::create("/proc", kPrefix), nullptr);
    EXPECT_NE(errno, 0);
}

TEST(OwnedFolder, OnlyMarkedFoldersOfOwnersGoneAreRemoved)
{
    fixtures::TempFolder base;
    // Must stay in scope until the checks are done: the living object is what keeps its folder
    // from being removed.
    auto living = OwnedFolder::create(base.path(), kPrefix);
    ASSERT_NE(living, nullptr);
    std::string abandoned;
    {
        auto gone = OwnedFolder::create(base.path(), kPrefix);  // its owner ends, the folder stays
        ASSERT_NE(gone, nullptr);
        abandoned = gone->path();
        std::ofstream(abandoned + "/base_3_0_0") << "spill";
    }
    std::string otherName;
    {
        auto other = OwnedFolder::create(base.path(), "other_");
        otherName = other->path();
    }
    fs::create_directory(base.file("tmp_velmora_unmarked"));
    std::ofstream(base.file("tmp_velmora_file")) << "not a folder";
    // The link has the right prefix and leads to a marked folder, so following it would make it
    // look abandoned too. Its target is deleted below, and fs::exists() follows links, which is
    // why the link is checked with is_symlink().
    fs::create_directory_symlink(abandoned, base.file("tmp_velmora_link"));

    EXPECT_EQ(removeAbandonedFolders(base.path(), kPrefix), 1);

    struct Case {
        std::string path;
        bool stays;
    };
    const Case cases[] = {
        {living->path(), true},                     // its owner lives
        {abandoned, false},                         // its owner is gone
        {otherName, true},                          // another prefix
        {base.file("tmp_velmora_unmarked"), true},  // no mark: being created, or not ours to judge
        {base.file("tmp_velmora_file"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
    EXPECT_TRUE(fs::is_symlink(base.file("tmp_velmora_link")));  // not followed
}

// A folder counts as holding nothing when all it holds is marked folders of
// owners that are gone; anything else in it, a living owner's folder or an
// unmarked one included, is something.
TEST(OwnedFolder, AFolderHoldingOnlyFoldersOfOwnersGoneHoldsNothing)
{
    fixtures::TempFolder base;
    // create_directory() does not fail on a folder that already exists, so a second call with the
    // same path adds a second abandoned folder, as "twice" needs.
    const auto goneFolderIn = [](const std::string& at) {
        fs::create_directory(at);
        const auto gone = OwnedFolder::create(at, kPrefix);  // its owner ends, the folder stays
        if (gone) std::ofstream(gone->path() + "/base_3_0_0") << "spill";
    };
    fs::create_directory(base.file("empty"));
    goneFolderIn(base.file("gone"));
    goneFolderIn(base.file("twice"));
    goneFolderIn(base.file("twice"));
    goneFolderIn(base.file("living"));
    const auto living = OwnedFolder::create(base.file("living"), kPrefix);
    ASSERT_NE(living, nullptr);
    goneFolderIn(base.file("unmarked"));
    fs::create_directory(base.file("unmarked/tmp_velmora_unmarked"));
    goneFolderIn(base.file("file"));
    std::ofstream(base.file("file/tile.png")) << "a tile";
    goneFolderIn(base.file("other"));
    fs::create_directory(base.file("other/other_abcdef"));
    // Each case expected to be false also holds an abandoned folder, so the one extra item decides
    // the answer. A folder that does not exist counts as holding nothing.
    const struct {
        const char* name;
        bool nothing;
    } cases[] = {
        {"empty", true},     {"gone", true},      {"twice", true}, {"living", false},
        {"unmarked", false}, {"file", false},     {"other", false}, {"not there", true},
    };
    for (const auto& c : cases) EXPECT_EQ(holdsOnlyAbandonedFolders(base.file(c.name), kPrefix), c.nothing) << c.name;
    EXPECT_EQ(removeAbandonedFolders(base.file("gone"), kPrefix), 1);  // the look removed nothing
}

}  // namespace
