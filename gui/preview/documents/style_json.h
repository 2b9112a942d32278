#pragma once
// The map style documents of the preview: the style with its sources and
// drawing layers, converted to and from variant maps.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "preview/serializable.h"

class StyleSource : public Serializable {
public:
    QVariantMap toVariant() const override;
    void fromVariant(const QVariantMap& map) override;

    QString type() const { return type_; }
    void setType(const QString& type) { type_ = type; }
    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }

private:
    QString type_;
    QString url_;
};

class StyleLayer : public Serializable {
public:
    QVariantMap toVariant() const override;
    void fromVariant(const QVariantMap& map) override;

    QString id() const { return id_; }
    void setId(const QString& id) { id_ = id; }
    QString type() const { return type_; }
    void setType(const QString& type) { type_ = type; }
    QString source() const { return source_; }
    void setSource(const QString& source) { source_ = source; }
    QString sourceLayer() const { return sourceLayer_; }
    QVariantMap paint() const { return paint_; }
    void setPaint(const QVariantMap& paint) { paint_ = paint; }
    QVariantList filter() const { return filter_; }
    QVariantMap layout() const { return layout_; }

private:
    QString id_;
    QString type_;
    QString source_;
    QString sourceLayer_;
    QVariantMap paint_;
    QVariantList filter_;
    QVariantMap layout_;
};

class StyleJSON : public Serializable {
public:
    QVariantMap toVariant() const override;
    // Reads the name, version, sprite and glyphs; layers and sources stay.
    void fromVariant(const QVariantMap& map) override;

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    int version() const { return version_; }
    QString sprite() const { return sprite_; }
    void setSprite(const QString& sprite) { sprite_ = sprite; }
    QString glyphs() const { return glyphs_; }
    void setGlyphs(const QString& glyphs) { glyphs_ = glyphs; }
    QList<StyleLayer> layers() const { return layers_; }
    void addLayer(const StyleLayer& layer) { layers_.append(layer); }
    void setLayers(const QList<StyleLayer>& layers) { layers_ = layers; }
    void clearLayers() { layers_.clear(); }
    QMap<QString, StyleSource> sources() const { return sources_; }
    void addSource(const QString& name, const StyleSource& source) { sources_.insert(name, source); }
    void clearSources() { sources_.clear(); }

private:
    QString name_ = QStringLiteral("Basic");
    int version_ = 8;
    QString sprite_;
    QString glyphs_;
    QList<StyleLayer> layers_;
    QMap<QString, StyleSource> sources_;
};

// The base vector layers shipped with the program, in drawing order.
QList<StyleLayer> baseVectorLayers();

// The style of a previewed tile set: its name, the tile server's glyphs and
// sprite, no layers yet, and the one source "file" (vector or raster) at the
// uid's TileJSON.
StyleJSON previewStyle(const QString& name, const QString& baseUrl, const QString& uid, bool isVector);
// The layers of a raster preview: a copy of the background when one is
// given, then the layer "file" drawing the source "file".
QList<StyleLayer> rasterPreviewLayers(const StyleLayer* background);
