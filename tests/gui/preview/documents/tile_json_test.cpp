/*
 * Checks how a tile document is read from variant maps, which parts survive a second read, and
 * what it writes. It also covers the helpers that turn vector layers into variants, bounds into
 * text or a rectangle, and the vector flag into a source type. The table test carries most of the
 * rules: it fills a document, reads a second map into it and compares the result.
 */
#include <gtest/gtest.h>

#include <QVariantList>

#include "preview/documents/tile_json.h"

namespace {

QVariantList list(std::initializer_list<double> numbers)
{
    QVariantList values;
    for (double n : numbers) values.append(n);
    return values;
}

TEST(TileJSON, DefaultDocumentWritesItsFixedKeys)
{
    const QVariantMap map = TileJSON().toVariant();
    const QVariantMap expected{
        {"tilejson", "2.2.0"},        {"version", "1.0.0"},
        {"scheme", "tms"},            {"tiles", QStringList()},
        {"minzoom", 0},               {"maxzoom", 0},
        {"format", QString()},        {"bounds", list({-180, -90, 180, 90})},
        {"extent", list({-180, -90, 180, 90})}, {"center", list({0, 0, 0})},
        {"vector_layers", QVariantList()},      {"tile_matrix_set", QVariantMap()},
    };
    EXPECT_EQ(map, expected);
}

TEST(TileJSON, EmptySchemeIsLeftOutButAnEmptyVersionIsWritten)
{
    // The two fields differ when empty: the scheme key disappears, while the version key stays
    // with an empty string.
    TileJSON doc;
    doc.setScheme(QString());
    doc.setVersion(QString());
    const QVariantMap map = doc.toVariant();
    EXPECT_FALSE(map.contains("scheme"));
    EXPECT_EQ(map.value("version"), QString());
}

// One input map, read into a document that already holds a name, a version,
// a vector layer and a centre, and what comes out.
TEST(TileJSON, ReadingMapsTable)
{
    const QVariantMap layer{{"id", "roads"}, {"fields", QVariantMap{{"name", "String"}}}};
    struct Case {
        const char* what;
        QVariantMap input;
        QVariantList bounds;
        bool valid;
        QVariantList center;
    };
    // In the first case the centre is the middle of the bounds with minzoom as its zoom: (1+3)/2 =
    // 2, (2+4)/2 = 3, and 5. Text is split at commas and trimmed, and a blank part or a word
    // becomes 0, so " 1 ,x, 3,4 " reads as 1, 0, 3, 4. A list with the wrong number of parts is
    // ignored.
    const Case cases[] = {
        {"bounds as text, centre derived", {{"bounds", "1,2,3,4"}, {"minzoom", 5}}, list({1, 2, 3, 4}), true,
         list({2, 3, 5})},
        {"three bounds numbers keep the old ones", {{"bounds", list({1, 2, 3})}, {"center", list({7, 8, 9})}},
         list({-180, -90, 180, 90}), false, list({7, 8, 9})},
        {"an empty part reads as 0", {{"bounds", "1,,3,4"}, {"center", list({7, 8, 9})}}, list({1, 0, 3, 4}), true,
         list({7, 8, 9})},
        {"a two-number centre keeps the old one", {{"center", list({1, 2})}}, list({-180, -90, 180, 90}), false,
         list({10, 20, 3})},
        {"numbers with blanks and words", {{"bounds", " 1 ,x, 3,4 "}, {"center", "1, 2, 3"}}, list({1, 0, 3, 4}),
         true, list({1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileJSON doc;
        // The first read gives each field a value that differs from the defaults, so that keeping
        // and resetting can be told apart below.
        doc.fromVariant({{"name", "kept"}, {"tilejson", "3.0.0"}, {"version", "2.0.0"},
                         {"vector_layers", QVariantList{layer}}, {"center", list({10, 20, 3})}});
        // Makes sure a layer was really read, or the isEmpty check at the end would prove nothing.
        ASSERT_EQ(doc.vectorLayers().size(), 1);
        doc.fromVariant(c.input);
        const QVariantMap out = doc.toVariant();
        EXPECT_EQ(out.value("bounds"), c.bounds);
        // Without four numbers the document still writes the whole-world bounds, so this flag is
        // the way to tell them from bounds that were given.
        EXPECT_EQ(doc.bounds().valid, c.valid);
        EXPECT_EQ(out.value("center"), c.center);
        EXPECT_EQ(out.value("name"), "kept");
        // Fields missing from the second map are not treated alike: the name stays, tilejson and
        // version go back to their defaults, and the vector layers are dropped.
        EXPECT_EQ(out.value("tilejson"), "2.2.0");
        EXPECT_EQ(out.value("version"), "1.0.0");
        EXPECT_TRUE(doc.vectorLayers().isEmpty());
    }
}

TEST(TileJSON, OnlyLowerCasePbfIsVector)
{
    // The match is exact: another case or a longer extension such as "pbf.gz" does not count as
    // vector.
    for (const auto& [format, vector] : {std::pair{"pbf", true}, {"PBF", false}, {"pbf.gz", false}, {"", false}}) {
        TileJSON doc;
        doc.setFormat(QString::fromLatin1(format));
        EXPECT_EQ(doc.isVector(), vector) << format;
    }
}

TEST(TileJSON, VectorLayersCarryTheirFieldsThrough)
{
    const QVariantMap fields{{"name", "String"}, {"lanes", "Number"}};
    TileJSON doc;
    doc.fromVariant({{"vector_layers", QVariantList{QVariantMap{{"id", "roads"}, {"fields", fields}}}}});
    const QVariantMap written = vectorLayersToVariant(doc.vectorLayers()).value(0).toMap();
    EXPECT_EQ(written.value("fields"), fields);
    // The input gave no zooms or description, yet the written layer has those keys, with minzoom
    // at 0.
    EXPECT_EQ(written.value("minzoom"), 0);
    EXPECT_EQ(written.keys(), (QStringList{"description", "fields", "id", "maxzoom", "minzoom"}));
}

TEST(TileJSON, BoundsTextAndRect)
{
    const TileJSON::TileBounds bounds(-1.5, -2, 3, 4.25);
    EXPECT_EQ(boundsText(bounds), "[-1.500000000, -2.000000000, 3.000000000, 4.250000000]");
    // The rectangle has north at the top, so its top (4.25) is greater than its bottom (-2) and
    // its height is negative, -6.25. Code that expects a normalised QRectF must allow for that.
    const QRectF rect = boundsRect(bounds);
    EXPECT_EQ(rect.left(), -1.5);
    EXPECT_EQ(rect.top(), 4.25);
    EXPECT_EQ(rect.right(), 3);
    EXPECT_EQ(rect.bottom(), -2);
    EXPECT_EQ(sourceTypeFor(true), "vector");
    EXPECT_EQ(sourceTypeFor(false), "raster");
}

}  // namespace
