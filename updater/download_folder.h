#pragma once
// The updater's private download folder in the temporary folder
// ("velmora-update-download-XXXXXX", the user's alone), locked (the lock
// file "<folder>.lock" beside it) by the running updater for as long as it
// exists and removed with it. A folder of
// that name whose lock no running updater holds was left by an updater that
// was killed; `removeAbandoned` removes such folders.

#include <memory>

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

class DownloadFolder {
public:
    DownloadFolder();

    bool isValid() const { return lock_ != nullptr; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    static void removeAbandoned();

private:
    QTemporaryDir folder_;
    std::unique_ptr<QLockFile> lock_;  // declared last: unlocked before the folder goes
};
