#pragma once
// The files an installation brought into its folder, and their removal. A
// release archive lists its files in "CONTENTS" (one name a line); an
// installation without that list (an older release), or with one that
// cannot be read, is taken to hold at most the files every release has
// carried. Only plain names directly in the folder count, and only a
// regular file at such a name is removed: a link is never followed nor
// taken, a folder never entered. The folder goes last, and only when
// nothing else is left in it.

#include <QString>
#include <QStringList>

struct InstallationRemoval {
    bool folderRemoved = false;
    QString problem;   // what could not be removed, naming it; empty when the installation's files are gone
    QStringList left;  // when the folder stays: what else it holds, sorted
};

// Removes the installation's files from `folder` (an absolute path), then
// the folder when it is left empty.
InstallationRemoval removeInstallation(const QString& folder);
