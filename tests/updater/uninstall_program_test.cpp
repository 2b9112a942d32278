#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/updater_fixtures.h"
#include "uninstall_records.h"

namespace {

// `uninstall` copied into a folder, recorded as version 14.1.2 beside a
// record of another installation.
int runUninstall(const QString& folder, bool withUpdater)
{
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(VELMORA_UNINSTALL_PATH), folder + QStringLiteral("/uninstall"));
    if (withUpdater) updatertest::writeFile(folder + QStringLiteral("/velmora-engine-updater"), "program");
    UninstallRecords records;
    records.setValue(QStringLiteral("VelmoraEngine14.1.2_is1"), UninstallRecords::uninstallString,
                     folder + QStringLiteral("/uninstall"));
    records.setValue(QStringLiteral("VelmoraEngine14.2.0_is1"), UninstallRecords::uninstallString,
                     QStringLiteral("/elsewhere/uninstall"));
    records.setValue(UninstallRecords::productKey, UninstallRecords::previousVersion, QStringLiteral("14.1.2"));
    records.commit();
    QProcess process;
    process.start(folder + QStringLiteral("/uninstall"),
                  {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                   QStringLiteral("/Autoupdate=true")});
    process.waitForFinished(30000);
    return process.exitCode();
}

TEST(UninstallProgram, RemovesAnInstallationFolderAndItsRecordOnly)
{
    updatertest::clearStores();
    EXPECT_TRUE(UninstallRecords().fileName().endsWith(QStringLiteral("/Velmora AG/Uninstall.conf")))
        << UninstallRecords().fileName().toStdString();
    QTemporaryDir root;
    const QString installation = root.filePath(QStringLiteral("apps/Velmora Engine 14.1.2"));
    EXPECT_EQ(runUninstall(installation, true), 0);
    EXPECT_FALSE(QFileInfo::exists(installation));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("apps"))));
    const UninstallRecords records;
    EXPECT_EQ(records.keys(), (QStringList{QStringLiteral("Velmora Engine"), QStringLiteral("VelmoraEngine14.2.0_is1")}));
}

TEST(UninstallProgram, AFolderThatIsNoInstallationStays)
{
    updatertest::clearStores();
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("downloads"));
    updatertest::writeFile(folder + QStringLiteral("/photo.jpg"), "keep me");
    EXPECT_EQ(runUninstall(folder, false), 1);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/photo.jpg")));
    EXPECT_FALSE(UninstallRecords().value(QStringLiteral("VelmoraEngine14.1.2_is1"), UninstallRecords::uninstallString).isEmpty());
}

}  // namespace
