#pragma once
// A tile set changed in place while it is being uploaded, as a tiler or a
// merger still writing it changes it (SQLite rewrites pages where they
// are): every byte replaced by another, its size kept.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fixtures {

// False when the file could not be rewritten.
inline bool rewriteInPlace(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    for (char& byte : bytes) byte = char(~byte);
    return file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace fixtures
