#pragma once
// The addresses of the basemaps: the default list on the map API's origin,
// the filling of the hosting key and the preview tile of a TileJSON's
// first tile template.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace BasemapAddresses {

// The four default raw addresses, in order: the empty text ("No Basemap"),
// then the streets, hybrid and basic TileJSON documents of the map API at
// `mapApi` (its origin; an empty address leaves bare paths that no download
// reaches). The key sits in them as "%1".
QStringList defaults(const QUrl& mapApi);

// The address to download for a raw address. A default (one of our own
// constants) gets its "%1" filled; a user's address gets only its "{key}"
// filled, never any other part touched. The key goes in percent-encoded.
QString resolve(const QString& rawUrl, bool isDefault, const QString& hostingKey);

// The tile template with "{x}", "{y}" and "{z}" each replaced by "0".
QString previewTile(const QString& tileTemplate);

}  // namespace BasemapAddresses
