#pragma once
// A read-only SQLite connection of its own on a tile-set file, for one
// operation: a fresh, uniquely named connection, closed and removed again
// when the object goes, so tile sets can be read from any thread.

#include <QSqlDatabase>
#include <QString>

class TileSetConnection {
public:
    explicit TileSetConnection(const QString& path);
    ~TileSetConnection();
    TileSetConnection(const TileSetConnection&) = delete;
    TileSetConnection& operator=(const TileSetConnection&) = delete;

    bool isOpen() const { return open_; }
    QSqlDatabase& database() { return database_; }

private:
    QString name_;
    QSqlDatabase database_;
    bool open_ = false;
};

// Logs the message and raises it as a CommonException: a tile set that
// cannot be previewed.
[[noreturn]] void failTileSet(const QString& message);

// The data of the tile at (z, x, y) of the table, as stored and owned by the
// caller: null when the file does not open or the query fails, empty when no
// such tile is stored. The table name is quoted, so any name the file holds
// reads that table and nothing else. The log lines name the tile and the
// request.
QByteArray* readStoredTile(const QString& path, const QString& table, int z, int x, int y, int requestNumber);

// The name as an SQL identifier: in double quotes, inner quotes doubled.
QString quotedIdentifier(const QString& name);
