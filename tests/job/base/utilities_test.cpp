/*
 * Checks the helpers for suffixes, byte sizes, paths, folder and file tests, temporary folders and
 * writing bytes to disk. Tests that create files use the UtilitiesFolder fixture, which makes a
 * new folder, offers path() and writeFile() to work inside it, and deletes it at the end. Tests
 * that depend on TEMP or TMPDIR change them through ScopedEnvironment, because environment
 * variables belong to the whole process and would otherwise leak into later tests. Failures are
 * checked by return code together with errno or the contents of an ErrorInfo.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "job/base/utilities.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder of its own for each test, removed afterwards.
class UtilitiesFolder : public testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("VELMORA_TEST_TMP");
        const fs::path parent = base ? fs::path(base) : fs::temp_directory_path();
        // mkdtemp creates just the last component of its path, so the parent has to exist first.
        fs::create_directories(parent);
        // mkdtemp overwrites the six X characters in place, so it needs a writable string;
        // afterwards the same string holds the real folder name.
        std::string pattern = (parent / "utilities-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // when this returns. A subfolder in the name must already exist.
    void writeFile(const std::string& name, const std::string& content = "x") const
    {
        std::ofstream(path(name)) << content;
    }

    fs::path folder;
};

// Sets or unsets environment variables for one scope and restores them.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before the change, since setenv may invalidate the pointer from
        // getenv. An empty optional records "was unset", which differs from "was set to an empty
        // string".
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restoring runs backwards so that, if one name was set twice, the entry saved first,
        // holding the value from before the scope, is applied last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Utilities, EndsWithIsByteWiseAndCaseSensitive)
{
    // A suffix longer than the text must give false, as with "gpkg" and ".gpkg", while the empty
    // suffix matches any text, the empty one included.
    const struct {
        const char* text;
        const char* suffix;
        bool expected;
    } cases[] = {{"tiles.gpkg", "gpkg", true}, {"gpkg", ".gpkg", false},     {"a.MBTILES", ".mbtiles", false},
                 {"a.mbtiles", ".mbtiles", true}, {"gpkg", "gpkg", true}, {"", "", true},
                 {"x", "", true},                {"", "x", false}};
    for (const auto& c : cases) EXPECT_EQ(endsWith(c.text, c.suffix), c.expected) << c.text << " / " << c.suffix;
}

TEST(Utilities, FormatByteSizeTable)
{
    // A unit is left only when 1024 of it is exceeded: 1024 stays "1024 B", but 1025 / 1024 =
    // 1.00098 gives "1.001 KiB". Whole bytes are cut, not rounded (1023.9 gives 1023), and
    // negative values and NaN count as zero. EiB is the last step, so 2^71 / 2^60 prints as 2048
    // EiB.
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {0.5, "0 B"},
        {-3, "0 B"},
        {NAN, "0 B"},
        {1, "1 B"},
        {1023.9, "1023 B"},
        {1024, "1024 B"},
        {1025, "1.001 KiB"},
        {1536, "1.5 KiB"},
        {1048576, "1024 KiB"},
        {1048577, "1 MiB"},
        {3221225472.0, "3 GiB"},
        {std::ldexp(1.5, 40), "1.5 TiB"},
        {std::ldexp(1.0, 60), "1024 PiB"},
        // Beyond 1024 PiB the value needs a seventh unit letter.
        {std::ldexp(2.0, 60), "2 EiB"},
        {std::ldexp(1.0, 71), "2048 EiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(Utilities, NearlyEqualAndLog4)
{
    EXPECT_TRUE(nearlyEqual(1.0, 1.0 + 5e-8));
    EXPECT_TRUE(nearlyEqual(-2.0, -2.0 - 1e-7));  // single-precision 1e-7 is slightly above 1e-7
    EXPECT_FALSE(nearlyEqual(1.0, 1.0 + 2e-7));
    EXPECT_DOUBLE_EQ(log4(16), 2.0);
    EXPECT_DOUBLE_EQ(log4(1), 0.0);
    EXPECT_NEAR(log4(2), 0.5, 1e-15);
}

TEST_F(UtilitiesFolder, IsDirectoryEmpty)
{
    // A missing folder also counts as empty, so a true result does not show that the folder
    // exists.
    EXPECT_TRUE(isDirectoryEmpty(path("missing")));
    EXPECT_TRUE(isDirectoryEmpty(folder.string()));
    fs::create_directory(path("sub"));
    EXPECT_FALSE(isDirectoryEmpty(folder.string()));
    EXPECT_TRUE(isDirectoryEmpty(path("sub")));
    writeFile("sub/.hidden");
    EXPECT_FALSE(isDirectoryEmpty(path("sub")));
}

TEST_F(UtilitiesFolder, MakeDirectoryAcceptsAnExistingFolderOnly)
{
    EXPECT_EQ(makeDirectory(path("new")), 0);
    EXPECT_TRUE(fs::is_directory(path("new")));
    EXPECT_EQ(makeDirectory(path("new")), 0);

    writeFile("plain");
    // A successful call need not reset errno, so it is cleared first; otherwise a value left from
    // earlier could satisfy the check.
    errno = 0;
    EXPECT_EQ(makeDirectory(path("plain")), -1);
    EXPECT_EQ(errno, EEXIST);

    errno = 0;
    // Just the last component is created; a missing parent is an error.
    EXPECT_EQ(makeDirectory(path("no/parent")), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(UtilitiesFolder, FileExistsForReadableFilesNotFolders)
{
    writeFile("a.txt");
    fs::create_directory(path("sub"));
    EXPECT_TRUE(fileExists("a.txt", folder.string()));
    EXPECT_TRUE(fileExists(path("a.txt")));
    EXPECT_TRUE(fileExists("a.txt", folder.string() + "/"));
    EXPECT_FALSE(fileExists("b.txt", folder.string()));
    EXPECT_FALSE(fileExists("sub", folder.string()));
    EXPECT_FALSE(fileExists(folder.string()));
}

TEST(Utilities, JoinPathFormatsTheNameWithoutLengthLimit)
{
    EXPECT_EQ(joinPath("out", "%d/%d.%s", 3, 5, "png"), "out/3/5.png");
    EXPECT_EQ(joinPath("/tmp/", "%s", "x"), "/tmp/x");
    // A name of 300 characters would be cut by a fixed 256-byte formatting buffer.
    const std::string longName(300, 'n');
    EXPECT_EQ(joinPath("a", "%s", longName.c_str()), "a/" + longName);
}

TEST(Utilities, ExecutablePathIsThisProgram)
{
    const std::string path = executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // equivalent() compares the files themselves, not the spelling of their paths.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

TEST(Utilities, TemporaryFolderFallsBackFromTempToTmpdirToTmp)
{
    // An empty variable is treated like an unset one, so the search moves on to the next. A
    // trailing slash is dropped, except where the path is just "/".
    const struct {
        const char* temp;
        const char* tmpdir;
        const char* expected;
    } cases[] = {
        {"/work/temp/", "/other", "/work/temp"},
        {"/work/temp", nullptr, "/work/temp"},
        {nullptr, "/var/tmp/", "/var/tmp"},
        {"", "/var/tmp", "/var/tmp"},
        {nullptr, nullptr, "/tmp"},
        {"", "", "/tmp"},
        {"/", nullptr, "/"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case's variables are restored before the next case
        // saves and changes them.
        ScopedEnvironment environment;
        environment.set("TEMP", c.temp);
        environment.set("TMPDIR", c.tmpdir);
        EXPECT_EQ(temporaryFolderFromEnvironment(), c.expected)
            << (c.temp ? c.temp : "(unset)") << " " << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(Utilities, ChooseWorkingTempDirectory)
{
    EXPECT_EQ(chooseWorkingTempDirectory(nullptr), -1);
    ScopedEnvironment environment;
    environment.set("TEMP", "/some/temp/");
    std::string folder;
    ASSERT_EQ(chooseWorkingTempDirectory(&folder), 0);
    // In a container the current folder is chosen even though TEMP is set, so the expected value
    // depends on where the test runs.
    if (runsInContainer())
        EXPECT_EQ(folder, fs::current_path().string());
    else
        EXPECT_EQ(folder, "/some/temp");
}

TEST_F(UtilitiesFolder, WriteBytesToFileWritesEveryByte)
{
    // The zero, newline and carriage return would expose a write that stops at a null byte or
    // translates line ends.
    const std::vector<uint8_t> bytes{0, 1, 2, 255, '\n', 13};
    ErrorInfo error;
    ASSERT_EQ(writeBytesToFile(bytes, path("out.bin"), &error), 0);
    EXPECT_FALSE(hasError(&error));
    std::ifstream file(path("out.bin"), std::ios::binary);
    const std::vector<uint8_t> read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, bytes);
    // A null pointer is accepted with length zero and still creates the file.
    ASSERT_EQ(writeBytesToFile(nullptr, 0, path("empty.bin"), &error), 0);
    EXPECT_EQ(fs::file_size(path("empty.bin")), 0u);
}

TEST_F(UtilitiesFolder, WriteBytesToFileReportsEachFailure)
{
    const std::string unreachable = path("missing/out.bin");
    ErrorInfo error;
    EXPECT_EQ(writeBytesToFile({1, 2, 3}, unreachable, &error), -1);
    EXPECT_EQ(error.domain, 1);
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(std::string(errorMessage(&error)), unreachable + ": Error accessing file. " + std::strerror(ENOENT));

    // On Linux, writes to /dev/full fail with ENOSPC, which provokes write and close errors
    // without filling a disk. The skip comes after the open failure has been checked, so that part
    // runs everywhere.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A large write reaches the device at once and comes up short ...
    const std::vector<uint8_t> large(1 << 20, 7);
    clearError(&error);
    EXPECT_EQ(writeBytesToFile(large, "/dev/full", &error), -1);
    EXPECT_EQ(error.code, 8);
    EXPECT_EQ(std::string(errorMessage(&error)), "/dev/full: Error writing to file. " + std::string(std::strerror(ENOSPC)));
    // ... a small one stays buffered until the file is closed.
    clearError(&error);
    EXPECT_EQ(writeBytesToFile({1, 2, 3}, "/dev/full", &error), -1);
    EXPECT_EQ(error.code, 9);
    EXPECT_EQ(std::string(errorMessage(&error)), "/dev/full: Error closing file. " + std::string(std::strerror(ENOSPC)));
}

}  // namespace
