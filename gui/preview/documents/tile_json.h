#pragma once
// The TileJSON document of a previewed tile set: where its tiles are, their
// format, area, zoom range and vector layers, converted to and from a
// variant map (the JSON object the tile server writes and the sources read).

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "preview/serializable.h"

// One entry of "vector_layers".
class TileVectorLayer : public Serializable {
public:
    QVariantMap toVariant() const override;
    void fromVariant(const QVariantMap& map) override;

    QString id() const { return id_; }
    QString description() const { return description_; }
    QVariantMap fields() const { return fields_; }
    int minzoom() const { return minzoom_; }
    int maxzoom() const { return maxzoom_; }

private:
    QString id_;
    QString description_;
    QVariantMap fields_;
    int minzoom_ = 0;
    int maxzoom_ = 0;
};

class TileJSON : public Serializable {
public:
    // West, south, east, north; valid once the numbers were supplied. Scoped
    // here: the tiling core has a bounds record of the same name.
    struct TileBounds {
        TileBounds() = default;
        TileBounds(double west, double south, double east, double north)
            : west(west), south(south), east(east), north(north), valid(true)
        {
        }

        double west = -180.0;
        double south = -90.0;
        double east = 180.0;
        double north = 90.0;
        bool valid = false;
    };

    QVariantMap toVariant() const override;
    void fromVariant(const QVariantMap& map) override;

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QString format() const { return format_; }
    void setFormat(const QString& format) { format_ = format; }
    // True only for the format "pbf" exactly.
    bool isVector() const;
    int minzoom() const { return minzoom_; }
    void setMinzoom(int minzoom) { minzoom_ = minzoom; }
    int maxzoom() const { return maxzoom_; }
    void setMaxzoom(int maxzoom) { maxzoom_ = maxzoom; }
    QString scheme() const { return scheme_; }
    void setScheme(const QString& scheme) { scheme_ = scheme; }
    QString version() const { return version_; }
    void setVersion(const QString& version) { version_ = version; }
    QString attribution() const { return attribution_; }
    QString crs() const { return crs_; }
    QString crsWkt() const { return crsWkt_; }
    TileBounds bounds() const { return bounds_; }
    void setBounds(const TileBounds& bounds) { bounds_ = bounds; }
    TileBounds extent() const { return extent_; }
    // x, y and zoom.
    QList<double> center() const { return {centerX_, centerY_, centerZoom_}; }
    void setCenter(double x, double y, double zoom);
    QStringList tiles() const { return tiles_; }
    void addTile(const QString& url) { tiles_.append(url); }
    QList<TileVectorLayer> vectorLayers() const { return vectorLayers_; }
    QVariantMap tileMatrixSet() const { return tileMatrixSet_; }

private:
    QString tilejson_ = QStringLiteral("2.2.0");
    QString name_;
    QString description_;
    QString legend_;
    QString attribution_;
    int minzoom_ = 0;
    int maxzoom_ = 0;
    TileBounds bounds_;
    TileBounds extent_;
    QString scheme_ = QStringLiteral("tms");
    QString crs_;
    QString crsWkt_;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    double centerZoom_ = 0.0;
    QStringList tiles_;
    QString version_ = QStringLiteral("1.0.0");
    QString format_;
    QList<TileVectorLayer> vectorLayers_;
    QVariantMap tileMatrixSet_;
};

QVariantList vectorLayersToVariant(const QList<TileVectorLayer>& layers);
// "[west, south, east, north]", each with nine decimals.
QString boundsText(const TileJSON::TileBounds& bounds);
QRectF boundsRect(const TileJSON::TileBounds& bounds);
// "vector" or "raster", the type of a style source.
QString sourceTypeFor(bool isVector);
