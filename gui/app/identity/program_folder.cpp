/*
 * Works out once where the running program lies and keeps the answer for the life of the process.
 * A platform-specific step names the program file, then the shared step makes its folder canonical
 * and joins the file name to it. A failure at either step leaves path and file empty and puts the
 * reason in the problem text.
 */
#include "app/identity/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#else
#include <QCoreApplication>
#endif

namespace {

QString programGone(const QString& file)
{
    return QStringLiteral("The program file %1 is gone (its folder was removed or renamed since it started); "
                          "nothing was changed.")
        .arg(QDir::toNativeSeparators(file));
}

const QString programUnnamed =
    QStringLiteral("This program cannot tell which file it was started from; nothing was changed.");

#ifdef Q_OS_LINUX

// The path the system records for the running program, when that path
// still names the very file that runs (a file of that name put there since
// is not it).
QString runningFile(QString* problem)
{
    const char* const self = "/proc/self/exe";
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(self, target.data(), target.size());
    // readlink cuts a long path without saying so, so a result that fills all 4096 bytes counts as
    // a failure; 4095 is the longest accepted.
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
        *problem = programUnnamed;
        return {};
    }
    const QByteArray path(target.data(), length);
    struct stat running {};
    struct stat named {};
    // Device and inode together identify a file. The /proc link still leads to the running file
    // after its name is gone, so a new file under the old name shows a different pair.
    if (::stat(self, &running) != 0 || ::stat(path.constData(), &named) != 0 || running.st_dev != named.st_dev ||
        running.st_ino != named.st_ino) {
        // The system marks the path of a removed program file so.
        const QByteArray removedMark = " (deleted)";
        *problem = programGone(QFile::decodeName(path.endsWith(removedMark) ? path.chopped(removedMark.size()) : path));
        return {};
    }
    return QFile::decodeName(path);
}

#else

QString runningFile(QString* problem)
{
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) *problem = programUnnamed;
    else if (!QFileInfo(path).isFile()) *problem = programGone(path);
    // The problem text doubles as the failure flag, so it must be empty on entry.
    return problem->isEmpty() ? path : QString();
}

#endif

ProgramFolder lookUpProgramFolder()
{
    ProgramFolder found;
    const QString file = runningFile(&found.problem);
    if (file.isEmpty()) return found;
    // Empty when the file no longer exists, which can happen between the two steps.
    const QString folder = QFileInfo(file).canonicalPath();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        found.problem = programGone(file);
        return found;
    }
    found.path = folder;
    found.file = QDir(folder).filePath(QFileInfo(file).fileName());
    return found;
}

}  // namespace

const ProgramFolder& programFolder()
{
    // A failed lookup is kept too; later calls do not try again.
    static const ProgramFolder found = lookUpProgramFolder();
    return found;
}
