#pragma once
// What the cloud knows of the last tile set that finished uploading: its
// metadata and the two links to it (TileJSON document and viewer page).

#include <QString>

struct CloudTilesetInfo {
    QString title;
    QString description;
    QString attribution;
    QString tileJsonLink;
    QString viewerLink;
};
