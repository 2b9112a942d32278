#pragma once
// A tile set in WAL mode whose writer has not folded its log in, as a
// program still writing it (or one that ended without a checkpoint) leaves
// it: the tables and the tile are in "PATH-wal", not in PATH itself. The
// writer's connection stays open while the object lives, since closing it
// folds the log in and removes it.

#include <sqlite3.h>

#include <QFile>
#include <QString>

namespace fixtures {

class OpenWalWriter {
public:
    OpenWalWriter(const QString& path, qint64 tileBytes) : path_(path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &database_) != SQLITE_OK) return;
        const QByteArray statements = QStringLiteral(
                                          "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                          "CREATE TABLE metadata (name TEXT, value TEXT);"
                                          "INSERT INTO metadata VALUES ('name', 'written'), ('format', 'png');"
                                          "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                                          "tile_row INTEGER, tile_data BLOB);"
                                          "INSERT INTO tiles VALUES (0, 0, 0, randomblob(%1));")
                                          .arg(tileBytes)
                                          .toUtf8();
        written_ = sqlite3_exec(database_, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OpenWalWriter() { sqlite3_close(database_); }
    OpenWalWriter(const OpenWalWriter&) = delete;
    OpenWalWriter& operator=(const OpenWalWriter&) = delete;

    bool written() const { return written_; }
    QString journal() const { return path_ + QStringLiteral("-wal"); }

private:
    QString path_;
    sqlite3* database_ = nullptr;
    bool written_ = false;
};

}  // namespace fixtures
