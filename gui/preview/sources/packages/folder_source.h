#pragma once
// The preview of a folder of z/x/y tiles that a render wrote: its
// "metadata.json" as the TileJSON document and its tile files, unchanged.

#include <QRectF>

#include "preview/sources/base/viewer_source.h"

class FolderSource : public ViewerSource {
    Q_OBJECT

public:
    FolderSource(QString folder, qintptr port, StyleLayer* backgroundLayer);
    ~FolderSource() override;

    // A folder that holds the "metadata.json" of a tile set as a regular file.
    static bool isTileFolder(const QString& path);

    QByteArray* readTile(int z, int x, int y, int requestNumber) override;
    int width() const override;
    int height() const override;
    bool isPackage() const override { return true; }
    bool isGeoPackage() const override { return false; }
    bool isMBTiles() const override { return false; }
    QString mapExtent() const override { return mapExtent_; }
    QRectF extentRect() const override { return extent_; }

protected:
    // Raises CommonException when the metadata cannot be read.
    TileJSON buildTileJSON() override;

private:
    QString mapExtent_;
    QRectF extent_;
};
