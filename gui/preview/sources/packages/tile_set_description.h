#pragma once
// A tile set's description as the previews read it: within the bound the
// console programs keep, with zoom levels read as they read them. A tile
// set past the bound is refused, named, before its description costs
// memory.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The metadata rows of the SQLite tile set at path whose names are listed,
// as name and value (a NULL value as a null variant), in the order they come
// back. No rows without a metadata table. Raises CommonException naming the
// file when it does not open or its description holds more than the bound.
QList<QPair<QString, QVariant>> storedDescriptionRows(const QString& path, const QStringList& names);

// The bytes of a folder tile set's metadata.json at path. Raises
// CommonException naming the file when it is larger than the bound, or with
// "Can't read " and the file when it is no regular file or cannot be read.
QByteArray folderDescription(const QString& path);

// Reads the map's "minzoom" and "maxzoom", when there, as the core reads a
// description's levels ("14.0" is 14) and puts them back as integers.
// Raises CommonException naming the file for a level beyond any an int
// holds, which would otherwise wrap round.
void readZoomLevels(QVariantMap& map, const QString& path);

// One zoom level text as readZoomLevels reads it, for the given key.
int zoomLevel(const QString& text, const QString& key, const QString& path);

// The side in pixels of the pyramid down to maxZoom, 256 · 2^maxZoom, held
// within an int (deep levels would overflow it); level 0 for a negative one.
int pyramidSide(int maxZoom);
