// Every file an input reads later gets the input check: a VRT's source
// (named, by a "vrt://" name, in a zip or tar archive, and that archive as
// any file), with the job's own check or the one the program installed, and
// so do a watermark image and a cutline, with what they read, before GDAL or
// OGR opens them. Each file is asked once; the input's own path is asked
// only by a job with a check of its own (the graphical program asks it
// before it hands the path to its task's job).

#include <gtest/gtest.h>

#include <cpl_conv.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job/cutlines/cutline_loader.h"
#include "job/input_check.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "job/watermark_image.h"
#include "testkit/fixtures.h"

namespace {

// A check standing for the rendering side's: it refuses every name holding
// "refused", and counts what it was asked.
struct CountingCheck {
    std::map<std::string, int> asked;
    InputCheck check()
    {
        return [this](const std::string& path, ErrorInfo* error) {
            ++asked[path];
            if (path.find("refused") == std::string::npos) return 0;
            setError(error, 1, 1, path, "refused by the check");
            return -1;
        };
    }
};

// Installs the check for the scope, as a program does at start.
class InstalledCheck {
public:
    explicit InstalledCheck(InputCheck check) : previous_(installedInputCheck()) { installInputCheck(std::move(check)); }
    ~InstalledCheck() { installInputCheck(previous_); }

private:
    InputCheck previous_;
};

std::string copiedIntoZip(const std::string& zip, const std::string& file, const std::string& member)
{
    const std::string name = "/vsizip/" + zip + "/" + member;
    EXPECT_EQ(CPLCopyFile(name.c_str(), file.c_str()), 0) << name;
    return name;
}

TEST(DatasetFiles, EveryFileAnInputAWatermarkOrACutlineReadsIsAskedOfTheCheckFirst)
{
    fixtures::TempFolder folder;
    // Three-band images a watermark could be; the refused one is never read.
    const std::string refused = fixtures::writeRaster(folder.file("refused.tif"), 16, 16, 3);
    const std::string plain = fixtures::writeRaster(folder.file("plain.tif"), 16, 16, 3);
    const std::string inZip = copiedIntoZip(folder.file("a.zip"), refused, "refused.tif");
    const std::string inRefusedZip = copiedIntoZip(folder.file("refused.zip"), plain, "plain.tif");
    const std::string inTar = fixtures::tarredMember(folder.file("a.tar"), "refused.tif", refused);
    const std::string inTgz = fixtures::tarredMember(folder.file("a.tgz"), "refused.tif", refused);
    const auto vrtOf = [&](const std::string& name, const std::string& source) {
        return fixtures::writeVrt(folder.file(name), source, 16, 16);
    };
    const std::string vrt = vrtOf("direct.vrt", refused);
    // A source's name that is a VRT's XML, as it stands within the element.
    const std::string inlined = "&lt;VRTDataset rasterXSize=\"16\" rasterYSize=\"16\"&gt;&lt;VRTRasterBand "
                                "dataType=\"Byte\" band=\"1\"&gt;&lt;SimpleSource&gt;&lt;SourceFilename&gt;" +
                                refused + "&lt;/SourceFilename&gt;&lt;/SimpleSource&gt;&lt;/VRTRasterBand&gt;&lt;/VRTDataset&gt;";

    CountingCheck counting;
    InstalledCheck installed(counting.check());
    using Door = std::function<int(ErrorInfo*)>;
    const auto openedBy = [](TilingJob& job, const std::string& path) {
        return [&job, path](ErrorInfo* e) { return job.openInput(path, e) ? 0 : -1; };
    };
    TilingJob withOwnCheck;
    CountingCheck own;
    withOwnCheck.setInputCheck(own.check());
    TilingJob withInstalledCheck;
    const struct {
        const char* door;
        Door open;
        std::string refused;
    } cases[] = {
        {"a VRT's source, with the job's own check", openedBy(withOwnCheck, vrt), refused},
        {"a VRT's source, with the installed check", openedBy(withInstalledCheck, vrt), refused},
        {"a vrt:// name", openedBy(withInstalledCheck, vrtOf("named.vrt", "vrt://" + refused + "?bands=1")), refused},
        {"a VRT given inline", openedBy(withInstalledCheck, vrtOf("inline.vrt", inlined)), refused},
        {"a member of a zip archive", openedBy(withInstalledCheck, vrtOf("zipped.vrt", inZip)), inZip},
        {"the zip archive a member lies in", openedBy(withInstalledCheck, vrtOf("archive.vrt", inRefusedZip)),
         folder.file("refused.zip")},
        {"a member of a tar archive", openedBy(withInstalledCheck, vrtOf("tarred.vrt", inTar)), inTar},
        {"a member of a gzip'd tar archive", openedBy(withInstalledCheck, vrtOf("tgz.vrt", inTgz)), inTgz},
        {"an input opened on its own", [&](ErrorInfo* e) { return Input().open(nullptr, vrt, e); }, refused},
        {"a watermark image", [&](ErrorInfo* e) { return loadWatermarkImage(refused, "", e) ? 0 : -1; }, refused},
        {"a watermark VRT's source", [&](ErrorInfo* e) { return loadWatermarkImage(vrt, "", e) ? 0 : -1; }, refused},
        {"a cutline",
         [&](ErrorInfo* e) {
             std::unique_ptr<Cutline> cutline;
             return loadCutline(refused, nullptr, 1, &cutline, e);
         },
         refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.door);
        ErrorInfo error;
        EXPECT_EQ(c.open(&error), -1);
        EXPECT_STREQ(errorMessage(&error), (c.refused + ": refused by the check").c_str());
    }
    EXPECT_EQ(own.asked.count(refused), 1u) << "the job's own check is asked, not the installed one";

    // A VRT that passes: the input itself is asked once, by the job, and
    // each file it reads once.
    own.asked.clear();
    const std::string passing = vrtOf("passing.vrt", "vrt://" + vrtOf("inner.vrt", plain));
    ErrorInfo error;
    EXPECT_NE(withOwnCheck.openInput(passing, &error), nullptr) << errorMessage(&error);
    const std::map<std::string, int> askedOnce{{passing, 1}, {folder.file("inner.vrt"), 1}, {plain, 1}};
    EXPECT_EQ(own.asked, askedOnce);
}

}  // namespace
