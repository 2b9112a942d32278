// Bands, data scales and transparency of a Source, and its band table.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

#include "job/inputs/input.h"
#include "sources/inputs/source/bands_model.h"
#include "source_fixture.h"

namespace guitest {
namespace {

using SourceBands = SourceTest;

// Gives band 1 a palette of four colours whose entry 0 has alpha 0 and the rest 255. The one-band
// file is then expected to report an alpha band #4, which comes from the palette and not from a
// band of the file.
void addPalette(GDALDataset& dataset)
{
    GDALColorTable table;
    for (short i = 0; i < 4; ++i) {
        GDALColorEntry entry{short(i * 60), 100, 200, short(i == 0 ? 0 : 255)};
        table.SetColorEntry(i, &entry);
    }
    dataset.GetRasterBand(1)->SetColorTable(&table);
}

// GDAL counts bands from 1, so the dataset must have at least four: GetRasterBand returns null for
// a band that does not exist, and the result is used unchecked.
void markAlpha(GDALDataset& dataset) { dataset.GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand); }

TEST_F(SourceBands, LabelsOfTheBandLayouts)
{
    const struct {
        const char* name;
        int bands;
        std::function<void(GDALDataset&)> adjust;
        const char* label;
        const char* model;
        const char* embeddedTransparency;
    } cases[] = {
        {"rgb.tif", 3, {}, "#3 - RGB (1,2,3)", "RGB", "No transparency"},
        {"grey.tif", 1, {}, "#1 - Grayscale (1,1,1)", "Grayscale", "No transparency"},
        {"rgba.tif", 4, markAlpha, "#4 - RGBA (1,2,3,4)", "RGBA", "Alpha band #4"},
        {"palette.tif", 1, addPalette, "#1 - Palette - RGBA", "Palette", "Alpha band #4"},
    };
    for (const auto& c : cases) {
        // An empty adjust leaves the raster as written; the other cases change the dataset through
        // it before the source is opened, since the labels are read from the opened file.
        Source* source = open(raster(file(c.name), c.bands, GDT_Byte, {10, 44, 12, 47}, 4326, c.adjust));
        ASSERT_NE(source, nullptr) << c.name;
        EXPECT_EQ(source->bandsLabel(), c.label) << c.name;
        EXPECT_EQ(source->colorModel(), c.model) << c.name;
        EXPECT_EQ(source->embeddedTransparency(), c.embeddedTransparency) << c.name;
    }
}

TEST_F(SourceBands, ChoosingABandForARole)
{
    Source* source = open(raster(file("rgb.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    // Only the green role moves, so (1,2,3) becomes (1,3,3): one band may serve two roles.
    source->setBand(Source::GreenBand, 3);
    EXPECT_EQ(source->band(Source::GreenBand), 3);
    EXPECT_EQ(source->bandsLabel(), "#3 - RGB (1,3,3)");
    // The input counts 4 channels here although the file has 3 bands, so this number cannot stand
    // in for the band count.
    EXPECT_EQ(source->input()->channelCount(), 4);
    source->setBand(Source::GreenBand, 4);  // no such band: kept
    EXPECT_EQ(source->band(Source::GreenBand), 3);

    // Set first so that the check below shows that setEmbeddedBands also drops this choice,
    // besides restoring the band order.
    source->setIgnoreAlpha(true);
    source->setEmbeddedBands();
    EXPECT_EQ(source->bandsLabel(), "#3 - RGB (1,2,3)");
    EXPECT_FALSE(source->ignoreAlpha());  // read back from the input
    EXPECT_EQ(source->embeddedBands(), "#3 - RGB (1,2,3)");
}

TEST_F(SourceBands, SetBandsRebuildsTheDescriptionsOnlyOnAChange)
{
    Source* source = open(raster(file("d.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    QSignalSpy described(source, &Source::bandsDescriptionChanged);
    // The file has 3 bands, so this sets the value already held and must not signal.
    source->setBands(3);
    EXPECT_EQ(described.count(), 0);
    source->setBands(2);
    EXPECT_EQ(described.count(), 1);
    // The list follows the bands of the file, not the 2 just set.
    EXPECT_EQ(source->bandsDescription().size(), 3);  // one per band of the input
}

TEST_F(SourceBands, DataScales)
{
    Source* source = open(raster(file("f.tif"), 3, GDT_Float32));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->scaled());
    EXPECT_TRUE(source->needDataScales());
    EXPECT_FALSE(source->verifyDataScales());

    // NaN counts as a missing value and is reported to the user, while the unknown role 7 below is
    // refused without a message.
    EXPECT_EQ(source->setDataScale(0, std::nan(""), 100), -1);
    EXPECT_EQ(messages->takeTexts(), QStringList{"Missing data scale values!"});
    EXPECT_EQ(source->setDataScale(7, 0, 1), -1);
    EXPECT_TRUE(messages->shown.isEmpty());

    // Red comes twice: four calls succeed, yet only three scales are counted. Once all three roles
    // have one, the source no longer needs scales.
    for (int role : {Source::RedBand, Source::GreenBand, Source::RedBand, Source::BlueBand}) {
        EXPECT_EQ(source->setDataScale(role, -5, 50), 0);
    }
    EXPECT_EQ(source->input()->dataScaleCount(), 3);  // a role counts once
    EXPECT_FALSE(source->needDataScales());
    EXPECT_TRUE(source->verifyDataScales());
    EXPECT_EQ(source->dataScale(Source::GreenBand), (QVariantList{-5.0, 50.0}));

    Source* bytes = open(raster(file("b.tif"), 3, GDT_Byte));
    ASSERT_NE(bytes, nullptr);
    // 300 lies above the 255 a Byte band can hold. The refusal changes nothing, so the scale still
    // reads 0 to 255.
    EXPECT_EQ(bytes->setDataScale(Source::BlueBand, 300, 100), -1);
    EXPECT_EQ(messages->takeTexts(),
              QStringList{"Custom data scale values for <b>Blue band</b> are out of supported range: <br> "
                          "<b>0 - 255</b>."});
    EXPECT_EQ(bytes->dataScale(Source::BlueBand), (QVariantList{0.0, 255.0}));
}

TEST_F(SourceBands, NodataColourAndAlphaNeverActTogether)
{
    Source* source = open(raster(file("rgba.tif"), 4, GDT_Byte, {10, 44, 12, 47}, 4326, markAlpha));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->transparency(), "Alpha band #4");
    // White is what nodata gives while no colour is set; transparency still names the alpha band.
    EXPECT_EQ(source->nodata(), QColor(Qt::white));

    // Setting a colour switches alpha off, and an invalid QColor clears the colour and brings back
    // the alpha state from before it.
    source->setNodata(QColor(255, 0, 255));
    EXPECT_TRUE(source->ignoreAlpha());
    EXPECT_EQ(source->transparency(), "NODATA #FF00FF");
    source->setNodata(QColor());
    EXPECT_FALSE(source->ignoreAlpha());
    EXPECT_EQ(source->transparency(), "Alpha band #4");

    source->setIgnoreAlpha(true);
    source->setNodata(QColor(0, 0, 0));
    source->setNodata(QColor());  // alpha was off before the colour: it stays off
    EXPECT_TRUE(source->ignoreAlpha());
    EXPECT_EQ(source->transparency(), "No transparency");

    source->setEmbeddedTransparency();
    EXPECT_FALSE(source->ignoreAlpha());
    EXPECT_EQ(source->transparency(), "Alpha band #4");
}

TEST_F(SourceBands, BandsModelFollowsTheSource)
{
    BandsModel model;
    // Attached while the model is still empty, so that it also watches the change to three rows
    // and back to none.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());

    Source* source = open(raster(file("m.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    model.setSource(source);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 5);
    // Rows are bands counted from 0 and column 1 is the green role, so row 1 is checked because
    // green uses band 2.
    EXPECT_TRUE(model.data(model.index(1, 1)).toBool());
    EXPECT_FALSE(model.data(model.index(0, 1)).toBool());
    EXPECT_EQ(model.data(model.index(2, 4)).toString(), source->bandDescription(2));
    // 256 is Qt::UserRole, under which the model tells the kind of cell: column 4 holds
    // descriptions, column 0 a band.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(model.data(model.index(row, 4), 256).toInt(), BandsModel::CellDescription);
    EXPECT_EQ(model.data(model.index(0, 0), 256).toInt(), BandsModel::CellBand);

    // Refused because the description column cannot be set; the next call fails for its role, as
    // the edit is taken under role 0.
    EXPECT_FALSE(model.setData(model.index(0, 4), true, 0));
    EXPECT_FALSE(model.setData(model.index(0, 1), true, 256));
    EXPECT_TRUE(model.setData(model.index(0, 1), true, 0));
    EXPECT_EQ(source->band(Source::GreenBand), 1);
    // Green already uses band 1, so the same edit again changes nothing and returns false.
    EXPECT_FALSE(model.setData(model.index(0, 1), true, 0));
    EXPECT_EQ(model.roleNames().value(256), "cellType");

    model.setSource(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace guitest
