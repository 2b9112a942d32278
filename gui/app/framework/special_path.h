#pragma once
// Whether a path names a FIFO, a device or a socket, looked at without
// opening it, and the text refusing one: Qt Core only, a library of its own
// (`velmora_special_path`) that the network core of cloud publishing links
// too, so that the graphical program and the console uploader refuse such a
// file by the same rule (special_file.h says why it is refused).

#include <QString>

// True when the path names a FIFO, a device or a socket (links followed);
// false for a regular file, a folder and a path that names nothing.
bool isSpecialFile(const QString& path);

// "<path>: Not a regular file.", as plain text.
QString notRegularFileText(const QString& path);
