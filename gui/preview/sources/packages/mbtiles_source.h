#pragma once
// The preview of an MBTiles file: its metadata table as a TileJSON document
// and its stored tiles, unchanged.

#include <QRectF>

#include "preview/sources/base/viewer_source.h"

class MBTilesSource : public ViewerSource {
    Q_OBJECT

public:
    Q_INVOKABLE explicit MBTilesSource(QObject* parent);
    Q_INVOKABLE MBTilesSource();
    Q_INVOKABLE MBTilesSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent);
    Q_INVOKABLE MBTilesSource(QString filepath, qintptr port, StyleLayer* backgroundLayer);
    ~MBTilesSource() override;

    QByteArray* readTile(int z, int x, int y, int requestNumber) override;
    int width() const override;
    int height() const override;
    bool isPackage() const override { return true; }
    bool isGeoPackage() const override { return false; }
    bool isMBTiles() const override { return true; }
    bool isVector() const override;
    QString mapExtent() const override { return mapExtent_; }
    QRectF extentRect() const override { return extent_; }

protected:
    // Raises CommonException when the file does not open.
    TileJSON buildTileJSON() override;
    // The raster style (background, then the tiles), or for vector tiles the
    // base layers that draw one of the tile set's vector layers.
    StyleJSON buildStyleJSON() override;

private:
    void setExtentFrom(const TileJSON::TileBounds& bounds);

    QString mapExtent_;
    QRectF extent_;
};
