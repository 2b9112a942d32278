/*
 * Checks the platform layer against the running Linux system and against prepared text: UTF-8 file
 * calls, system facts, the table of disk volumes and the set-up of GDAL and PROJ data folders.
 * Where a result depends on the machine, the expected value comes from uname(), stat() or
 * /etc/os-release, or only its form is checked. The file and GDAL tests work in a folder of their
 * own; the GDAL ones also change settings of the whole process, which their fixture saves and
 * restores.
 */
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "job/base/utilities.h"
#include "render/describe/disk_volumes_report.h"
#include "render/platform/platform.h"

namespace fs = std::filesystem;

namespace {

class PlatformFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment variable moves the test folders elsewhere; without it they go to the
        // system's temporary folder.
        const char* base = std::getenv("VELMORA_TEST_TMP");
        const fs::path parent = base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(parent);
        // mkdtemp() overwrites the six X in place, so the pattern has to be a writable string and
        // afterwards holds the real path.
        std::string pattern = (parent / "platform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return folder.string() + "/" + name; }

    fs::path folder;
};

TEST_F(PlatformFolder, NonAsciiPathIsCreatedOpenedAndMeasured)
{
    const std::string sub = path("Kartenkacheln \xC3\xBC\xC3\xA9 \xE5\x9C\xB0\xE5\x9B\xBE");  // "üé 地图"
    // The mask is fixed so that the mode checked below does not depend on the caller's: 0700 with
    // 022 masked out stays 0700. It belongs to the whole process, so it is put back at once.
    const mode_t oldMask = ::umask(022);
    EXPECT_EQ(makeDirectoryUtf8(sub, 0700), 0);
    ::umask(oldMask);
    struct stat attributes {};
    ASSERT_EQ(::stat(sub.c_str(), &attributes), 0);
    EXPECT_TRUE(S_ISDIR(attributes.st_mode));
    EXPECT_EQ(attributes.st_mode & 0777, 0700u);

    errno = 0;
    EXPECT_EQ(makeDirectoryUtf8(sub), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(createDirectoryUtf8(sub), "");
    EXPECT_EQ(createDirectoryUtf8(sub + "/\xC3\xB1"), sub + "/\xC3\xB1");

    const std::string file = sub + "/d\xC3\xA5ta.bin";
    FILE* stream = openFileUtf8(file, "wb");
    ASSERT_NE(stream, nullptr);
    const std::vector<char> bytes(1234, 'a');
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    // Closing writes out the buffered bytes; before that the size on disk could be less than 1234.
    std::fclose(stream);
    EXPECT_EQ(fileSizeUtf8(file), 1234u);
    EXPECT_TRUE(fs::exists(fs::u8path(file)));
    // A missing file measures 0, so this size alone does not tell it from an empty one.
    EXPECT_EQ(fileSizeUtf8(sub + "/missing"), 0u);
    EXPECT_EQ(openFileUtf8(sub + "/missing", "rb"), nullptr);
}

TEST(Platform, SystemFacts)
{
    EXPECT_GT(physicalMemorySize(), 0u);
    const int answer = cpuCount();
    EXPECT_GE(answer, 1);
    EXPECT_EQ(processorCount(), std::max(answer, 1));
}

TEST(Platform, OperatingSystemNameCarriesDistributionKernelAndBits)
{
    struct utsname system {};
    ASSERT_EQ(::uname(&system), 0);
    const std::string name = operatingSystemName();
    EXPECT_NE(name.find(std::string("(kernel ") + system.release + ")"), std::string::npos) << name;
    std::ifstream osRelease("/etc/os-release");
    const std::string distribution = osRelease ? prettyNameFromOsRelease(osRelease) : std::string();
    // rfind() with position 0 finds only a match at the very start, so this is a prefix test. The
    // name starts with the distribution, or with the kernel's system name if there is none.
    EXPECT_EQ(name.rfind(distribution.empty() ? std::string(system.sysname) : distribution, 0), 0u) << name;
    if (std::string(system.machine) == "x86_64" || std::string(system.machine) == "aarch64") {
        EXPECT_TRUE(name.ends_with(") 64-bit")) << name;
    }
}

TEST(Platform, PrettyNameFromOsRelease)
{
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Alpine Linux v3.19'\n", "Alpine Linux v3.19"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ o\"\n", "Say \"hi\" \\ o"},
        {"NAME=Nothing\nMY_PRETTY_NAME=\"No\"\n", ""},
    };
    for (const auto& c : cases) {
        std::istringstream text(c.text);
        EXPECT_EQ(prettyNameFromOsRelease(text), c.name) << c.text;
    }
}

TEST_F(PlatformFolder, DiskTableListsDiskFileSystemsOnce)
{
    // Of these six mounts, proc, tmpfs and cgroup2 are left out as not being disks. The mount
    // table writes a space as octal \040, which the report must turn back into a space.
    std::istringstream mounts("/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                              "/dev/sda1 " + folder.string() + " ext4 rw 0 0\n"
                              "none /no\\040such\\040place ext4 rw 0 0\n");
    const std::string report = diskVolumesReportFrom(mounts);
    std::vector<std::string> lines;
    std::istringstream reportLines(report);
    for (std::string line; std::getline(reportLines, line);) lines.push_back(line);

    // The test folder is listed only when it lives on another device than the root.
    struct stat root {}, test {};
    ASSERT_EQ(::stat("/", &root), 0);
    ASSERT_EQ(::stat(folder.c_str(), &test), 0);
    ASSERT_EQ(lines.size(), root.st_dev == test.st_dev ? 2u : 3u) << report;
    EXPECT_EQ(lines[0].rfind("  /          (/dev/sda1, ext4): \t ", 0), 0u) << lines[0];
    // The sizes differ from machine to machine, so only their form is matched.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(  /          \(/dev/sda1, ext4\): \t +\S+ \S+ \| +\S+ \S+ free)")))
        << lines[0];
    // A mount point that cannot be asked is listed with zero sizes and an unknown device.
    EXPECT_EQ(lines.back(), formatText("  %-10s (%s, %s): \t %11s | %11s free", "/no such place", "unknown", "ext4",
                                   "0 B", "0 B"));
}

TEST(Platform, DiskTableOfThisSystem)
{
    const std::string report = diskVolumesReport();
    ASSERT_FALSE(report.empty());
    EXPECT_TRUE(report.ends_with(" free\n"));
    EXPECT_EQ(report.find("  /proc "), std::string::npos);
    EXPECT_EQ(report.find(" (proc, proc)"), std::string::npos);
}

// Saves the GDAL options and PROJ search path a set-up may change and puts
// them back.
class GdalDataFolder : public PlatformFolder {
protected:
    void SetUp() override
    {
        PlatformFolder::SetUp();
        // Each value is copied before it is cleared, as GDAL owns the returned text. Clearing lets
        // a test see only what the set-up wrote. GDAL falls back to the environment for options,
        // so GDAL_SKIP is removed there as well.
        for (const char* key : keys) {
            const char* value = CPLGetConfigOption(key, nullptr);
            savedOptions.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            CPLSetConfigOption(key, nullptr);
        }
        const char* environment = std::getenv("GDAL_SKIP");
        savedSkip = environment ? std::optional<std::string>(environment) : std::nullopt;
        ::unsetenv("GDAL_SKIP");
        // The returned list belongs to the caller; TearDown() frees it after handing the paths
        // back to PROJ.
        savedProjPaths = OSRGetPROJSearchPaths();
    }
    void TearDown() override
    {
        // savedOptions runs parallel to keys, so entry i restores key i; an option that was unset
        // becomes unset again.
        for (size_t i = 0; i < keys.size(); ++i)
            CPLSetConfigOption(keys[i], savedOptions[i] ? savedOptions[i]->c_str() : nullptr);
        if (savedSkip)
            ::setenv("GDAL_SKIP", savedSkip->c_str(), 1);
        else
            ::unsetenv("GDAL_SKIP");
        OSRSetPROJSearchPaths(savedProjPaths);
        CSLDestroy(savedProjPaths);
        PlatformFolder::TearDown();
    }

    void addFile(const std::string& name) const
    {
        fs::create_directories(fs::path(path(name)).parent_path());
        // One byte is enough: the set-up tests pass with marker files that have no real content.
        std::ofstream(path(name)) << "x";
    }
    // Keeps an unset option apart from one set to an empty text.
    static std::optional<std::string> option(const char* key)
    {
        const char* value = CPLGetConfigOption(key, nullptr);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    const std::vector<const char*> keys{"GDAL_DATA", "GDAL_DRIVER_PATH", "GDAL_SKIP", "PROJ_LIB"};
    std::vector<std::optional<std::string>> savedOptions;
    std::optional<std::string> savedSkip;
    char** savedProjPaths = nullptr;
};

TEST_F(GdalDataFolder, FoldersWithoutTheirMarkerFilesSetNothing)
{
    fs::create_directory(path("gdal-data"));
    // Both folders exist, but one is empty and the other holds a plugin of an unknown name, so
    // neither is taken; the result is still 0.
    addFile("gdal-plugins/gdal_other.so");
    EXPECT_EQ(setupGdalDataFrom(folder.string()), 0);
    for (const char* key : keys) EXPECT_FALSE(option(key)) << key;
    EXPECT_EQ(std::getenv("GDAL_SKIP"), nullptr);
}

TEST_F(GdalDataFolder, MarkedFoldersPointGdalAndProjThere)
{
    addFile("gdal-data/gdalvrt.xsd");
    addFile("gdal-plugins/gdal_ECW_JP2ECW.so");
    addFile("proj-data/proj.db");
    EXPECT_EQ(setupGdalDataFrom(folder.string()), 0);
    EXPECT_EQ(option("GDAL_DATA"), path("gdal-data"));
    EXPECT_EQ(option("GDAL_DRIVER_PATH"), path("gdal-plugins"));
    EXPECT_EQ(option("GDAL_SKIP"), "JP2MrSID JP2ECW");
    ASSERT_NE(std::getenv("GDAL_SKIP"), nullptr);
    EXPECT_STREQ(std::getenv("GDAL_SKIP"), "JP2MrSID JP2ECW");  // no quotes: GDAL would read them as names
    EXPECT_EQ(option("PROJ_LIB"), path("proj-data"));
    // PROJ's own search list is asked besides the option, and the new folder must come first in
    // it. The list is a copy that has to be freed.
    char** projPaths = OSRGetPROJSearchPaths();
    ASSERT_NE(projPaths, nullptr);
    EXPECT_EQ(std::string(projPaths[0]), path("proj-data"));
    CSLDestroy(projPaths);
}

TEST_F(GdalDataFolder, EpsgWktAlsoMarksTheDataFolder)
{
    addFile("gdal-data/epsg.wkt");
    addFile("gdal-plugins/gdal_MrSID.so");
    EXPECT_EQ(setupGdalDataFrom(folder.string()), 0);
    EXPECT_EQ(option("GDAL_DATA"), path("gdal-data"));
    EXPECT_EQ(option("GDAL_DRIVER_PATH"), path("gdal-plugins"));
    // No proj-data folder was made here, so the PROJ option stays unset while the GDAL ones are
    // set: the folders are judged separately.
    EXPECT_FALSE(option("PROJ_LIB"));
}

TEST_F(GdalDataFolder, BesideThisExecutable)
{
    // The test program's folder ships no GDAL folders.
    EXPECT_EQ(setupGdalData(), 0);
    EXPECT_FALSE(option("GDAL_DRIVER_PATH"));
}

}  // namespace
