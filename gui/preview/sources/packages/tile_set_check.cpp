#include "preview/sources/packages/tile_set_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include "app/framework/special_file.h"
#include "app/utils/sql_utils.h"
#include "preview/sources/packages/folder_source.h"
#include "preview/sources/packages/tile_set_connection.h"

namespace {

// A tile file z/x/y.ext below the folder; the search ends at the first.
bool folderHoldsTile(const QString& folder)
{
    static const QRegularExpression tilePath(QStringLiteral("^\\d+/\\d+/\\d+\\.\\w+$"));
    const QDir root(folder);
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (tilePath.match(root.relativeFilePath(files.next())).hasMatch()) return true;
    }
    return false;
}

bool firstRowOf(QSqlDatabase& database, const QString& statement, QString* firstColumn = nullptr)
{
    QSqlQuery query(database);
    if (!query.exec(statement) || !query.next()) return false;
    if (firstColumn) *firstColumn = query.value(0).toString();
    return true;
}

// The tile table the GeoPackage preview reads (raster first) holds a row.
bool geoPackageHoldsTile(QSqlDatabase& database)
{
    QString table;
    return firstRowOf(database,
                      QStringLiteral("SELECT table_name FROM gpkg_contents WHERE data_type IN ('tiles', 'vector-tiles') "
                                     "ORDER BY data_type = 'vector-tiles' LIMIT 1"),
                      &table) &&
           firstRowOf(database, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quotedIdentifier(table)));
}

}  // namespace

bool holdsPreviewTiles(const QString& path)
{
    // A FIFO put in the output's place, or as its journal, is refused
    // before anything opens it.
    if (path.isEmpty() || !waitingTileSetText(path).isEmpty()) return false;
    if (QFileInfo(path).isDir()) return FolderSource::isTileFolder(path) && folderHoldsTile(path);
    const bool geoPackage = SqlUtils::isGeoPackage(path);
    if (!geoPackage && !SqlUtils::isMBTiles(path)) return false;
    TileSetConnection connection(path);
    if (!connection.isOpen()) return false;
    return geoPackage ? geoPackageHoldsTile(connection.database())
                      : firstRowOf(connection.database(), QStringLiteral("SELECT 1 FROM tiles LIMIT 1"));
}
