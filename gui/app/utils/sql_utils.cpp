/*
 * Tells tile-set formats apart by looking into the SQLite schema rather than at the file name.
 * Both public checks pass a lambda to probe, which opens the file on a throwaway connection, runs
 * the lambda and tears the connection down. The lambda may use the database only during that call,
 * and a query that fails counts as a "no".
 */
#include "app/utils/sql_utils.h"

#include <functional>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include "app/framework/special_file.h"

namespace SqlUtils {

namespace {

// Runs the probe on a read-only connection of its own, then closes and
// removes that connection; false when the file does not open, or when it or
// the journal beside it is a file SQLite would wait on.
bool probe(const QString& path, const std::function<bool(QSqlDatabase&)>& check)
{
    // Qt keeps connection names process-wide, so a random name stops parallel probes from
    // replacing each other's connection.
    const QString connection = QUuid::createUuid().toString();
    bool answer = false;
    {
        // The inner block ends the life of this object before removeDatabase, which needs the
        // connection to be out of use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // The waiting check must come first, because opening such a file could block.
        if (waitingTileSetText(path).isEmpty() && database.open()) answer = check(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return answer;
}

bool hasRow(QSqlQuery& query)
{
    return query.exec() && query.next();
}

bool hasTables(QSqlDatabase& database, const QStringList& tables)
{
    for (const QString& table : tables) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE (type='table' OR "
                                     "type='view') AND name=:table"));
        query.bindValue(QStringLiteral(":table"), table);
        if (!hasRow(query)) return false;
    }
    return true;
}

bool hasContentOfType(QSqlDatabase& database, const QString& statement)
{
    QSqlQuery query(database);
    query.prepare(statement);
    return hasRow(query);
}

}  // namespace

bool isMBTiles(const QString& path)
{
    return probe(path, [](QSqlDatabase& database) {
        return hasTables(database, {QStringLiteral("metadata"), QStringLiteral("tiles")});
    });
}

bool isGeoPackage(const QString& path)
{
    return probe(path, [](QSqlDatabase& database) {
        if (!hasTables(database, {QStringLiteral("gpkg_contents"),
                                  QStringLiteral("gpkg_spatial_ref_sys"),
                                  QStringLiteral("gpkg_tile_matrix_set"),
                                  QStringLiteral("gpkg_tile_matrix")}))
            return false;
        // One row is enough, and the second query runs only when the first found none.
        return hasContentOfType(database, QStringLiteral("SELECT table_name FROM gpkg_contents "
                                                         "WHERE data_type = 'tiles' LIMIT 1")) ||
               hasContentOfType(database, QStringLiteral("SELECT table_name FROM gpkg_contents "
                                                         "WHERE data_type = 'vector-tiles' LIMIT 1"));
    });
}

}  // namespace SqlUtils
