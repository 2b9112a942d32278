#pragma once
// The files an installation brought into its folder, and their removal. A
// release archive lists its files in "CONTENTS" (one name a line); an
// installation without that list (an older release), or with one that
// cannot be read or is longer than any release's (64 KiB: never taken in
// part), is taken to hold at most the files every release has carried. Only plain names directly in the folder count, and only a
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

// A folder opened once, without following a link, so that what is looked at
// in it and what is removed from it are the same folder whatever happens to
// its path meanwhile.
class InstallationFolder {
public:
    enum class Kind {
        Missing,     // nothing at the path
        Folder,      // a folder, opened
        Link,        // a symbolic link, never followed
        NotAFolder,  // a file or anything else
        Unreadable,  // a folder that cannot be opened
    };

    explicit InstallationFolder(const QString& path);
    ~InstallationFolder();
    InstallationFolder(const InstallationFolder&) = delete;
    InstallationFolder& operator=(const InstallationFolder&) = delete;

    Kind kind() const { return kind_; }
    // What the folder holds that no installation brought (anything but a
    // regular file at one of the installation's names), sorted; empty when
    // it holds only an installation's files, whole or in part.
    QStringList strayEntries() const;
    // Removes the installation's files, then the folder when it is left empty.
    InstallationRemoval remove();

private:
    QString path_;
    QStringList brought_;  // the installation's file names, read when the folder is opened
    int descriptor_ = -1;
    int openError_ = 0;
    Kind kind_ = Kind::Missing;
};

// Removes the installation's files from `folder` (an absolute path), then
// the folder when it is left empty.
InstallationRemoval removeInstallation(const QString& folder);
