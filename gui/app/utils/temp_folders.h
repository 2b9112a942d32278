#pragma once
// The program's temporary folders and whole-file reads. Never throw, never
// show messages: failures give an empty value and a warning in the Qt log.
//
// The temporary root is private to the user: Qt's cache location + "/temp/",
// created with mode 0700, never a folder shared by all users.

#include <QByteArray>
#include <QString>

namespace Utils {

// "<cache location>/temp/", created 0700 when missing (narrowed when wider);
// always ends in "/".
QString tempRoot();
// tempRoot + uid + "/" for the preview source of that identifier; empty when
// the uid is no single folder name.
QString sourceTempDir(const QString& uid);
// tempRoot + uid + "/vrt/" + file name + ".vrt"; empty when the uid or the
// file name is no single path component.
QString vrtPath(const QString& uid, const QString& fileName);
// Deletes the temporary root with all it holds; links are removed, never
// followed.
void removeTempRoot();
// The whole file, or an empty array when it cannot be read.
QByteArray readFile(const QString& path);

// A name usable as one path component: not empty, not "." or "..", no "/".
bool isSinglePathComponent(const QString& name);

}  // namespace Utils
