#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/archive_server.h"
#include "support/updater_fixtures.h"
#include "uninstall_records.h"

namespace {

using updatertest::readLines;
using updatertest::waitUntil;
using updatertest::writeRecordingProgram;

// The built updater copied into "<root>/apps/Velmora Engine 14.1.2" beside
// a graphical program that records its start.
class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        updatertest::clearStores();
        running = root.filePath(QStringLiteral("apps/Velmora Engine 14.1.2"));
        QDir().mkpath(running);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_UPDATER_PATH), running + QStringLiteral("/velmora-engine-updater")));
        writeRecordingProgram(running + QStringLiteral("/velmora-engine-gui"), record(QStringLiteral("gui")));
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // A killed updater leaves its download folder in the test's folder.
        const QString temporary = root.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temporary);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        process.setProcessEnvironment(environment);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString record(const QString& name) const { return root.filePath(name + QStringLiteral(".record")); }
    void start(const QStringList& arguments)
    {
        process.start(running + QStringLiteral("/velmora-engine-updater"), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    bool waitForLog(const QString& text)
    {
        return waitUntil([&] {
            log += QString::fromUtf8(process.readAll());
            return log.contains(text) || process.state() == QProcess::NotRunning;
        }) && log.contains(text);
    }
    bool waitForEnd(int milliseconds = 15000)
    {
        const bool ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, milliseconds);
        log += QString::fromUtf8(process.readAll());
        return ended;
    }

    QTemporaryDir root;
    QString running;
    QProcess process;
    QString log;
};

TEST_F(UpdaterProgramTest, AnyOtherArgumentCountEndsAtOnceWithoutAWindow)
{
    const QStringList cases[] = {{}, {QStringLiteral("14.2.0")},
                                 {QStringLiteral("14.2.0"), QStringLiteral("-cleanup"), QStringLiteral("a"), QStringLiteral("b")}};
    for (const QStringList& arguments : cases) {
        start(arguments);
        ASSERT_TRUE(waitForEnd(5000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 255) << arguments.join(' ').toStdString();
        EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        log.clear();
    }
}

TEST_F(UpdaterProgramTest, CleanUpWithTwoArgumentsHasAnEmptyUninstallerAndStartsTheProgram)
{
    start({QStringLiteral("14.2.0.3512"), QStringLiteral("-cleanup")});
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Cleaning up after the update to 14.2.0 (old uninstaller: \"\")")))
        << log.toStdString();
    EXPECT_EQ(readLines(record(QStringLiteral("gui"))), QStringList{running + QStringLiteral("/velmora-engine-gui")});
}

TEST_F(UpdaterProgramTest, InstallModeIgnoresAThirdArgumentAndShowsDownloadErrors)
{
    updatertest::ArchiveServer server;
    const QString address = server.address(QStringLiteral("/velmora-engine-14.2.0-linux-x86_64.tar.gz"));
    start({QStringLiteral("14.2.0.3512"), address, QStringLiteral("ignored")});
    ASSERT_TRUE(waitForLog(QStringLiteral("Updating to Velmora Engine 14.2.0 - Error!"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Updating to 14.2.0 from ") + address));
    EXPECT_TRUE(log.contains(QStringLiteral("Not Found"))) << log.toStdString();
    EXPECT_EQ(server.requestedPaths(), QStringList{QStringLiteral("/velmora-engine-14.2.0-linux-x86_64.tar.gz")});
    EXPECT_EQ(process.state(), QProcess::Running) << "the window waits for the user";
}

bool anyProcessRuns(const QString& program)
{
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        if (QFileInfo(processes.next() + QStringLiteral("/exe")).symLinkTarget() == program) return true;
    }
    return false;
}

TEST_F(UpdaterProgramTest, InstallsASignedArchiveRemovesTheOldVersionAndStartsTheNewProgram)
{
    // The archive holds this very updater and a recording graphical program.
    const QString content = root.filePath(QStringLiteral("content"));
    QDir().mkpath(content);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_UPDATER_PATH), content + QStringLiteral("/velmora-engine-updater")));
    writeRecordingProgram(content + QStringLiteral("/velmora-engine-gui"), record(QStringLiteral("gui")));
    const QString archive = root.filePath(QStringLiteral("velmora-engine-14.2.0-linux-x86_64.tar.gz"));
    ASSERT_TRUE(updatertest::makeArchive(content, archive));
    const updatertest::SigningKey key = updatertest::makeSigningKey(root.path());
    ASSERT_TRUE(updatertest::signFile(key, archive));
    updatertest::setPublicKey(key.publicHex);
    updatertest::ArchiveServer server;
    server.serve(QStringLiteral("/velmora-engine-14.2.0-linux-x86_64.tar.gz"), {updatertest::readFile(archive)});
    server.serve(QStringLiteral("/velmora-engine-14.2.0-linux-x86_64.tar.gz.sig"), {updatertest::readFile(archive + ".sig")});
    // The running version's uninstaller records how it was run.
    const QString oldUninstaller = running + QStringLiteral("/uninstall");
    writeRecordingProgram(oldUninstaller, record(QStringLiteral("uninstall")));
    UninstallRecords records;
    records.setValue(QStringLiteral("VelmoraEngine14.1.2_is1"), UninstallRecords::uninstallString, oldUninstaller);
    records.commit();

    start({QStringLiteral("14.2.0.3512"), server.address(QStringLiteral("/velmora-engine-14.2.0-linux-x86_64.tar.gz"))});
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();

    const QString fresh = root.filePath(QStringLiteral("apps/Velmora Engine 14.2.0"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(record(QStringLiteral("gui"))); }))
        << log.toStdString() << readLines(record(QStringLiteral("uninstall"))).join(' ').toStdString();
    EXPECT_EQ(readLines(record(QStringLiteral("gui"))), QStringList{fresh + QStringLiteral("/velmora-engine-gui")});
    EXPECT_EQ(readLines(record(QStringLiteral("uninstall"))),
              (QStringList{oldUninstaller, QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                           QStringLiteral("/NORESTART"), QStringLiteral("/Autoupdate=true")}));
    const QString freshUpdater = fresh + QStringLiteral("/velmora-engine-updater");
    EXPECT_TRUE(waitUntil([&] { return !anyProcessRuns(freshUpdater); }, 10000)) << "the new updater ends after 2 s";
}

}  // namespace
