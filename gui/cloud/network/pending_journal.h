#pragma once
// A tile set (an SQLite file, MBTiles or GeoPackage) whose write-ahead log
// beside it still holds changes: a program that writes it in WAL mode, or
// one that ended without folding its log in, leaves the newest rows in the
// "-wal" file and not in the tile set itself, so the tile set alone is not
// the whole of it. Looked at by the log's size only, without opening it or
// the tile set: nothing is read, written or folded in, and a log that is a
// FIFO never holds the look.

#include <QString>

// The path of the log beside `path` that holds at least one frame (more
// than its 32-byte header), or empty when there is none: no log, an empty
// one, a header alone, or a log that is not a regular file. SQLite keeps
// the log beside the file a link leads to, so a link's target is looked
// beside too.
QString pendingJournal(const QString& path);
