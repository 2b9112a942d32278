#pragma once
// The documents of a previewed tile set as the map page receives them: as
// objects handed over its web channel, never fetched by address. Every
// source of the style carries its tiles inline under the page's tile
// address (the "gdal" scheme), so the page needs nothing of the local tile
// server; the sprite is the one of the program's resources, and text is
// drawn in the fonts of the resources (no glyph address).

#include <QObject>
#include <QString>
#include <QVariantMap>

class ViewerSource;

class MapPageDocuments : public QObject {
    Q_OBJECT

public:
    explicit MapPageDocuments(QObject* parent = nullptr);

    // The source's TileJSON with `tileAddress` as its only tile address;
    // empty for no source.
    Q_INVOKABLE QVariantMap tileJSON(ViewerSource* source, const QString& tileAddress) const;
    // The source's style with every style source inline; empty for no source.
    Q_INVOKABLE QVariantMap style(ViewerSource* source, const QString& tileAddress) const;
};

// Registers the map pages' helper types in the QML module "Velmora.Preview"
// 1.0 (beside the types of "Velmora" 1.0).
void registerMapPageTypes();

// The sprite of the program's resources, as the page's style names it.
inline constexpr const char* mapPageSprite = "qrc:/Assets/Application/Viewer/sprite";
