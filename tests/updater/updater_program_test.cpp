#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "lock_owner.h"
#include "support/archive_server.h"
#include "support/updater_fixtures.h"
#include "testkit/gui/scripted_http_server.h"
#include "uninstall_records.h"
#include "update_texts.h"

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
        // The updaters' download folders stay in the test's folder.
        QDir().mkpath(temporary());
        environment.insert(QStringLiteral("TMPDIR"), temporary());
        process.setProcessEnvironment(environment);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Serves a signed release archive of 14.2.0.3512 at `releasePath`: this
    // very updater and a recording graphical program.
    void serveRelease(updatertest::ArchiveServer& server)
    {
        const QString content = root.filePath(QStringLiteral("content"));
        QDir().mkpath(content);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_UPDATER_PATH), content + QStringLiteral("/velmora-engine-updater")));
        writeRecordingProgram(content + QStringLiteral("/velmora-engine-gui"), record(QStringLiteral("gui")));
        updatertest::writeFile(content + QStringLiteral("/VERSION"), "14.2.0.3512\n");
        const QString archive = root.filePath(QStringLiteral("velmora-engine-14.2.0-linux-x86_64.tar.gz"));
        ASSERT_TRUE(updatertest::makeArchive(content, archive));
        const updatertest::SigningKey key = updatertest::makeSigningKey(root.path());
        ASSERT_TRUE(updatertest::signFile(key, archive));
        updatertest::setPublicKey(key.publicHex);
        server.serve(releasePath, {updatertest::readFile(archive)});
        server.serve(releasePath + QStringLiteral(".sig"), {updatertest::readFile(archive + ".sig")});
    }

    QString record(const QString& name) const { return root.filePath(name + QStringLiteral(".record")); }
    QStringList programStarts() const { return updatertest::recordedLines(record(QStringLiteral("gui"))); }
    QString temporary() const { return root.filePath(QStringLiteral("tmp")); }
    QStringList downloadFolders() const
    {
        return QDir(temporary()).entryList({QStringLiteral("velmora-update-download-*")}, QDir::Dirs);
    }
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
    bool waitForEnd()
    {
        const bool ended = waitUntil([&] { return process.state() == QProcess::NotRunning; });
        log += QString::fromUtf8(process.readAll());
        return ended;
    }

    const QString releasePath = QStringLiteral("/velmora-engine-14.2.0-linux-x86_64.tar.gz");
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
        ASSERT_TRUE(waitForEnd()) << arguments.join(' ').toStdString();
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
    EXPECT_EQ(programStarts(), QStringList{running + QStringLiteral("/velmora-engine-gui")});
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

TEST_F(UpdaterProgramTest, AVersionThatCouldNameAnotherFolderIsRefusedBeforeAnyDownload)
{
    updatertest::ArchiveServer server;
    const QString address = server.address(QStringLiteral("/velmora-engine-linux-x86_64.tar.gz"));
    for (const QString& version : {QStringLiteral("../../x"), QString(), QStringLiteral("14.2/../.."), QStringLiteral("v14")}) {
        log.clear();
        start({version, address});
        ASSERT_TRUE(waitForLog(QStringLiteral("cannot be installed"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("The version \"%1\" cannot be installed").arg(version))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Updating to Velmora Engine \"%1\" - Error!").arg(version)))
            << "the heading shows the refused version whole: " << log.toStdString();
        process.kill();
        process.waitForFinished();
    }
    EXPECT_TRUE(server.requestedPaths().isEmpty());
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Velmora Engine 14.1.2")});
}

TEST_F(UpdaterProgramTest, WhatNoInstallationBroughtAtTheNewFolderIsNamedBeforeAnyDownloadAndStays)
{
    updatertest::ArchiveServer server;
    const QString address = server.address(releasePath);
    const QString fresh = root.filePath(QStringLiteral("apps/Velmora Engine 14.2.0"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    updatertest::writeFile(elsewhere + QStringLiteral("/maps/city.mbtiles"), "my tiles");
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { updatertest::writeFile(fresh + QStringLiteral("/notes.txt"), "my notes"); }, updatertexts::holdsStrayFiles},
        {[&] { QFile::link(elsewhere, fresh); }, updatertexts::isALink},
    };
    for (const auto& [arrange, why] : cases) {
        arrange();
        const QStringList before = updatertest::treeOf(root.filePath(QStringLiteral("apps")));
        log.clear();
        start({QStringLiteral("14.2.0.3512"), address});
        ASSERT_TRUE(waitForLog(QStringLiteral("Error!"))) << log.toStdString();
        EXPECT_TRUE(log.contains(updatertexts::newFolderInTheWay(fresh, why))) << log.toStdString();
        process.kill();
        process.waitForFinished();
        EXPECT_EQ(updatertest::treeOf(root.filePath(QStringLiteral("apps"))), before);
        EXPECT_EQ(updatertest::treeOf(elsewhere), QStringList({QStringLiteral("maps/"), QStringLiteral("maps/city.mbtiles: my tiles")}));
        if (QFileInfo(fresh).isSymLink()) QFile::remove(fresh);
        else QDir(fresh).removeRecursively();
    }
    EXPECT_TRUE(server.requestedPaths().isEmpty());
}

TEST_F(UpdaterProgramTest, DownloadFoldersOfKilledUpdatersGoAtTheNextStartThoseOfRunningOnesStay)
{
    updatertest::ArchiveServer server;
    server.serve(QStringLiteral("/stalls.tar.gz"), {QByteArray(100000, 'a'), true, true});
    start({QStringLiteral("14.2.0"), server.address(QStringLiteral("/stalls.tar.gz"))});
    ASSERT_TRUE(waitUntil([&] { return !server.requestedPaths().isEmpty(); }));
    const QStringList killed = downloadFolders();
    ASSERT_EQ(killed.size(), 1);
    process.kill();
    process.waitForFinished();
    ASSERT_EQ(downloadFolders(), killed) << "a killed updater leaves its folder";

    const QString missing = server.address(QStringLiteral("/missing.tar.gz"));
    start({QStringLiteral("14.2.0"), missing});
    ASSERT_TRUE(waitForLog(QStringLiteral("Not Found"))) << log.toStdString();
    const QStringList running = downloadFolders();
    ASSERT_EQ(running.size(), 1);
    EXPECT_NE(running, killed);

    QProcess another;
    another.setProcessChannelMode(QProcess::MergedChannels);
    another.setProcessEnvironment(process.processEnvironment());
    another.start(process.program(), {QStringLiteral("14.2.0"), missing});
    ASSERT_TRUE(another.waitForStarted());
    QByteArray anotherLog;
    EXPECT_TRUE(waitUntil([&] { return (anotherLog += another.readAll()).contains("Not Found"); }));
    EXPECT_EQ(downloadFolders().size(), 2);
    EXPECT_TRUE(downloadFolders().contains(running.first())) << "a running updater's folder stays";
    another.kill();
    another.waitForFinished();
}

TEST_F(UpdaterProgramTest, NoLineShowsTheUserOrQueryOfAnAddress)
{
    fixtures::ScriptedHttpServer server;
    server.route(QStringLiteral("/silent.tar.gz"), fixtures::ScriptedReply::silence());
    server.route(QStringLiteral("/moved.tar.gz"),
                 fixtures::ScriptedReply::redirect("http://user:SECRET@dl.example/a.tar.gz?token=SECRET"));
    updatertest::setStallTime(1000);
    const QString secrets = QStringLiteral("http://user:SECRET@127.0.0.1:%1%2?token=SECRET#SECRET");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/missing.tar.gz"), QStringLiteral("failed: the server answered with the HTTP error status 404")},
        {QStringLiteral("/silent.tar.gz"), QStringLiteral("Nothing moved for 1 s: the connection to ")},
        {QStringLiteral("/moved.tar.gz"), QStringLiteral(" was redirected to http://dl.example/a.tar.gz, which was refused")},
        {QString(), QStringLiteral("The update address http://dl.example/a.tar.gz is not a secure (https) address.")},
    };
    for (const auto& [path, message] : cases) {
        log.clear();
        const QString address = path.isEmpty() ? QStringLiteral("http://user:SECRET@dl.example/a.tar.gz?token=SECRET")
                                               : secrets.arg(server.port()).arg(path);
        start({QStringLiteral("14.2.0"), address});
        ASSERT_TRUE(waitForLog(QStringLiteral("Error!"))) << log.toStdString();
        process.kill();
        waitForEnd();
        EXPECT_TRUE(log.contains(message)) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))) << log.toStdString();
        const QString shown = path.isEmpty() ? QStringLiteral("http://dl.example/a.tar.gz")
                                             : server.origin(path);
        EXPECT_TRUE(log.contains(QStringLiteral("Updating to 14.2.0 from ") + shown + QLatin1Char('\n')))
            << log.toStdString();
    }
    updatertest::setStallTime(0);
}

TEST_F(UpdaterProgramTest, ASecondUpdaterRefusesAtOnceUntilTheFirstHasEnded)
{
    updatertest::ArchiveServer server;
    server.serve(QStringLiteral("/stalls.tar.gz"), {QByteArray(100000, 'a'), true, true});
    start({QStringLiteral("14.2.0"), server.address(QStringLiteral("/stalls.tar.gz"))});
    ASSERT_TRUE(waitUntil([&] { return !server.requestedPaths().isEmpty(); }));
    const QString apps = root.filePath(QStringLiteral("apps"));
    const auto appsEntries = [&] { return QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList before = appsEntries();

    const auto second = [&](const QString& expected) {
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.setProcessEnvironment(process.processEnvironment());
        other.start(process.program(), {QStringLiteral("14.2.0"), server.address(QStringLiteral("/missing.tar.gz"))});
        QByteArray otherLog;
        const bool said = waitUntil([&] {
            otherLog += other.readAll();
            return otherLog.contains("Error!");
        });
        other.kill();
        other.waitForFinished();
        EXPECT_TRUE(said && otherLog.contains(expected.toUtf8())) << otherLog.toStdString();
    };
    second(QStringLiteral("Updating to Velmora Engine 14.2.0 - Error! ") + updatertexts::updateRunning);
    EXPECT_EQ(server.requestedPaths(), QStringList{QStringLiteral("/stalls.tar.gz")}) << "the second fetched nothing";
    EXPECT_EQ(appsEntries(), before);

    // A killed updater holds nothing any more.
    process.kill();
    process.waitForFinished();
    second(QStringLiteral("HTTP error status 404"));
}

TEST_F(UpdaterProgramTest, TheCleanUpTakesOverTheLockFromTheUpdaterThatStartedIt)
{
    // The installing updater ends once its clean-up updater has claimed the
    // lock, which that one then holds without a gap.
    const QString apps = root.filePath(QStringLiteral("apps"));
    auto installing = std::make_unique<QLockFile>(apps + QStringLiteral("/.velmora-update.lock"));
    ASSERT_TRUE(installing->tryLock(0));
    start({QStringLiteral("14.2.0"), QStringLiteral("-cleanup")});
    const QString claim = apps + QStringLiteral("/.velmora-update.next.lock");
    ASSERT_TRUE(waitUntil([&] { return lockOwnerOf(claim).pid == process.processId(); }))
        << "the clean-up claims the lock while it is held";
    installing.reset();
    ASSERT_TRUE(waitForEnd()) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Error!"))) << log.toStdString();
    EXPECT_EQ(programStarts(), QStringList{running + QStringLiteral("/velmora-engine-gui")});
    EXPECT_FALSE(QFileInfo::exists(claim));
}

TEST_F(UpdaterProgramTest, AnUpdaterFindingTheLockFreeWhileACleanUpHasClaimedItRefuses)
{
    QLockFile waitingCleanUp(root.filePath(QStringLiteral("apps/.velmora-update.next.lock")));
    ASSERT_TRUE(waitingCleanUp.tryLock(0));
    updatertest::ArchiveServer server;
    start({QStringLiteral("14.2.0"), server.address(QStringLiteral("/missing.tar.gz"))});
    ASSERT_TRUE(waitForLog(QStringLiteral("Error!"))) << log.toStdString();
    EXPECT_TRUE(log.contains(updatertexts::updateRunning)) << log.toStdString();
    EXPECT_TRUE(server.requestedPaths().isEmpty());
}

TEST_F(UpdaterProgramTest, StagingFoldersOfKilledUpdatersGoAtTheNextStartThoseOfRunningOnesStay)
{
    const QString apps = root.filePath(QStringLiteral("apps"));
    const QString abandoned = apps + QStringLiteral("/.velmora-update-Ab12Cd");
    const QString staging = apps + QStringLiteral("/.velmora-update-Ef34Gh");
    for (const QString& folder : {abandoned, staging})
        updatertest::writeFile(folder + QStringLiteral("/bin/velmora-engine-gui"), "half unpacked");
    updatertest::writeLockOfEndedProcess(abandoned + QStringLiteral(".lock"));
    QLockFile running(staging + QStringLiteral(".lock"));
    ASSERT_TRUE(running.tryLock(0));

    updatertest::ArchiveServer server;
    start({QStringLiteral("14.2.0"), server.address(QStringLiteral("/missing.tar.gz"))});
    ASSERT_TRUE(waitForLog(QStringLiteral("Error!"))) << log.toStdString();
    EXPECT_EQ(QDir(apps).entryList({QStringLiteral(".velmora-update-*")}, QDir::AllEntries | QDir::Hidden),
              (QStringList{QStringLiteral(".velmora-update-Ef34Gh"), QStringLiteral(".velmora-update-Ef34Gh.lock")}));
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/bin/velmora-engine-gui")));
}

// What may lie at a lock's path without being a lock of an updater.
enum class Planted { Nothing, Fifo, Ownerless, FreshOwnerless, FutureOwnerless, DanglingLink, LinkToFile };

const char* nameOf(Planted planted)
{
    switch (planted) {
    case Planted::Nothing: return "nothing";
    case Planted::Fifo: return "a FIFO";
    case Planted::Ownerless: return "an empty file of a minute ago";
    case Planted::FreshOwnerless: return "an empty file just made";
    case Planted::FutureOwnerless: return "an empty file of a day ahead (a clock set back)";
    case Planted::DanglingLink: return "a dangling link";
    case Planted::LinkToFile: return "a link to another file";
    }
    return "";
}

// Plants it; a link to a file points at `<path>.target`, which holds "kept".
void plant(const QString& path, Planted planted)
{
    const QByteArray name = QFile::encodeName(path);
    switch (planted) {
    case Planted::Nothing: break;
    case Planted::Fifo: ASSERT_EQ(::mkfifo(name.constData(), 0600), 0) << path.toStdString(); break;
    case Planted::Ownerless:
    case Planted::FreshOwnerless:
    case Planted::FutureOwnerless: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A day ahead stays ahead of the clock for any wait: only its
        // distance from now makes it stale.
        const int seconds = planted == Planted::Ownerless ? -60 : planted == Planted::FutureOwnerless ? 86400 : 0;
        if (seconds != 0) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
        }
        break;
    }
    case Planted::DanglingLink: ASSERT_TRUE(QFile::link(path + QStringLiteral(".gone"), path)); break;
    case Planted::LinkToFile:
        updatertest::writeFile(path + QStringLiteral(".target"), "kept");
        ASSERT_TRUE(QFile::link(path + QStringLiteral(".target"), path));
        break;
    }
}

TEST_F(UpdaterProgramTest, OnlyFoldersMarkedByAnUpdaterThatEndedAreRemoved)
{
    // Look-alikes of the staging folders beside the installations and of the
    // download folders in the temporary folder, each with what lies at the
    // path of its lock; and in each place one folder of an ended updater.
    const QString apps = root.filePath(QStringLiteral("apps"));
    const std::pair<QString, QString> places[] = {{apps, QStringLiteral(".velmora-update-")},
                                                  {temporary(), QStringLiteral("velmora-update-download-")}};
    const std::pair<const char*, Planted> lookAlikes[] = {
        {"backup", Planted::Nothing}, {"fifo01", Planted::Fifo}, {"empty1", Planted::Ownerless},
        {"dangle", Planted::DanglingLink}, {"linked", Planted::LinkToFile}};
    QStringList kept;
    QStringList abandoned;
    for (const auto& [parent, prefix] : places) {
        for (const auto& [name, planted] : lookAlikes) {
            const QString folder = parent + QLatin1Char('/') + prefix + QLatin1String(name);
            updatertest::writeFile(folder + QStringLiteral("/keep.txt"), "the user's");
            plant(folder + QStringLiteral(".lock"), planted);
            kept << folder;
        }
        abandoned << parent + QLatin1Char('/') + prefix + QStringLiteral("Ab12Cd");
        updatertest::writeFile(abandoned.back() + QStringLiteral("/part"), "left by a killed updater");
        updatertest::writeLockOfEndedProcess(abandoned.back() + QStringLiteral(".lock"));
    }

    updatertest::ArchiveServer server;
    start({QStringLiteral("14.2.0"), server.address(QStringLiteral("/missing.tar.gz"))});
    ASSERT_TRUE(waitForLog(QStringLiteral("HTTP error status 404"))) << log.toStdString();
    for (const QString& folder : kept) {
        EXPECT_EQ(updatertest::readFile(folder + QStringLiteral("/keep.txt")), "the user's") << folder.toStdString();
        const QFileInfo lock(folder + QStringLiteral(".lock"));
        EXPECT_TRUE(lock.exists() || lock.isSymLink() || folder.endsWith(QStringLiteral("backup")))
            << folder.toStdString();
    }
    EXPECT_EQ(updatertest::readFile(kept[4] + QStringLiteral(".lock.target")), "kept");
    for (const QString& folder : abandoned) EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

TEST_F(UpdaterProgramTest, AFolderWhoseLockIsAnotherUsersStaysWhereverItLies)
{
    // The lock of an updater that has ended, but another user's: a staging
    // folder beside the installations and a download folder.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a lock file to another user";
    const QString folders[] = {root.filePath(QStringLiteral("apps/.velmora-update-Ot12Hr")),
                               temporary() + QStringLiteral("/velmora-update-download-Ot12Hr")};
    for (const QString& folder : folders) {
        updatertest::writeFile(folder + QStringLiteral("/keep.txt"), "another user's");
        updatertest::writeLockOfEndedProcess(folder + QStringLiteral(".lock"));
        ASSERT_EQ(::chown(QFile::encodeName(folder + QStringLiteral(".lock")).constData(), 65534, 65534), 0);
    }
    updatertest::ArchiveServer server;
    start({QStringLiteral("14.2.0"), server.address(QStringLiteral("/missing.tar.gz"))});
    ASSERT_TRUE(waitForLog(QStringLiteral("HTTP error status 404"))) << log.toStdString();
    for (const QString& folder : folders) {
        EXPECT_EQ(updatertest::readFile(folder + QStringLiteral("/keep.txt")), "another user's") << folder.toStdString();
        EXPECT_EQ(lockOwnerOf(folder + QStringLiteral(".lock")).kind, LockOwner::Known) << folder.toStdString();
    }
}

TEST_F(UpdaterProgramTest, ALinkOrSpecialFileAtALockPathEndsTheUpdaterNamingItAnOwnerlessLockIsStaleAfterAWhile)
{
    const QString apps = root.filePath(QStringLiteral("apps"));
    const QString lockPaths[] = {apps + QStringLiteral("/.velmora-update.lock"),
                                 apps + QStringLiteral("/.velmora-update.next.lock")};
    const Planted kinds[] = {Planted::Fifo, Planted::DanglingLink, Planted::LinkToFile, Planted::Ownerless,
                             Planted::FreshOwnerless, Planted::FutureOwnerless};
    updatertest::ArchiveServer server;
    const QString address = server.address(QStringLiteral("/missing.tar.gz"));
    for (const QString& lockPath : lockPaths) {
        for (const Planted kind : kinds) {
            const std::string label = lockPath.toStdString() + " holding " + nameOf(kind);
            plant(lockPath, kind);
            log.clear();
            start({QStringLiteral("14.2.0"), address});
            ASSERT_TRUE(waitForLog(QStringLiteral("Error!"))) << label << ": " << log.toStdString();
            process.kill();
            waitForEnd();
            if (kind == Planted::Ownerless || kind == Planted::FreshOwnerless || kind == Planted::FutureOwnerless) {
                EXPECT_TRUE(log.contains(QStringLiteral("HTTP error status 404"))) << label << ": " << log.toStdString();
            } else {
                EXPECT_TRUE(log.contains(updatertexts::lockFileInTheWay(lockPath))) << label << ": " << log.toStdString();
                EXPECT_TRUE(QFileInfo(lockPath).isSymLink() || QFileInfo::exists(lockPath)) << label;
            }
            if (kind == Planted::LinkToFile) {
                EXPECT_EQ(updatertest::readFile(lockPath + QStringLiteral(".target")), "kept") << label;
                QFile::remove(lockPath + QStringLiteral(".target"));
            }
            QFile::remove(lockPath);
        }
    }
    EXPECT_EQ(server.requestedPaths().size(), 6) << "only the updaters that found an ownerless lock fetched";
}

TEST_F(UpdaterProgramTest, AnInstallationsFolderThatCannotBeWrittenIsNamedBeforeAnyDownload)
{
    const QString apps = root.filePath(QStringLiteral("apps"));
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                          QFile::ExeOther;
    QString program = running + QStringLiteral("/velmora-engine-updater");
    QStringList arguments;
    if (::geteuid() == 0) {
        // Root writes into any folder whatever its permissions: the updater
        // runs as the user "nobody", who may reach it and the temporary folder.
        const QString dropPrivileges = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (dropPrivileges.isEmpty()) GTEST_SKIP() << "running as root, and setpriv is missing";
        arguments = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QStringLiteral("--"), program};
        program = dropPrivileges;
        QFile::setPermissions(root.path(), readOnly);
        QFile::setPermissions(temporary(), readOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
    }
    ASSERT_TRUE(QFile::setPermissions(apps, readOnly));
    updatertest::ArchiveServer server;
    process.start(program, arguments << QStringLiteral("14.2.0") << server.address(QStringLiteral("/missing.tar.gz")));
    ASSERT_TRUE(waitForLog(QStringLiteral("Error!"))) << log.toStdString();
    QFile::setPermissions(apps, readOnly | QFile::WriteOwner);
    EXPECT_TRUE(log.contains(updatertexts::installationsNotWritable(apps))) << log.toStdString();
    EXPECT_TRUE(server.requestedPaths().isEmpty());
    EXPECT_EQ(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Velmora Engine 14.1.2")});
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
    updatertest::ArchiveServer server;
    ASSERT_NO_FATAL_FAILURE(serveRelease(server));
    // The running version's uninstaller records how it was run.
    const QString oldUninstaller = running + QStringLiteral("/uninstall");
    writeRecordingProgram(oldUninstaller, record(QStringLiteral("uninstall")));
    UninstallRecords records;
    records.setValue(QStringLiteral("VelmoraEngine14.1.2_is1"), UninstallRecords::uninstallString, oldUninstaller);
    records.commit();

    start({QStringLiteral("14.2.0.3512"), server.address(releasePath)});
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();

    const QString fresh = root.filePath(QStringLiteral("apps/Velmora Engine 14.2.0"));
    ASSERT_TRUE(waitUntil([&] { return !readLines(record(QStringLiteral("gui"))).isEmpty(); }))
        << log.toStdString() << readLines(record(QStringLiteral("uninstall"))).join(' ').toStdString();
    EXPECT_EQ(programStarts(), QStringList{fresh + QStringLiteral("/velmora-engine-gui")});
    EXPECT_EQ(readLines(record(QStringLiteral("uninstall"))),
              (QStringList{oldUninstaller, QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                           QStringLiteral("/NORESTART"), QStringLiteral("/Autoupdate=true")}));
    const QString freshUpdater = fresh + QStringLiteral("/velmora-engine-updater");
    EXPECT_TRUE(waitUntil([&] { return !anyProcessRuns(freshUpdater); })) << "the new updater ends after 2 s";
}


TEST_F(UpdaterProgramTest, AProgramWhoseFolderIsRemovedUnderItEndsNamingItAndChangesNothing)
{
    // The old installation's updater and uninstaller, the new installation
    // that replaces it, and a working folder holding a folder of the new
    // installation's name with a user's file in it.
    const QString fresh = root.filePath(QStringLiteral("apps/Velmora Engine 14.2.0"));
    updatertest::writeFile(fresh + QStringLiteral("/velmora-engine-updater"), "the new updater");
    updatertest::writeFile(fresh + QStringLiteral("/uninstall"), "the new uninstaller");
    const QString home = root.filePath(QStringLiteral("home"));
    updatertest::writeFile(home + QStringLiteral("/Velmora Engine 14.2.0/notes.txt"), "the user's");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_UNINSTALL_PATH), running + QStringLiteral("/uninstall")));
    UninstallRecords records;
    records.setValue(QStringLiteral("VelmoraEngine14.1.2_is1"), UninstallRecords::uninstallString,
                     running + QStringLiteral("/uninstall"));
    records.setValue(QStringLiteral("VelmoraEngine14.2.0_is1"), UninstallRecords::uninstallString,
                     fresh + QStringLiteral("/uninstall"));
    records.setValue(UninstallRecords::productKey, UninstallRecords::previousVersion, QStringLiteral("14.1.2"));
    records.commit();
    updatertest::ArchiveServer server;
    ASSERT_NO_FATAL_FAILURE(serveRelease(server));

    struct Case {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };
    const Case cases[] = {
        // Started from the old installation while the clean-up removes it.
        {QStringLiteral("velmora-engine-updater"), {QStringLiteral("14.2.0.3512"), server.address(releasePath)}, home},
        // The clean-up starts the old uninstaller in the new installation.
        {QStringLiteral("uninstall"), {QStringLiteral("/VERYSILENT"), QStringLiteral("/Autoupdate=true")}, fresh},
    };
    // Each program runs from a file whose folder is gone by the time it
    // starts: the test holds the file open and starts it through /proc.
    std::vector<std::unique_ptr<QFile>> programs;
    for (const Case& c : cases) {
        programs.push_back(std::make_unique<QFile>(running + QLatin1Char('/') + c.program));
        ASSERT_TRUE(programs.back()->open(QIODevice::ReadOnly));
    }
    ASSERT_TRUE(QDir(running).removeRecursively());
    const QStringList homeBefore = updatertest::treeOf(home);
    const QStringList freshBefore = updatertest::treeOf(fresh);
    const QStringList recordsBefore = updatertest::allRecords();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string label = c.program.toStdString();
        log.clear();
        process.setWorkingDirectory(c.workingFolder);
        process.start(QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(programs[i]->handle()), c.arguments);
        ASSERT_TRUE(process.waitForStarted()) << label;
        // It ends at once; one that went on would wait with its error shown.
        waitForLog(QStringLiteral("Error!"));
        if (process.state() != QProcess::NotRunning) process.kill();
        waitForEnd();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << label << ": " << log.toStdString();
        EXPECT_EQ(process.exitCode(), 1) << label << ": " << log.toStdString();
        EXPECT_TRUE(log.contains(running + QLatin1Char('/') + c.program)) << label << ": " << log.toStdString();
        EXPECT_EQ(updatertest::treeOf(home), homeBefore) << label;
        EXPECT_EQ(updatertest::treeOf(fresh), freshBefore) << label;
        EXPECT_EQ(updatertest::allRecords(), recordsBefore) << label;
    }
    EXPECT_TRUE(server.requestedPaths().isEmpty());
}

}  // namespace
