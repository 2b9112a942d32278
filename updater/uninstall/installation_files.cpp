#include "installation_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

const char* const listName = "CONTENTS";
// Far more than the names of a release take.
constexpr qsizetype longestList = 64 * 1024;

// What every release archive has carried; scripts/make-release-archive packs
// no other file without listing it.
QStringList releaseFileNames()
{
    return {QStringLiteral("velmora-engine-updater"), QStringLiteral("uninstall"), QStringLiteral("VERSION"),
            QStringLiteral("velmora-engine"), QStringLiteral("velmora-merge-mbtiles"),
            QStringLiteral("velmora-engine-gui"), QStringLiteral("velmora-upload")};
}

bool isPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// Reads the file to its end, at most one byte past the bound; false on a
// read error.
bool readToEnd(int descriptor, QByteArray& content)
{
    content.resize(longestList + 1);
    qsizetype filled = 0;
    while (filled < content.size()) {
        const ssize_t read = ::read(descriptor, content.data() + filled, static_cast<size_t>(content.size() - filled));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return false;
        if (read == 0) break;
        filled += read;
    }
    content.truncate(filled);
    return true;
}

// The list's bytes, read without following a link and without waiting on
// a FIFO; empty when there is no readable list within the bound. A list
// longer than the bound is not read in part: its end would be lost, and
// the name the cut goes through would be taken short.
QByteArray readList(int folder)
{
    const int descriptor = ::openat(folder, listName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return {};
    QByteArray content;
    struct stat facts {};
    const bool read = ::fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size <= longestList &&
                      readToEnd(descriptor, content);
    ::close(descriptor);
    return read && content.size() <= longestList ? content : QByteArray();
}

QStringList installationFileNames(int folder)
{
    const QByteArray list = readList(folder);
    if (list.isEmpty()) return releaseFileNames();
    QStringList names;
    for (const QByteArray& line : list.split('\n')) {
        if (isPlainName(line)) names << QFile::decodeName(line);
    }
    // The list itself goes with the files it names.
    names << QString::fromLatin1(listName);
    names.removeDuplicates();
    return names;
}

QString systemError(const QString& what)
{
    return QStringLiteral("%1 could not be removed: %2")
        .arg(QDir::toNativeSeparators(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Removes the regular file of that name, if one is there; a problem naming
// it when it stays.
QString removeFile(int folder, const QString& folderPath, const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat facts {};
    if (::fstatat(folder, encoded.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? QString() : systemError(QDir(folderPath).filePath(name));
    // Not what a release brings: a user's link, folder or special file.
    if (!S_ISREG(facts.st_mode)) return {};
    if (::unlinkat(folder, encoded.constData(), 0) != 0 && errno != ENOENT)
        return systemError(QDir(folderPath).filePath(name));
    return {};
}

}  // namespace

InstallationFolder::InstallationFolder(const QString& path) : path_(path)
{
    const QByteArray encoded = QFile::encodeName(path);
    descriptor_ = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ >= 0) {
        kind_ = Kind::Folder;
        // Read once: what is looked at and what is removed follow one list.
        brought_ = installationFileNames(descriptor_);
        return;
    }
    openError_ = errno;
    // What lies there, only to say why it is not taken.
    struct stat facts {};
    if (::lstat(encoded.constData(), &facts) != 0) kind_ = errno == ENOENT ? Kind::Missing : Kind::Unreadable;
    else if (S_ISLNK(facts.st_mode)) kind_ = Kind::Link;
    else if (!S_ISDIR(facts.st_mode)) kind_ = Kind::NotAFolder;
    else kind_ = Kind::Unreadable;
}

InstallationFolder::~InstallationFolder()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

QStringList InstallationFolder::strayEntries() const
{
    if (descriptor_ < 0) return {};
    // A listing of its own, so that the folder's descriptor stays as it is.
    const int listing = ::openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0) ::close(listing);
        return {QStringLiteral(".")};  // unreadable: nothing in it is known to be an installation's
    }
    QStringList stray;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat facts {};
        if (::fstatat(descriptor_, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        const QString decoded = QFile::decodeName(name);
        if (!S_ISREG(facts.st_mode) || !brought_.contains(decoded)) stray << decoded;
    }
    ::closedir(entries);
    stray.sort();
    return stray;
}

InstallationRemoval InstallationFolder::remove()
{
    InstallationRemoval removal;
    if (descriptor_ < 0) {
        errno = openError_ ? openError_ : ENOENT;
        removal.problem = systemError(path_);
        return removal;
    }
    for (const QString& name : brought_) {
        removal.problem = removeFile(descriptor_, path_, name);
        if (!removal.problem.isEmpty()) return removal;
    }
    const QByteArray path = QFile::encodeName(path_);
    if (::rmdir(path.constData()) == 0) {
        removal.folderRemoved = true;
    } else if (errno == ENOTEMPTY || errno == EEXIST) {
        removal.left = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name);
    } else {
        removal.problem = systemError(path_);
    }
    return removal;
}

InstallationRemoval removeInstallation(const QString& folderPath)
{
    return InstallationFolder(folderPath).remove();
}
