#pragma once
// Where a new version goes: a folder "Velmora Engine <version>" beside the
// running one. The parent is the running folder's path cut just before the
// first occurrence of the running folder's name (so it keeps its trailing
// "/"). When the short version would name the running folder itself (two
// builds sharing three version parts), the full version names the new one.

#include <QString>

struct InstallFolders {
    QString parent;
    QString target;
    QString version;  // the version in the target's name
};

InstallFolders installFoldersFor(const QString& applicationFolder, const QString& newVersion,
                                 const QString& fullVersion);
// True when `path` lies in `folder` or below it; a relative path (which only
// the working folder could resolve) lies nowhere.
bool isInsideFolder(const QString& path, const QString& folder);
