#pragma once
// Reading a georeference sidecar file the user chose (a world file, an
// OziExplorer .map, a MapInfo .tab or a coordinate-system text), on a
// worker: the file may be a FIFO or sit on a share that never answers, and
// the window must keep answering. What a page shows of it is made from the
// read when it comes back to the window's thread.

#include <QString>

#include "job/georef/georeference_file.h"

struct SupportiveFileRead {
    QString path;
    // The path names a FIFO, a device or a socket: it was not opened.
    bool special = false;
    // A reader accepted it; `file` holds what it found.
    bool loaded = false;
    GeoreferenceFile file;
};

// Reads the file on the calling thread, which must not be the window's.
SupportiveFileRead readSupportiveFile(const QString& path);
