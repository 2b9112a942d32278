/*
 * Checks how the folder for a new version is derived from the running one's, and how a path is
 * judged to lie inside a folder. The paths are examples that need not exist, Windows ones among
 * them, so the expectations rest on their text alone.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "install_folders.h"

namespace {

struct FolderCase {
    const char* applicationFolder;
    const char* newVersion;
    const char* fullVersion;
    const char* parent;
    const char* target;
};

TEST(InstallFolders, NewVersionGoesBesideTheRunningOne)
{
    const FolderCase cases[] = {
        {"/opt/apps/Velmora Engine 14.1.2", "14.2.0", "14.2.0.3512", "/opt/apps/",
         "/opt/apps/Velmora Engine 14.2.0"},
        {"C:/Program Files/Velmora Engine 14.1.2", "14.2.0", "14.2.0", "C:/Program Files/",
         "C:/Program Files/Velmora Engine 14.2.0"},
        // The first occurrence of the running folder's name cuts the parent.
        {"/srv/Velmora Engine 14.1.2/copy/Velmora Engine 14.1.2", "15", "15", "/srv/",
         "/srv/Velmora Engine 15"},
        // Two builds sharing three version parts: the full version names the
        // new folder, never the running one.
        {"/opt/Velmora Engine 14.1.2", "14.1.2", "14.1.2.7", "/opt/", "/opt/Velmora Engine 14.1.2.7"},
    };
    for (const FolderCase& c : cases) {
        const InstallFolders folders =
            installFoldersFor(QString::fromUtf8(c.applicationFolder), QString::fromUtf8(c.newVersion),
                              QString::fromUtf8(c.fullVersion));
        // The parent keeps its closing slash, so parent plus folder name is the target.
        EXPECT_EQ(folders.parent, QString::fromUtf8(c.parent)) << c.applicationFolder;
        EXPECT_EQ(folders.target, QString::fromUtf8(c.target)) << c.applicationFolder;
    }
}

TEST(InstallFolders, InsideMeansTheFolderOrBelowIt)
{
    EXPECT_TRUE(isInsideFolder(QStringLiteral("/opt/V 1/uninstall"), QStringLiteral("/opt/V 1")));
    // The ".." has to be resolved before comparing, which leaves /opt/V 1/uninstall. A slash at
    // the end of the folder makes no difference.
    EXPECT_TRUE(isInsideFolder(QStringLiteral("/opt/V 1/x/../uninstall"), QStringLiteral("/opt/V 1/")));
    // "/opt/V 1" is a textual prefix of "/opt/V 10/uninstall", so the comparison has to end at a
    // separator.
    EXPECT_FALSE(isInsideFolder(QStringLiteral("/opt/V 10/uninstall"), QStringLiteral("/opt/V 1")));
    EXPECT_FALSE(isInsideFolder(QStringLiteral("/opt/uninstall"), QStringLiteral("/opt/V 1")));
    // A relative path is never taken from the working folder.
    const QString working = QDir::currentPath();
    // Each pair would match if its relative side were resolved against the working folder, which
    // is why the other side is built from that folder.
    EXPECT_FALSE(isInsideFolder(QStringLiteral("V 1/uninstall"), working + QStringLiteral("/V 1")));
    EXPECT_FALSE(isInsideFolder(working + QStringLiteral("/V 1/uninstall"), QStringLiteral("V 1")));
}

}  // namespace
