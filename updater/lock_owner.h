#pragma once
// What lies at the path of a lock file, judged without following a link and
// without waiting: QLockFile reads the file it finds there to learn its
// owner, so a FIFO at that path would hold the reader for good, and a link
// would have it read (or remove) some other file. Only a regular file is
// ever read, and no more than a lock holds.

#include <QString>
#include <QtGlobal>

struct LockOwner {
    enum Kind {
        Absent,     // nothing at the path
        NotRegular, // a link (dangling or not), folder, FIFO, socket or device
        Unknown,    // a regular file naming no owner: empty, cut short or unreadable
        Known,      // a regular file naming the process that wrote it
    };
    Kind kind = Absent;
    qint64 pid = 0;               // Known: the writer's process number
    qint64 ageMilliseconds = 0;   // Unknown, Known: since it was last written
    bool ownedByThisUser = false; // Unknown, Known
};

LockOwner lockOwnerOf(const QString& lockFile);

// True once the process has ended (also while it waits, a zombie, for its
// parent to collect it).
bool processHasEnded(qint64 pid);
