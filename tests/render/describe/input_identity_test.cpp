#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "render/describe/input_identity.h"
#include "testkit/fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// SHA-256 in lower-case hexadecimal, straight from OpenSSL.
std::string sha256Of(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

void overwriteByte(const std::string& path, std::streamoff offset)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(offset);
    const char old = static_cast<char>(file.get());
    file.seekp(offset);
    file.put(static_cast<char>(old ^ 0x5a));
}

// A VRT of two 32 x 32 sources side by side, named by their absolute paths
// as gdalbuildvrt writes them.
std::string sideBySideVrt(const std::string& path, const std::string& left, const std::string& right)
{
    std::ofstream vrt(path);
    vrt << R"(<VRTDataset rasterXSize="64" rasterYSize="32"><SRS>EPSG:4326</SRS>)"
        << R"(<GeoTransform>0, 1, 0, 32, 0, -1</GeoTransform><VRTRasterBand dataType="Byte" band="1">)";
    int offset = 0;
    for (const std::string& source : {left, right}) {
        vrt << R"(<SimpleSource><SourceFilename relativeToVRT="0">)" << source
            << R"(</SourceFilename><SourceBand>1</SourceBand><SrcRect xOff="0" yOff="0" xSize="32" ySize="32"/>)"
            << R"(<DstRect xOff=")" << offset << R"(" yOff="0" xSize="32" ySize="32"/></SimpleSource>)";
        offset += 32;
    }
    vrt << "</VRTRasterBand></VRTDataset>";
    return path;
}

// A file larger than the 1 MiB the hash reads at a time counts with every
// byte: the identity is the one worked out from the whole file, and an edit
// anywhere past the first chunk changes it.
TEST(InputIdentity, EveryByteOfAFileLargerThanAReadChunkCounts)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("large.tif"), 1024, 1024, 3, GDT_Byte, 90);
    const std::string bytes = fileBytes(input);
    ASSERT_GT(bytes.size(), 3u * 1024 * 1024);
    const std::string listing = "*.tif\t" + sha256Of(bytes) + "\n";
    EXPECT_EQ(inputContentIdentity(input, false), "files:1:" + sha256Of(listing));

    for (const std::streamoff offset : {std::streamoff(1024 * 1024 + 7), std::streamoff(2500000)}) {
        const std::optional<std::string> before = inputContentIdentity(input, false);
        overwriteByte(input, offset);
        EXPECT_NE(inputContentIdentity(input, false), before) << offset;
    }
}

// Every member of a dataset counts, also where two share one file name.
TEST(InputIdentity, VrtSourcesOfOneNameInTwoFoldersEachCount)
{
    fixtures::TempFolder folder;
    fs::create_directories(folder.file("a"));
    fs::create_directories(folder.file("b"));
    const std::string left = fixtures::writeRaster(folder.file("a/x.tif"), 32, 32, 1, GDT_Byte, 10);
    const std::string right = fixtures::writeRaster(folder.file("b/x.tif"), 32, 32, 1, GDT_Byte, 20);
    fs::create_directories(folder.file("vrt"));
    const std::string vrt = sideBySideVrt(folder.file("vrt/mosaic.vrt"), left, right);
    const std::optional<std::string> original = inputContentIdentity(vrt, false);
    ASSERT_TRUE(original && original->starts_with("files:3:")) << original.value_or("stopped");

    // A copy of the VRT elsewhere, over the same sources, is the same input.
    fs::create_directories(folder.file("copy"));
    fs::copy_file(vrt, folder.file("copy/other.vrt"));
    EXPECT_EQ(inputContentIdentity(folder.file("copy/other.vrt"), false), original);

    for (const std::string& source : {right, left}) {
        const std::optional<std::string> before = inputContentIdentity(vrt, false);
        fixtures::writeRaster(source, 32, 32, 1, GDT_Byte, 77);  // rewritten in place, same size
        EXPECT_NE(inputContentIdentity(vrt, false), before) << source;
    }
}

}  // namespace
