/*
 * Checks where temporary files go and how they are removed. The root lies in the user's cache
 * folder, each source gets a subfolder named by its uid, and the whole tree can be deleted in one
 * call. The deletion test plants symbolic links to a folder outside, whose file must survive. The
 * tests share the root below the test home and create what they need themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/utils/temp_folders.h"
#include "preview/sources/base/viewer_source.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/message_capture.h"

namespace {

// Ends in a slash, as the tests append folder names directly to it.
QString expectedRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/temp/");
}

TEST(TempFolders, RootIsPrivateToTheUser)
{
    const QString root = Utils::tempRoot();
    EXPECT_EQ(root, expectedRoot());
    EXPECT_TRUE(root.startsWith(guitest::testHome()));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &status), 0);
    // The mask drops the file type and keeps the permission bits: full access for the owner, none
    // for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(TempFolders, SourceFoldersAreNamedByUidAndRefuseAnEmptyOne)
{
    const QString path = guitest::testHome() + QStringLiteral("/world.tif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    const ViewerSource source(path, 0, nullptr);
    EXPECT_EQ(Utils::sourceTempDir(source.uid()), expectedRoot() + source.uid() + QStringLiteral("/"));
    EXPECT_EQ(Utils::vrtPath(source.uid(), source.filename()),
              expectedRoot() + source.uid() + QStringLiteral("/vrt/world.tif.vrt"));

    // A default-constructed source has no uid. An empty path is returned for it, since a path
    // without the uid would point at the root shared by all sources.
    const ViewerSource unnamed;
    EXPECT_EQ(Utils::sourceTempDir(unnamed.uid()), QString());
    EXPECT_EQ(Utils::vrtPath(unnamed.uid(), unnamed.filename()), QString());
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Refused source")), 2);
}

TEST(TempFolders, RemovingTheRootNeverFollowsLinks)
{
    QDir outside(guitest::testHome() + QStringLiteral("/outside"));
    ASSERT_TRUE(outside.mkpath(QStringLiteral(".")));
    QFile kept(outside.filePath(QStringLiteral("kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    const QString root = Utils::tempRoot();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("source/vrt")));
    // A recursive delete that entered this link would remove kept.txt in the folder outside.
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("source/link")));
    Utils::removeTempRoot();
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(kept.exists());

    // The root itself replaced by a link: the link goes, its target stays.
    QDir().mkpath(QFileInfo(QDir::cleanPath(root)).absolutePath());
    // cleanPath drops the trailing slash. With the slash, the path would name the folder behind
    // the link and not the link itself.
    ASSERT_TRUE(QFile::link(outside.path(), QDir::cleanPath(root)));
    Utils::removeTempRoot();
    // isSymLink looks at the link itself, whereas exists() would follow it to the target.
    EXPECT_FALSE(QFileInfo(QDir::cleanPath(root)).isSymLink());
    EXPECT_TRUE(kept.exists());
}

TEST(TempFolders, ReadFileOfMissingFileIsEmpty)
{
    EXPECT_TRUE(Utils::readFile(guitest::testHome() + QStringLiteral("/missing")).isEmpty());
    QFile file(guitest::testHome() + QStringLiteral("/data.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    EXPECT_EQ(Utils::readFile(file.fileName()), QByteArray("abc"));
}

}  // namespace
