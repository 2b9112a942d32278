/*
 * Builds the TileJSON and style objects for the map page from a ViewerSource, with the tile
 * address given by the caller. Both go through inlineTileJSON, so the page sees the same tile
 * description either way. The work is done on copies, and the source's own documents stay
 * unchanged.
 */
#include "preview/page/map_page_documents.h"

#include <QVariantList>
#include <QtQml/qqml.h>

#include "preview/sources/base/viewer_source.h"

namespace {

QVariantMap inlineTileJSON(const ViewerSource& source, const QString& tileAddress)
{
    QVariantMap document = source.tileJSON().toVariant();
    // insert() replaces the list under an existing key, so the source's own tile addresses do not
    // reach the page.
    document.insert(QStringLiteral("tiles"), QVariantList{tileAddress});
    return document;
}

}  // namespace

MapPageDocuments::MapPageDocuments(QObject* parent) : QObject(parent) {}

QVariantMap MapPageDocuments::tileJSON(ViewerSource* source, const QString& tileAddress) const
{
    if (!source) return {};
    return inlineTileJSON(*source, tileAddress);
}

QVariantMap MapPageDocuments::style(ViewerSource* source, const QString& tileAddress) const
{
    if (!source) return {};
    QVariantMap style = source->styleJSON().toVariant();
    const QVariantMap tileJSON = inlineTileJSON(*source, tileAddress);
    QVariantMap sources = style.value(QStringLiteral("sources")).toMap();
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        // A source holding a type and a url becomes the full TileJSON plus that type; the url is
        // dropped, so nothing is left to fetch.
        QVariantMap inlined = tileJSON;
        inlined.insert(QStringLiteral("type"), it.value().toMap().value(QStringLiteral("type")));
        it.value() = inlined;
    }
    // toMap() returned a copy, so the changed sources have to be put back.
    style.insert(QStringLiteral("sources"), sources);
    style.insert(QStringLiteral("sprite"), QString::fromLatin1(mapPageSprite));
    // StyleJSON writes this key even when it is empty, so it has to be taken out explicitly.
    style.remove(QStringLiteral("glyphs"));
    return style;
}

void registerMapPageTypes()
{
    // Has to run before any QML that imports the module is loaded.
    qmlRegisterType<MapPageDocuments>("Velmora.Preview", 1, 0, "MapPageDocuments");
}
