/*
 * Builds style documents, layers and sources through setters or fromVariant and compares the
 * variant maps they write. The later tests read two bundled resources: the raw base layer list,
 * held against what baseVectorLayers makes of it, and the sprite index. No state is shared between
 * the tests.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "preview/documents/style_json.h"

namespace {

TEST(StyleJSON, DefaultDocument)
{
    // A fresh document writes all six keys even when their values are empty, and its version is 8.
    const QVariantMap expected{{"name", "Basic"}, {"version", 8},          {"sprite", QString()},
                               {"glyphs", QString()}, {"layers", QVariantList()}, {"sources", QVariantMap()}};
    EXPECT_EQ(StyleJSON().toVariant(), expected);
}

TEST(StyleJSON, LayersLeaveOutEmptyParts)
{
    StyleLayer background;
    background.setId("background");
    background.setType("background");
    background.setPaint({{"background-color", "#ffffff"}});
    EXPECT_EQ(background.toVariant().keys(), (QStringList{"id", "paint", "type"}));

    // Empty filter and layout values count as absent when read. The minzoom of 3 does not come out
    // again either, so reading a layer and writing it back is not an exact copy.
    StyleLayer read;
    read.fromVariant({{"id", "x"}, {"type", "line"}, {"source", "file"}, {"filter", QVariantList()},
                      {"layout", QVariantMap()}, {"minzoom", 3}});
    EXPECT_EQ(read.toVariant().keys(), (QStringList{"id", "source", "type"}));
}

TEST(StyleJSON, SourcesReplaceByNameAndComeOutInNameOrder)
{
    StyleJSON style;
    StyleSource first;
    first.setType("raster");
    first.setUrl("u1");
    StyleSource second;
    second.setType("vector");
    second.setUrl("u2");
    style.addSource("zeta", first);
    style.addSource("alpha", first);
    // Adding under a name already in use replaces the whole source: type and url both come from
    // the second one, and there are still two entries.
    style.addSource("zeta", second);
    const QVariantMap sources = style.toVariant().value("sources").toMap();
    EXPECT_EQ(sources.keys(), (QStringList{"alpha", "zeta"}));
    EXPECT_EQ(sources.value("zeta").toMap(), (QVariantMap{{"type", "vector"}, {"url", "u2"}}));
}

TEST(StyleJSON, ReadingKeepsLayersAndSources)
{
    StyleJSON style;
    StyleLayer layer;
    layer.setId("file");
    style.addLayer(layer);
    style.addSource("file", StyleSource());
    // Reading empty layers and sources does not clear those already added. The version is missing
    // from the input and becomes 0, not the 8 of a fresh document.
    style.fromVariant({{"name", "n"}, {"layers", QVariantList{}}, {"sources", QVariantMap{}}});
    EXPECT_EQ(style.layers().size(), 1);
    EXPECT_EQ(style.sources().size(), 1);
    EXPECT_EQ(style.version(), 0);
    EXPECT_EQ(style.name(), "n");
}

QJsonArray resourceLayers()
{
    QFile file(":/Assets/Application/Viewer/basic_layers.json");
    // An ASSERT macro needs a void function, so a failed open is only recorded here. The empty
    // array that follows then stops the caller at its size check.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).array();
}

TEST(StyleJSON, BaseLayersResource)
{
    const QJsonArray raw = resourceLayers();
    ASSERT_EQ(raw.size(), 46);
    std::map<QString, int> counts;
    QSet<QString> fonts;
    for (const QJsonValue& value : raw) {
        const QJsonObject layer = value.toObject();
        // Adds 1 for a layer that has the key and 0 otherwise, creating the counter on first use.
        for (const char* key : {"filter", "layout", "minzoom", "maxzoom", "metadata"}) counts[key] += layer.contains(key);
        // A layer without layout or text-font yields an empty array here, so it adds no font.
        for (const QJsonValue& font : layer.value("layout").toObject().value("text-font").toArray())
            fonts.insert(font.toString());
    }
    EXPECT_EQ(counts["filter"], 44);
    EXPECT_EQ(counts["layout"], 37);
    EXPECT_EQ(counts["minzoom"], 10);
    EXPECT_EQ(counts["maxzoom"], 3);
    EXPECT_EQ(counts["metadata"], 6);
    EXPECT_EQ(fonts, (QSet<QString>{"Noto Sans Regular", "Noto Sans Bold"}));

    const QList<StyleLayer> layers = baseVectorLayers();
    ASSERT_EQ(layers.size(), 46);
    EXPECT_EQ(layers.first().toVariant(),
              (QVariantMap{{"id", "background"}, {"type", "background"},
                           {"paint", QVariantMap{{"background-color", "hsl(47, 26%, 88%)"}}}}));
    // Starts at 1 because layer 0 is the background, which has no source.
    for (int i = 1; i < layers.size(); ++i) EXPECT_EQ(layers[i].source(), "file") << i;
    EXPECT_EQ(layers.last().id(), "country_label");

    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i].toObject().value("id") != "place_label_city") continue;
        QVariantMap original = raw[i].toObject().toVariantMap();
        // This layer must come out equal to its JSON in everything but maxzoom, which is therefore
        // taken out before comparing.
        original.remove("maxzoom");
        EXPECT_EQ(layers[i].toVariant(), original);
    }
}

TEST(StyleJSON, SpriteHoldsTheOneOnewayIcon)
{
    QFile index(":/Assets/Application/Viewer/sprite.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QJsonObject icons = QJsonDocument::fromJson(index.readAll()).object();
    EXPECT_EQ(icons.keys(), QStringList{"oneway"});
    EXPECT_EQ(icons.value("oneway").toObject().value("width").toInt(), 18);
    EXPECT_EQ(icons.value("oneway").toObject().value("height").toInt(), 18);
}

}  // namespace
