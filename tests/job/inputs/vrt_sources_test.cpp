// The files a VRT's XML names are those GDAL opens: a name is relative to
// the VRT only when GDAL reads its relativeToVRT as a non-zero number, in
// every place a VRT names a source, whatever the case of the element that
// holds it, and a VRT given inline resolves its own relative names where
// GDAL does. The expected names are what GDAL read in
// small VRTs of each shape, from a working folder holding a file of the same
// name as the VRT's folder.

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_string.h>

#include <string>
#include <vector>

#include "job/inputs/vrt_sources.h"

namespace {

const std::string kFolder = "/data/vrts";

// A VRT naming `name` in one place, with `attribute` on the element that
// holds the name.
struct Place {
    const char* what;
    const char* before;
    const char* element;
    const char* after;
    bool passesFolderOn;  // to a VRT given inline there
};
const Place kPlaces[] = {
    {"a simple source", "<VRTDataset><VRTRasterBand band=\"1\"><SimpleSource>", "SourceFilename",
     "</SimpleSource></VRTRasterBand></VRTDataset>", true},
    {"a complex source", "<VRTDataset><VRTRasterBand band=\"1\"><ComplexSource>", "SourceFilename",
     "</ComplexSource></VRTRasterBand></VRTDataset>", true},
    {"a mask band's source", "<VRTDataset><MaskBand><VRTRasterBand><SimpleSource>", "SourceFilename",
     "</SimpleSource></VRTRasterBand></MaskBand></VRTDataset>", true},
    {"an overview", "<VRTDataset><VRTRasterBand band=\"1\"><Overview>", "SourceFilename",
     "</Overview></VRTRasterBand></VRTDataset>", false},
    {"a warped VRT's dataset", "<VRTDataset subClass=\"VRTWarpedDataset\"><GDALWarpOptions>", "SourceDataset",
     "</GDALWarpOptions></VRTDataset>", false},
    {"a pansharpening band", "<VRTDataset subClass=\"VRTPansharpenedDataset\"><PansharpeningOptions><PanchroBand>",
     "SourceFilename", "</PanchroBand></PansharpeningOptions></VRTDataset>", false},
};

std::string vrtNaming(const Place& place, const std::string& attribute, const std::string& name,
                      const std::string& element = "")
{
    const std::string spelled = element.empty() ? place.element : element;
    char* escaped = CPLEscapeString(name.c_str(), -1, CPLES_XML);
    const std::string text =
        std::string(place.before) + "<" + spelled + attribute + ">" + escaped + "</" + spelled + ">" + place.after;
    CPLFree(escaped);
    return text;
}

TEST(VrtSources, ANameIsRelativeToTheVrtWhenGdalReadsItsAttributeAsANonZeroNumber)
{
    const struct {
        const char* attribute;
        bool relative;
    } values[] = {
        {"", false},
        {" relativeToVRT=\"1\"", true},
        {" relativeToVRT=\"0\"", false},
        {" relativeToVRT=\"true\"", false},
        {" relativeToVRT=\"yes\"", false},
        {" relativeToVRT=\" 1\"", true},
        {" relativeToVRT=\"2\"", true},
        {" RELATIVETOVRT=\"1\"", true},
    };
    for (const Place& place : kPlaces) {
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(place.what) + ", attribute '" + value.attribute + "'");
            const std::vector<std::string> expected{value.relative ? kFolder + "/src.tif" : "src.tif"};
            EXPECT_EQ(vrtSourcesOfText(vrtNaming(place, value.attribute, "src.tif"), kFolder).files, expected);
            // GDAL finds the element holding the name in any case.
            const std::string lower = CPLString(place.element).tolower();
            EXPECT_EQ(vrtSourcesOfText(vrtNaming(place, value.attribute, "src.tif", lower), kFolder).files, expected);
            // A "vrt://" name holds "://", which GDAL never takes for a
            // relative name: its file is opened as named.
            const std::vector<std::string> named{"src.tif"};
            EXPECT_EQ(vrtSourcesOfText(vrtNaming(place, value.attribute, "vrt://src.tif?bands=1"), kFolder).files,
                      named);
        }
    }
}

TEST(VrtSources, AVrtGivenInlineResolvesItsRelativeNamesWhereGdalDoes)
{
    const std::string inner = vrtNaming(kPlaces[0], " relativeToVRT=\"1\"", "src.tif");
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.what);
        const VrtSources outer = vrtSourcesOfText(vrtNaming(place, "", inner), kFolder);
        EXPECT_TRUE(outer.files.empty());
        ASSERT_EQ(outer.inlineVrts.size(), 1u);
        const InlineVrt& inlined = outer.inlineVrts.front();
        EXPECT_EQ(inlined.xml, inner);
        // Without a folder of its own, a relative name is opened from the
        // working folder.
        const std::vector<std::string> expected{place.passesFolderOn ? kFolder + "/src.tif" : "src.tif"};
        EXPECT_EQ(vrtSourcesOfText(inlined.xml, inlined.folder).files, expected);
    }
}

}  // namespace
