/*
 * Builds paths below a private cache folder and refuses names that would lead out of it. The path
 * getters go through tempRoot, so asking for a path also creates the root or narrows its mode,
 * while the folders below it are not created here. Removal works on the bare path and so does not
 * create the root first.
 */
#include "app/utils/temp_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Utils {

namespace {

QString tempRootPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/temp/");
}

// Creates the folder 0700 (parents as usual) or narrows an existing one.
void makePrivateFolder(const QString& path)
{
    // Cleaning drops the trailing slash. With it, absolutePath would name the folder itself and
    // mkpath would create it with the default mode.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    QDir().mkpath(QFileInfo(QDir::cleanPath(path)).absolutePath());
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning() << "Couldn't create temporary folder" << path;
        return;
    }
    // EEXIST may also mean a file or a link, so lstat looks at the entry itself and only a real
    // folder is narrowed: 0755 & 077 is 055, so that one becomes 0700.
    struct stat status {};
    if (::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        (status.st_mode & 077) != 0) {
        ::chmod(native.constData(), 0700);
    }
}

}  // namespace

bool isSinglePathComponent(const QString& name)
{
    // A zero character would cut the name short in C path calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString tempRoot()
{
    const QString root = tempRootPath();
    makePrivateFolder(root);
    return root;
}

QString sourceTempDir(const QString& uid)
{
    if (!isSinglePathComponent(uid)) {
        qWarning() << "Refused source identifier as a folder name:" << uid;
        return {};
    }
    return tempRoot() + uid + QLatin1Char('/');
}

QString vrtPath(const QString& uid, const QString& name)
{
    const QString folder = sourceTempDir(uid);
    if (folder.isEmpty()) return {};
    if (!isSinglePathComponent(name)) {
        qWarning() << "Refused source file name for a VRT file:" << name;
        return {};
    }
    return folder + QStringLiteral("vrt/") + name + QStringLiteral(".vrt");
}

void removeTempRoot()
{
    std::error_code error;
    const std::filesystem::path root(QFile::encodeName(QDir::cleanPath(tempRootPath())).toStdString());
    std::filesystem::remove_all(root, error);
    if (error) qWarning() << "Couldn't remove temporary folder" << tempRootPath() << error.message().c_str();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace Utils
