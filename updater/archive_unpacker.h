#pragma once
// Unpacks a release archive (gzip-compressed tar) into an empty folder, in
// process. Only regular files and folders with relative names that stay
// inside the folder are written; the first entry of any other kind (a
// symbolic or hard link, a device, a pipe) or name (absolute, with a ".."
// part, or a second entry of one name) ends the unpacking before it is
// written. A second check walks a folder without following links and names
// the first entry that is not a regular file or folder, or a file with more
// than one link.

#include <QString>

namespace archiveunpacker {

struct Result {
    enum Kind { Unpacked, Refused, Unreadable, WriteFailed };
    Kind kind = Unpacked;
    QString entry;  // the refused entry's name as the archive holds it
};

Result unpack(const QString& archivePath, const QString& folder);
// The path below `folder` of its first entry that is not a plain file or
// folder; empty when there is none.
QString firstOddEntry(const QString& folder);

}  // namespace archiveunpacker
