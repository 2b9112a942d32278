#pragma once
// Files the user names, and files a finished task left, are opened on the
// window's thread or on a thread the window waits for. Opening a FIFO waits
// for a writer, and a device may never answer; looking at what a path names
// does not wait. So such a path is looked at first, and what is neither a
// regular file nor a folder (links followed) is refused, naming it.

#include <QString>

#include "app/framework/special_path.h"

// notRegularFileText for a message shown as rich text, the path escaped.
QString notRegularFileRichText(const QString& path);

// A tile set (an SQLite file) is more than the named file: SQLite also opens
// the "-journal" beside it to look for a hot journal, and the "-wal". The
// core's rule for its stores tells whether one of the three is a FIFO, a
// device or a socket; the text refusing the first such file, as above, or
// empty when none is (a folder and a missing file are fine).
QString waitingTileSetText(const QString& path);

// A tile set whose description holds more than a description may is refused
// before anything reads it whole: a preview's query or a copy would hold
// every byte. The refusal naming it, as plain text ("PATH: Its description
// holds more than 16 MB, ..."), or naming the file beside it that SQLite
// would wait on; empty for a tile set within the bound and for any file that
// is no SQLite database. The check opens the file with SQLite: it is asked
// where a wait cannot hold the window, on a loader's or a worker's thread.
QString tileSetBoundText(const QString& path);
