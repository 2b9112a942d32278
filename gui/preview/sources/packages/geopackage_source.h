#pragma once
// The preview of a tile set in a GeoPackage: its tile grid, extent and
// coordinate system from the GeoPackage tables, and its stored tiles,
// unchanged.

#include <QRectF>

#include "preview/sources/base/viewer_source.h"

class GeopackageSource : public ViewerSource {
    Q_OBJECT

public:
    Q_INVOKABLE explicit GeopackageSource(QObject* parent);
    Q_INVOKABLE GeopackageSource();
    Q_INVOKABLE GeopackageSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent);
    Q_INVOKABLE GeopackageSource(QString filepath, qintptr port, StyleLayer* backgroundLayer);
    ~GeopackageSource() override;

    QByteArray* readTile(int z, int x, int y, int requestNumber) override;
    int width() const override;
    int height() const override;
    bool isPackage() const override { return true; }
    bool isGeoPackage() const override { return true; }
    // Whether it also holds the tables of an MBTiles file, as its opening
    // found.
    bool isMBTiles() const override { return mbtiles_; }
    bool isVector() const override { return vector_; }
    QString epsg() const override { return epsg_; }
    QString mapExtent() const override { return mapExtent_; }
    QRectF extentRect() const override { return extent_; }
    QString gridExtent() const override { return gridExtent_; }
    QString maxResolution() const override { return maxResolution_; }
    QString zeroResolution() const override;

protected:
    // Raises CommonException when the file or its tile tables cannot be read.
    TileJSON buildTileJSON() override;

private:
    QString tableName_;
    QString mapExtent_;
    QRectF extent_;
    QString gridExtent_;
    QString epsg_;
    QString maxResolution_;
    bool vector_ = false;
    bool mbtiles_ = false;
};
