/*
 * Opens tile-set files read-only for one operation at a time and reads single tiles from them,
 * with the quoting and failure helpers the previews share. readStoredTile() makes its own
 * TileSetConnection on each call, so calls share no connection. It reports trouble by a log line
 * and a null pointer, whereas failTileSet() logs and throws.
 */
#include "preview/sources/packages/tile_set_connection.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "app/framework/common_exception.h"
#include "app/framework/special_file.h"

TileSetConnection::TileSetConnection(const QString& path) : name_(QUuid::createUuid().toString())
{
    // Qt registers connections by name, and adding a name already in use would replace the earlier
    // connection; the fresh UUID prevents that.
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    database_.setDatabaseName(path);
    // Connect options count only when set before open(). Read-only mode also keeps SQLite from
    // creating a file that is missing.
    database_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // SQLite would wait for good on a FIFO in the file's place or beside it
    // (its journal), whatever thread opens it.
    open_ = waitingTileSetText(path).isEmpty() && database_.open();
}

TileSetConnection::~TileSetConnection()
{
    database_.close();
    // removeDatabase() expects no handle to be left, so the member gives up its own first. Queries
    // on the connection must be gone by then too, which declaring them after it ensures.
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QByteArray* readStoredTile(const QString& path, const QString& table, int z, int x, int y, int requestNumber)
{
    const QString prefix = QStringLiteral("[%1/%2/%3]#%4 - ").arg(z).arg(x).arg(y).arg(requestNumber);
    TileSetConnection connection(path);
    if (!connection.isOpen()) {
        qWarning().noquote() << prefix + QStringLiteral("Can't open database ") + path;
        return nullptr;
    }
    QSqlQuery query(connection.database());
    // SQL cannot bind a table name, so it goes into the text quoted; the three numbers are bound.
    const bool prepared = query.prepare(QStringLiteral("SELECT tile_data FROM %1 WHERE zoom_level = :zoom AND "
                                                       "tile_column = :column AND tile_row = :row")
                                            .arg(quotedIdentifier(table)));
    query.bindValue(QStringLiteral(":zoom"), z);
    query.bindValue(QStringLiteral(":column"), x);
    query.bindValue(QStringLiteral(":row"), y);
    if (!prepared || !query.exec()) {
        // A failed read is no missing tile: the caller must not keep it.
        qWarning().noquote() << prefix + QStringLiteral("SQLite error: ") + query.lastError().text();
        return nullptr;
    }
    auto* data = new QByteArray;
    if (query.next()) *data = query.value(0).toByteArray();
    return data;
}

QString quotedIdentifier(const QString& name)
{
    QString inner = name;
    // The name a"b becomes "a""b".
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void failTileSet(const QString& message)
{
    qWarning().noquote() << message;
    throw CommonException(message);
}
