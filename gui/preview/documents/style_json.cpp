/*
 * Converts map styles, their sources and their layers to and from variant maps, and builds the
 * parts of a preview style. Writing a style calls toVariant on each layer and source, but reading
 * one takes only its plain fields. previewStyle gives a style without layers; baseVectorLayers and
 * rasterPreviewLayers build lists that can be set on it. The raster layer finds its tiles through
 * the source name "file", which must stay the same in both functions.
 */
#include "preview/documents/style_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/utils/temp_folders.h"
#include "preview/documents/tile_json.h"

QVariantMap StyleSource::toVariant() const
{
    return {{QStringLiteral("type"), type_}, {QStringLiteral("url"), url_}};
}

void StyleSource::fromVariant(const QVariantMap& map)
{
    type_ = map.value(QStringLiteral("type")).toString();
    url_ = map.value(QStringLiteral("url")).toString();
}

QVariantMap StyleLayer::toVariant() const
{
    QVariantMap map{{QStringLiteral("id"), id_}, {QStringLiteral("type"), type_}};
    // Optional members are left out when empty, so a background layer, for one, carries no
    // "source" key at all.
    if (!source_.isEmpty()) map.insert(QStringLiteral("source"), source_);
    if (!sourceLayer_.isEmpty()) map.insert(QStringLiteral("source-layer"), sourceLayer_);
    if (!paint_.isEmpty()) map.insert(QStringLiteral("paint"), paint_);
    if (!filter_.isEmpty()) map.insert(QStringLiteral("filter"), filter_);
    if (!layout_.isEmpty()) map.insert(QStringLiteral("layout"), layout_);
    return map;
}

// Replaces the whole layer: a key missing from the map empties its field instead of keeping the
// old value.
void StyleLayer::fromVariant(const QVariantMap& map)
{
    id_ = map.value(QStringLiteral("id")).toString();
    type_ = map.value(QStringLiteral("type")).toString();
    source_ = map.value(QStringLiteral("source")).toString();
    sourceLayer_ = map.value(QStringLiteral("source-layer")).toString();
    paint_ = map.value(QStringLiteral("paint")).toMap();
    filter_ = map.value(QStringLiteral("filter")).toList();
    layout_ = map.value(QStringLiteral("layout")).toMap();
}

QVariantMap StyleJSON::toVariant() const
{
    // A list, because the order of the layers is the order of drawing; the sources are looked up
    // by name and need none.
    QVariantList layers;
    for (const StyleLayer& layer : layers_) layers.append(layer.toVariant());
    QVariantMap sources;
    for (auto it = sources_.cbegin(); it != sources_.cend(); ++it) sources.insert(it.key(), it.value().toVariant());
    return {{QStringLiteral("name"), name_},     {QStringLiteral("version"), version_},
            {QStringLiteral("sprite"), sprite_}, {QStringLiteral("glyphs"), glyphs_},
            {QStringLiteral("layers"), layers},  {QStringLiteral("sources"), sources}};
}

void StyleJSON::fromVariant(const QVariantMap& map)
{
    name_ = map.value(QStringLiteral("name")).toString();
    // Missing keys overwrite as well: without "version" the field becomes 0, not the initial 8.
    version_ = map.value(QStringLiteral("version")).toInt();
    sprite_ = map.value(QStringLiteral("sprite")).toString();
    glyphs_ = map.value(QStringLiteral("glyphs")).toString();
}

QList<StyleLayer> baseVectorLayers()
{
    const QByteArray text = Utils::readFile(QStringLiteral(":/Assets/Application/Viewer/basic_layers.json"));
    QList<StyleLayer> layers;
    // Text that does not parse to a JSON array gives no layers, and the caller gets an empty list.
    for (const QJsonValue& value : QJsonDocument::fromJson(text).array()) {
        StyleLayer layer;
        layer.fromVariant(value.toObject().toVariantMap());
        layers.append(layer);
    }
    return layers;
}

StyleJSON previewStyle(const QString& name, const QString& baseUrl, const QString& uid, bool isVector)
{
    StyleJSON style;
    style.setName(name);
    // The names in braces stay in the address as they are; the map renderer fills them in for each
    // glyph request.
    style.setGlyphs(baseUrl + QStringLiteral("/fonts/{fontstack}/{range}.pbf"));
    style.setSprite(baseUrl + QStringLiteral("/sprites/basic"));
    StyleSource source;
    // arg() binds to the literal alone, so a percent sign in baseUrl is not taken for a
    // placeholder.
    source.setUrl(baseUrl + QStringLiteral("/sources/%1/tile.json").arg(uid));
    source.setType(sourceTypeFor(isVector));
    style.addSource(QStringLiteral("file"), source);
    return style;
}

QList<StyleLayer> rasterPreviewLayers(const StyleLayer* background)
{
    QList<StyleLayer> layers;
    // Comes first because later layers are painted over earlier ones; placed after the tiles it
    // would cover them.
    if (background) layers.append(*background);
    StyleLayer file;
    file.setId(QStringLiteral("file"));
    file.setType(QStringLiteral("raster"));
    file.setSource(QStringLiteral("file"));
    layers.append(file);
    return layers;
}
