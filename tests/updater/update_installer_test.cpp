/*
 * Exercises UpdateInstaller in its two modes, chosen by the first constructor argument: 0 verifies
 * and unpacks a signed archive next to the running installation and starts the new updater, 1 runs
 * an old uninstaller and then starts the graphical program. The fixtures build a complete
 * installation tree in a temporary folder, where small programs write their own path and arguments
 * to ".record" files. Tests arrange files and uninstall records, start the installer, wait for one
 * of its signals, then compare messages, folders, records and started programs. Table-driven tests
 * reuse one fixture for several rows, so leftovers of a row must be cleared before the next.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "lock_owner.h"
#include "support/updater_fixtures.h"
#include "uninstall_records.h"
#include "archive_unpacker.h"
#include "update_installer.h"
#include "update_texts.h"

namespace {

using updatertest::readLines;
using updatertest::waitUntil;
using updatertest::writeRecordingProgram;

// A running installation "<root>/apps/Velmora Engine 14.1.2" and a signed
// release archive of 14.2.0 whose updater and graphical program record
// how they were started.
class UpdateInstallerTest : public ::testing::Test {
public:
    // Table-driven tests call this again for each row, so it must restore whatever a row may have
    // changed: the VERSION text, the archive with its signature, the public key, the records and
    // the installer's settings. It empties neither the signal spies nor the folder at target();
    // the tests do that themselves.
    void SetUp() override
    {
        updatertest::clearStores();
        apps = root.filePath(QStringLiteral("apps"));
        running = apps + QStringLiteral("/Velmora Engine 14.1.2");
        QDir().mkpath(running);
        const QString content = root.filePath(QStringLiteral("content"));
        writeRecordingProgram(content + QStringLiteral("/velmora-engine-updater"), record(QStringLiteral("updater")));
        writeRecordingProgram(content + QStringLiteral("/velmora-engine-gui"), record(QStringLiteral("gui")));
        updatertest::writeFile(content + QStringLiteral("/VERSION"), "14.2.0.3512\n");
        archive = root.filePath(QStringLiteral("velmora-engine-14.2.0-linux-x86_64.tar.gz"));
        ASSERT_TRUE(updatertest::makeArchive(content, archive));
        // The signature covers the archive's bytes, so signing has to follow packing. The public
        // key set next is the one the installer checks against; a row that swaps it gets the right
        // one back at the next SetUp().
        ASSERT_TRUE(updatertest::signFile(key, archive));
        updatertest::setPublicKey(key.publicHex);
        UninstallRecords records;
        // Gives the running version an uninstaller on record. The same path is expected as the
        // last argument of the new updater, after "-cleanup".
        records.setValue(UninstallRecords::installationKey(QStringLiteral("14.1.2")),
                         UninstallRecords::uninstallString, running + QStringLiteral("/uninstall"));
        records.commit();

        installer.setApplicationFolder(running);
        installer.setRunningVersion(QStringLiteral("14.1.2"));
        installer.setNewVersion(QStringLiteral("14.2.0"));
        installer.setRequestedVersion(QStringLiteral("14.2.0.3512"));
        installer.setDownloadPath(archive);
    }

    QString record(const QString& name) const { return root.filePath(name + QStringLiteral(".record")); }
    QString content(const QString& name) const { return root.filePath(QStringLiteral("content/") + name); }
    // Packs the content again, with VERSION holding `version` (none when null).
    void repack(const char* version)
    {
        // A null version removes the file instead of writing an empty one, which gives an archive
        // without any VERSION entry.
        if (version) updatertest::writeFile(content(QStringLiteral("VERSION")), version);
        else QFile::remove(content(QStringLiteral("VERSION")));
        updatertest::makeArchive(root.filePath(QStringLiteral("content")), archive);
        // Without a new signature the changed archive would be refused as not verified, and the
        // version checks behind that step would not be reached.
        updatertest::signFile(key, archive);
    }
    QString target() const { return apps + QStringLiteral("/Velmora Engine 14.2.0"); }
    // Hidden entries are included so that a dot-named lock or staging folder left behind makes the
    // comparison fail. QDir sorts by name by default, so 14.1.2 comes before 14.2.0 in the
    // expected lists.
    QStringList appsFolders() const { return QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    // Runs the event loop until the installer either asks to be closed or reports an error. Both
    // spies must be empty beforehand, or a signal from an earlier row ends the wait at once. A
    // failed ASSERT here only leaves this helper, so callers still check the spies themselves.
    void install()
    {
        installer.startInstall();
        ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty() || !failures.isEmpty(); }));
    }
    // QList::value() gives a default value when the index is missing, so this is an empty string
    // when nothing failed and can be streamed into any message.
    QString failure() const { return failures.value(0).value(0).toString(); }

    // Member order matters: the key's initializer writes below root, and the spies connect to the
    // installer, so each must be declared after what it uses. Destruction runs in reverse, which
    // removes the temporary folder last.
    QTemporaryDir root;
    QString apps;
    QString running;
    QString archive;
    updatertest::SigningKey key = updatertest::makeSigningKey(root.path());
    UpdateInstaller installer{0, nullptr};
    QSignalSpy closed{&installer, &UpdateInstaller::closeUpdater};
    QSignalSpy failures{&installer, &UpdateInstaller::installError};
};

TEST_F(UpdateInstallerTest, UnpacksBesideTheRunningVersionRecordsItAndStartsTheNewUpdater)
{
    install();
    ASSERT_TRUE(failures.isEmpty()) << failure().toStdString();
    EXPECT_EQ(closed.size(), 1);
    // Exactly two entries also means that no staging folder or lock file is left beside the
    // installations.
    EXPECT_EQ(appsFolders(), (QStringList{QStringLiteral("Velmora Engine 14.1.2"), QStringLiteral("Velmora Engine 14.2.0")}));
    EXPECT_TRUE(QFileInfo(target() + QStringLiteral("/velmora-engine-gui")).isExecutable());

    const UninstallRecords records;
    // The key is spelled out here rather than built with installationKey(), so a change in the
    // key's format is noticed.
    EXPECT_EQ(records.value(QStringLiteral("VelmoraEngine14.2.0_is1"), QStringLiteral("UninstallString")),
              target() + QStringLiteral("/uninstall"));
    EXPECT_EQ(records.value(QStringLiteral("Velmora Engine"), QStringLiteral("PreviousVersion")), QStringLiteral("14.1.2"));

    // The updater is a separate process that may still be writing when closeUpdater arrives. Four
    // lines make a complete record: its own path, the new version, "-cleanup" and the old
    // uninstaller.
    ASSERT_TRUE(waitUntil([&] { return readLines(record(QStringLiteral("updater"))).size() == 4; }));
    EXPECT_EQ(readLines(record(QStringLiteral("updater"))),
              (QStringList{target() + QStringLiteral("/velmora-engine-updater"), QStringLiteral("14.2.0"),
                           QStringLiteral("-cleanup"), running + QStringLiteral("/uninstall")}));
}

// Tells an installation that an update left behind, which may be replaced, from anything a user
// put at the same path, which must survive. The list in CONTENTS, or in its absence the kind of
// files found, is what separates the rows.
TEST_F(UpdateInstallerTest, OnlyAnEarlierAttemptsInstallationAtTheNewFolderIsReplaced)
{
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    // What an earlier update left at the new folder: the archive's files
    // with their list, or only some of them and no list.
    const auto earlierAttempt = [this](bool whole) {
        // With `whole` false only these two files exist and there is no CONTENTS, like an
        // unpacking that stopped halfway. With `whole` true CONTENTS names all four files, itself
        // included.
        updatertest::writeFile(target() + QStringLiteral("/VERSION"), "14.2.0.3512\n");
        updatertest::writeFile(target() + QStringLiteral("/velmora-engine-updater"), "an earlier updater");
        if (!whole) return;
        updatertest::writeFile(target() + QStringLiteral("/velmora-engine-gui"), "an earlier program");
        updatertest::writeFile(target() + QStringLiteral("/CONTENTS"),
                               "CONTENTS\nVERSION\nvelmora-engine-gui\nvelmora-engine-updater\n");
    };
    const auto usersFile = [this] { updatertest::writeFile(target() + QStringLiteral("/notes.txt"), "my notes"); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString why;  // empty: replaced by the new version
    };
    const Case cases[] = {
        {"a user's folder", [&] {
             usersFile();
             updatertest::writeFile(target() + QStringLiteral("/maps/city.mbtiles"), "my tiles");
         }, updatertexts::holdsStrayFiles},
        {"a link to a user's folder", [&] {
             updatertest::writeFile(elsewhere + QStringLiteral("/notes.txt"), "my notes");
             updatertest::writeFile(elsewhere + QStringLiteral("/VERSION"), "my version");
             QFile::link(elsewhere, target());
         }, updatertexts::isALink},
        {"a user's file", [&] { updatertest::writeFile(target(), "my file"); }, updatertexts::isNoFolder},
        {"an earlier attempt's installation", [&] { earlierAttempt(true); }, {}},
        {"an earlier attempt cut short", [&] { earlierAttempt(false); }, {}},
        {"an earlier attempt's installation and a user's file", [&] {
             earlierAttempt(true);
             usersFile();
         }, updatertexts::holdsStrayFiles},
        {"an earlier attempt cut short and a user's folder", [&] {
             earlierAttempt(false);
             updatertest::writeFile(target() + QStringLiteral("/maps/city.mbtiles"), "my tiles");
         }, updatertexts::holdsStrayFiles},
        {"an earlier attempt's installation with a user's link at one of its names", [&] {
             earlierAttempt(true);
             QFile::remove(target() + QStringLiteral("/velmora-engine-gui"));
             updatertest::writeFile(elsewhere + QStringLiteral("/my-program"), "my program");
             QFile::link(elsewhere + QStringLiteral("/my-program"), target() + QStringLiteral("/velmora-engine-gui"));
         }, updatertexts::holdsStrayFiles},
    };
    for (const Case& c : cases) {
        // Rebuilds the fixture, then drops the signals of the row before, since install() returns
        // as soon as either spy holds one.
        SetUp();
        failures.clear();
        closed.clear();
        c.arrange();
        // Taken after the row's arrangement and before the installation, over the whole root. An
        // equal tree afterwards shows that a refusal changed neither the folder in the way, nor
        // the target of a link, nor anything beside them.
        const QStringList before = updatertest::treeOf(root.path());
        install();
        if (c.why.isEmpty()) {
            EXPECT_TRUE(failures.isEmpty()) << c.name << ": " << failure().toStdString();
            EXPECT_EQ(closed.size(), 1) << c.name;
            // The new folder must match the packed content, so nothing of the earlier attempt may
            // be left mixed in with the new version.
            EXPECT_EQ(updatertest::treeOf(target()), updatertest::treeOf(root.filePath(QStringLiteral("content"))))
                << c.name;
            // Besides checking the start, this lets the new updater finish writing before its
            // folder and record are deleted below; a late write could otherwise turn up in the
            // next row.
            EXPECT_TRUE(waitUntil([&] { return readLines(record(QStringLiteral("updater"))).size() == 4; })) << c.name;
        } else {
            EXPECT_EQ(failures.size(), 1) << c.name;
            EXPECT_EQ(failure(), updatertexts::newFolderInTheWay(target(), c.why)) << c.name;
            EXPECT_TRUE(closed.isEmpty()) << c.name;
            EXPECT_EQ(updatertest::treeOf(root.path()), before) << c.name;
            EXPECT_FALSE(QFileInfo::exists(record(QStringLiteral("updater")))) << c.name;
        }
        // isDir() follows links, so the link test has to come first: removing recursively through
        // a link would empty the folder it points to. QFile::remove() deletes just the link.
        if (QFileInfo(target()).isSymLink() || !QFileInfo(target()).isDir()) QFile::remove(target());
        else QDir(target()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        // A refusing row expects this file to be absent, so the record of a successful row before
        // it must go.
        QFile::remove(record(QStringLiteral("updater")));
    }
}

// Holds the new updater between its start and its claim, to observe the moment in which neither
// side may let go of the installations.
TEST_F(UpdateInstallerTest, TheLockOfTheInstallationsIsKeptUntilTheNewUpdaterHasClaimedIt)
{
    // The new updater records its start, then claims the lock as a clean-up
    // updater does once it is told to go.
    const QString go = root.filePath(QStringLiteral("go"));
    const QString claim = apps + QStringLiteral("/.velmora-update.next.lock");
    // The script notes its start, then polls for the "go" file at most 600 times with 0.05 s
    // between, about 30 s, so it cannot hang forever if the test fails early. Then it writes the
    // claim: its process id on one line and the program name on the next.
    updatertest::writeFile(content(QStringLiteral("velmora-engine-updater")),
                           QStringLiteral("#!/bin/sh\necho started >> '%1'\n"
                                          "i=0; while [ ! -e '%2' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                          "printf '%s\\nvelmora-engine-updater\\n' $$ > '%3'\n")
                               .arg(record(QStringLiteral("updater")), go, claim)
                               .toUtf8());
    // Packs and signs again so that the archive carries the script in place of the recording
    // program written by SetUp().
    repack("14.2.0.3512\n");
    // An empty text means that the claim succeeded; otherwise it says why not.
    ASSERT_TRUE(installer.claimInstallations(0).isEmpty());
    const QString lock = apps + QStringLiteral("/.velmora-update.lock");
    installer.startInstall();
    ASSERT_TRUE(waitUntil([&] { return !readLines(record(QStringLiteral("updater"))).isEmpty(); }))
        << failure().toStdString();
    // At this point the new updater runs but has not written its claim, so closing now would leave
    // the installations without an owner. The lock must still name this process.
    EXPECT_TRUE(closed.isEmpty()) << "the installing updater waits for the claim";
    EXPECT_EQ(lockOwnerOf(lock).pid, QCoreApplication::applicationPid());
    // Creating the file releases the script. Its claim is what the installer was waiting for, and
    // closeUpdater has to follow.
    updatertest::writeFile(go, "");
    EXPECT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_TRUE(failures.isEmpty()) << failure().toStdString();
}

// The running folder already bears the short name 14.2.0, so the new build 14.2.0.3512 cannot be
// put there and must get a folder and a record key with all four parts.
TEST_F(UpdateInstallerTest, ABuildSharingThreeVersionPartsGetsAFolderOfItsFullVersion)
{
    const QString sameShort = apps + QStringLiteral("/Velmora Engine 14.2.0");
    QDir().rename(running, sameShort);
    installer.setApplicationFolder(sameShort);
    install();
    ASSERT_TRUE(failures.isEmpty()) << failure().toStdString();
    const QString full = apps + QStringLiteral("/Velmora Engine 14.2.0.3512");
    EXPECT_TRUE(QFileInfo::exists(full + QStringLiteral("/velmora-engine-updater")));
    // SetUp() created the running folder empty, so an updater in it could only come from unpacking
    // into the wrong place.
    EXPECT_FALSE(QFileInfo::exists(sameShort + QStringLiteral("/velmora-engine-updater"))) << "running folder untouched";
    EXPECT_EQ(UninstallRecords().value(QStringLiteral("VelmoraEngine14.2.0.3512_is1"), QStringLiteral("UninstallString")),
              full + QStringLiteral("/uninstall"));
    // Waits for the started process to finish its record before the temporary folder is removed
    // with the fixture.
    EXPECT_TRUE(waitUntil([&] { return readLines(record(QStringLiteral("updater"))).size() == 4; }));
}

// The functions reach the fixture through a plain UpdateInstallerTest reference. C++ does not let
// a derived test class use protected members that way, which is why that fixture's members are
// public.
struct RefusalCase {
    const char* name;
    std::function<void(UpdateInstallerTest&)> arrange;
    QString message;
};

// Covers refusals at successive stages: the signature, the unpacking, the version inside the
// archive and the requested version. Each must report its own message and leave folders, records
// and programs alone.
TEST_F(UpdateInstallerTest, ARefusedOrFailedUnpackingLeavesEverythingAsItWas)
{
    const RefusalCase cases[] = {
        {"tampered archive", [](UpdateInstallerTest& t) { updatertest::writeFile(t.archive, "changed"); },
         updatertexts::notVerified},
        {"no signature", [](UpdateInstallerTest& t) { QFile::remove(t.archive + QStringLiteral(".sig")); },
         updatertexts::notVerified},
        {"other key", [](UpdateInstallerTest& t) {
             updatertest::setPublicKey(updatertest::makeSigningKey(t.root.path(), QStringLiteral("other")).publicHex);
         }, updatertexts::notVerified},
        {"no key at all", [](UpdateInstallerTest&) { updatertest::setPublicKey(QStringLiteral(" ")); },
         updatertexts::notVerified},
        {"signed file that is no archive", [](UpdateInstallerTest& t) {
             // Signing the junk carries this row past the signature check, so the error comes from
             // the unpacking and shows its code 2.
             updatertest::writeFile(t.archive, "not a tar file");
             updatertest::signFile(t.key, t.archive);
         }, updatertexts::installationFailed(2)},
        {"archive of an older version", [](UpdateInstallerTest& t) { t.repack("14.1.0\n"); },
         updatertexts::otherVersion("14.1.0", QStringLiteral("14.2.0.3512"))},
        {"archive of no version", [](UpdateInstallerTest& t) { t.repack(nullptr); }, updatertexts::noVersionFile},
        {"version argument naming another folder", [](UpdateInstallerTest& t) {
             t.installer.setRequestedVersion(QStringLiteral("../../x"));
         }, updatertexts::invalidVersion(QStringLiteral("../../x"))},
    };
    for (const RefusalCase& c : cases) {
        SetUp();
        // Stands at the new folder before the attempt. Each row must leave it there and still
        // report its own reason, not that the folder is in the way.
        updatertest::writeFile(target() + QStringLiteral("/stale"), "left by a failed attempt");
        c.arrange(*this);
        failures.clear();
        install();
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_EQ(failure(), c.message) << c.name;
        EXPECT_TRUE(closed.isEmpty()) << c.name;
        EXPECT_EQ(appsFolders(), (QStringList{QStringLiteral("Velmora Engine 14.1.2"), QStringLiteral("Velmora Engine 14.2.0")}))
            << c.name;
        EXPECT_TRUE(QFileInfo::exists(target() + QStringLiteral("/stale"))) << c.name;
        // PreviousVersion is written by a successful installation, as the first test shows, so it
        // must still be empty after a refusal.
        EXPECT_TRUE(UninstallRecords().value(QStringLiteral("Velmora Engine"), QStringLiteral("PreviousVersion")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(record(QStringLiteral("updater")))) << c.name;
        QDir(target()).removeRecursively();
    }
}

// The refused text is quoted in the message with its invisible characters escaped; otherwise
// "14.2.0.3512" with a stray carriage return would look identical to the version wanted.
TEST_F(UpdateInstallerTest, AVersionFileThatDoesNotNameTheVersionIsShownSoThatItsTextCanBeSeen)
{
    // Begins with the quote that closes the text found, so each expected string fixes exactly
    // where that text ends.
    const QString wanted = QStringLiteral("\", not the version \"14.2.0.3512\"");
    // A final newline is dropped, but a carriage return before it stays and shows as \r, and a
    // trailing space stays as it is. Bytes outside ASCII show one by one as \xe2\x80\x8b, while
    // quotes and backslashes get a backslash in front. A file of 257 bytes is not quoted at all
    // but counts as no version file.
    const std::pair<QByteArray, QString> cases[] = {
        {"14.2.0.3512\r\n", QStringLiteral("is version \"14.2.0.3512\\r") + wanted},
        {"14.2.0.3512 \n", QStringLiteral("is version \"14.2.0.3512 ") + wanted},
        {"14.2.0.3512\xe2\x80\x8b\n", QStringLiteral("is version \"14.2.0.3512\\xe2\\x80\\x8b") + wanted},
        {"\"14.2\\0\"\t\x01", QStringLiteral("is version \"\\\"14.2\\\\0\\\"\\t\\x01") + wanted},
        {QByteArray(257, '1'), QStringLiteral("holds no version file")},
        {{}, QStringLiteral("holds no version file")},  // a folder named VERSION
    };
    // The binding `content` hides the fixture's method of that name, hence the this-> below.
    for (const auto& [content, expected] : cases) {
        SetUp();
        const QString version = this->content(QStringLiteral("VERSION"));
        QFile::remove(version);
        // The row built from {} holds a null QByteArray, which is different from an empty text. It
        // makes VERSION a folder with something in it.
        if (content.isNull()) QDir().mkpath(version + QStringLiteral("/inside"));
        else updatertest::writeFile(version, content);
        ASSERT_TRUE(updatertest::makeArchive(root.filePath(QStringLiteral("content")), archive));
        ASSERT_TRUE(updatertest::signFile(key, archive));
        failures.clear();
        install();
        ASSERT_EQ(failures.size(), 1) << expected.toStdString();
        EXPECT_TRUE(failure().contains(expected)) << failure().toStdString();
        EXPECT_EQ(appsFolders(), QStringList{QStringLiteral("Velmora Engine 14.1.2")}) << expected.toStdString();
        // Clears the folder variant, which would keep a later SetUp() from writing VERSION as a
        // file. On a plain file this does nothing.
        QDir(version).removeRecursively();
    }
}

// Adds one forbidden entry at a time to an otherwise sound archive that is correctly signed, so
// the signature check cannot be what stops it.
TEST_F(UpdateInstallerTest, AnArchiveHoldingAnythingButPlainFilesAndFoldersInsideIsRefusedWithNothingMoved)
{
    using Entry = updatertest::ArchiveEntry;
    // Where the climbing names lead. From a folder directly inside apps, "../../escaped" goes up
    // to apps and then to the root; "./bin/../../../escaped" spends its first ".." on leaving bin
    // and ends at the same file.
    const QString escaped = root.filePath(QStringLiteral("escaped"));
    // Links are refused even when they point inside the archive, as "./tools" does. The last row
    // is a plain file that repeats a name already present, so a second VERSION cannot replace the
    // one before it.
    const Entry hostile[] = {
        {QStringLiteral("./velmora-engine-updater"), Entry::SymbolicLink, root.filePath(QStringLiteral("outside")).toUtf8()},
        {QStringLiteral("./tools"), Entry::SymbolicLink, "velmora-engine-gui"},
        {QStringLiteral("./uninstall"), Entry::HardLink, "./velmora-engine-gui"},
        {QStringLiteral("./null"), Entry::CharacterDevice, {}},
        {QStringLiteral("./pipe"), Entry::Pipe, {}},
        {escaped, Entry::File, "absolute"},
        {QStringLiteral("../../escaped"), Entry::File, "up"},
        {QStringLiteral("./bin/../../../escaped"), Entry::File, "up from inside"},
        {QStringLiteral("./VERSION"), Entry::File, "a second VERSION"},
    };
    for (const Entry& entry : hostile) {
        SetUp();
        failures.clear();
        // The forbidden entry comes last, after good entries have been listed. The refusal still
        // has to leave nothing of them in apps.
        const QList<Entry> entries = {
            {QStringLiteral("./"), Entry::Folder, {}},
            {QStringLiteral("./VERSION"), Entry::File, "14.2.0.3512\n"},
            {QStringLiteral("./velmora-engine-gui"), Entry::File, updatertest::readFile(content(QStringLiteral("velmora-engine-gui")))},
            {QStringLiteral("./bin"), Entry::Folder, {}},
            entry,
        };
        // The entries are written straight into the archive, because a real folder cannot hold an
        // absolute name, a name with ".." or the same name twice.
        ASSERT_TRUE(updatertest::makeArchiveOf(archive, entries));
        ASSERT_TRUE(updatertest::signFile(key, archive));
        install();
        const std::string name = entry.name.toStdString();
        ASSERT_EQ(failures.size(), 1) << name;
        EXPECT_EQ(failure(), updatertexts::refusedEntry(entry.name)) << name;
        EXPECT_EQ(appsFolders(), QStringList{QStringLiteral("Velmora Engine 14.1.2")}) << name;
        EXPECT_FALSE(QFileInfo::exists(escaped)) << name;
        EXPECT_TRUE(UninstallRecords().value(QStringLiteral("Velmora Engine"), QStringLiteral("PreviousVersion")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(record(QStringLiteral("updater")))) << name;
    }
}

TEST_F(UpdateInstallerTest, AStagingFolderThatCannotBeMadeEndsInError)
{
    // The parent folder "gone" does not exist, so there is no place beside the running version to
    // unpack into. No process gives an exit code here, and the message carries -1.
    installer.setApplicationFolder(root.filePath(QStringLiteral("gone/Velmora Engine 14.1.2")));
    install();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failure(), updatertexts::installationFailed(-1));
    EXPECT_TRUE(failure().contains(QStringLiteral("IW-1")));
    EXPECT_EQ(appsFolders(), QStringList{QStringLiteral("Velmora Engine 14.1.2")});
}

// A relative or missing folder would make the lock land wherever the process happens to have been
// started, so the claim must be refused before any file is created.
TEST(UpdateInstaller, WithoutAnAbsoluteFolderOfItsOwnItClaimsNothingAndSaysWhy)
{
    QTemporaryDir working;
    const updatertest::InWorkingFolder inWorking(working.path());
    ASSERT_TRUE(inWorking.entered());
    for (const QString& folder : {QString(), QStringLiteral("."), QStringLiteral("Velmora Engine 14.1.2")}) {
        UpdateInstaller installer{0, nullptr};
        // The null string stands for an installer whose folder was never set; the setter is not
        // called for it, unlike for the relative names.
        if (!folder.isNull()) installer.setApplicationFolder(folder);
        installer.setNewVersion(QStringLiteral("14.2.0"));
        EXPECT_EQ(installer.claimInstallations(0), updatertexts::ownFolderUnknown) << folder.toStdString();
        // Lock files start with a dot, so Hidden is needed for this check to notice one.
        EXPECT_TRUE(QDir(working.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// Each row pairs the acceptable answers with a function that adds the odd entry. An empty answer
// means that nothing odd was found.
TEST(UnpackedFolder, TheWalkNamesTheFirstEntryThatIsNotAPlainFileOrFolderWithoutFollowingLinks)
{
    const auto path = [](const QString& folder, const char* name) { return QFile::encodeName(folder + "/" + name); };
    const std::pair<QStringList, std::function<void(const QString&)>> cases[] = {
        {{""}, [](const QString&) {}},
        {{"bin/link"}, [](const QString& folder) { QFile::link(folder + "/bin/tool", folder + "/bin/link"); }},
        {{"linked"}, [](const QString& folder) { QFile::link(folder + "/bin", folder + "/linked"); }},
        {{"bin/pipe"}, [&](const QString& folder) { ::mkfifo(path(folder, "bin/pipe").constData(), 0600); }},
        {{"bin/tool", "other"}, [&](const QString& folder) {
             ::link(path(folder, "bin/tool").constData(), path(folder, "other").constData());
         }},
    };
    for (const auto& [odd, arrange] : cases) {
        QTemporaryDir folder;
        updatertest::writeFile(folder.filePath(QStringLiteral("bin/tool")), "tool");
        updatertest::writeFile(folder.filePath(QStringLiteral("VERSION")), "1\n");
        arrange(folder.path());
        const QString found = archiveunpacker::firstOddEntry(folder.path());
        EXPECT_TRUE(odd.contains(found)) << found.toStdString() << " for " << odd.join(' ').toStdString();
    }
}

// Clean-up in the new installation "<root>/apps/Velmora Engine 14.2.0".
class CleanUpTest : public ::testing::Test {
protected:
    // Creates only the graphical program. No records exist and no uninstaller lies in the running
    // folder unless a test adds them.
    void SetUp() override
    {
        updatertest::clearStores();
        running = root.filePath(QStringLiteral("apps/Velmora Engine 14.2.0"));
        writeRecordingProgram(running + QStringLiteral("/velmora-engine-gui"), record(QStringLiteral("gui")));
        installer.setApplicationFolder(running);
    }
    QString record(const QString& name) const { return root.filePath(name + QStringLiteral(".record")); }
    // An uninstaller of an installation outside the running one.
    QString uninstaller(const QString& version, int exitCode = 0) const
    {
        const QString path = root.filePath(QStringLiteral("apps/Velmora Engine %1/uninstall").arg(version));
        // All uninstallers write to the same record, so a test comparing its lines sees which one
        // ran and also whether a second one did.
        writeRecordingProgram(path, record(QStringLiteral("uninstallers")), exitCode);
        return path;
    }
    void recordInstallation(const QString& key, const QString& uninstallerPath)
    {
        UninstallRecords records;
        records.setValue(key, UninstallRecords::uninstallString, uninstallerPath);
        records.commit();
    }
    // Finding the previous uninstaller takes two records: the product key names the version, and
    // that version's installation key names the path.
    void recordPrevious(const QString& version, const QString& uninstallerPath)
    {
        recordInstallation(UninstallRecords::installationKey(version), uninstallerPath);
        UninstallRecords records;
        records.setValue(UninstallRecords::productKey, UninstallRecords::previousVersion, version);
        records.commit();
    }
    bool guiStarted() const { return QFileInfo::exists(record(QStringLiteral("gui"))); }
    QStringList uninstallersRun() const { return readLines(record(QStringLiteral("uninstallers"))); }

    QTemporaryDir root;
    QString running;
    // Mode 1 is the clean-up side. As in the other fixture, the spies must come after the
    // installer they watch.
    UpdateInstaller installer{1, nullptr};
    QSignalSpy completed{&installer, &UpdateInstaller::updateCompleted};
    QSignalSpy failures{&installer, &UpdateInstaller::installError};
};

TEST_F(CleanUpTest, ThePreviousVersionsUninstallerRunsThenTheProgramStartsAndTheUpdaterEndsLater)
{
    const QString old = uninstaller(QStringLiteral("14.1.2"));
    recordPrevious(QStringLiteral("14.1.2"), old);
    QElapsedTimer clock;
    clock.start();
    installer.cleanUp();
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty() || !failures.isEmpty(); }));
    EXPECT_TRUE(failures.isEmpty());
    // The limit lies 100 ms under the 2 s to allow for a timer that fires slightly early. The
    // clock also covers the uninstaller's run, so only a lower bound can be checked.
    EXPECT_GE(clock.elapsed(), 1900) << "the updater stays 2 s after starting the program";
    EXPECT_EQ(uninstallersRun(), (QStringList{old, QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                              QStringLiteral("/NORESTART"), QStringLiteral("/Autoupdate=true")}));
    EXPECT_EQ(updatertest::recordedLines(record(QStringLiteral("gui"))),
              QStringList{running + QStringLiteral("/velmora-engine-gui")});
}

// With both an older installation and a previous version on record, only the older one is removed
// in this run. Its arguments lack /Autoupdate=true, and its exit code 3 does not keep the program
// from starting.
TEST_F(CleanUpTest, AnOlderInstallationsUninstallerRunsInsteadOfThePreviousVersions)
{
    const QString older = uninstaller(QStringLiteral("14.0.0"), 3);  // its exit code is not examined
    recordInstallation(QStringLiteral("VelmoraEngine14.0.0_is1"), older);
    recordPrevious(QStringLiteral("14.1.2"), uninstaller(QStringLiteral("14.1.2")));
    installer.cleanUp();
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty() || !failures.isEmpty(); }));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(uninstallersRun(), (QStringList{older, QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                              QStringLiteral("/NORESTART")}));
    EXPECT_TRUE(waitUntil([&] { return guiStarted(); }));
}

TEST_F(CleanUpTest, AFailedUninstallerIsReportedAndTheProgramNotStarted)
{
    // The first uninstaller runs and exits with 1, which the message repeats. The second path does
    // not exist, so no exit code can be had and -1 is reported.
    const std::pair<QString, QString> cases[] = {
        {uninstaller(QStringLiteral("14.1.2"), 1), QStringLiteral("Failed to perform the post-installation cleanup. Error code: 1")},
        {root.filePath(QStringLiteral("gone/uninstall")), QStringLiteral("Failed to perform the post-installation cleanup. Error code: -1")},
    };
    for (const auto& [path, message] : cases) {
        recordPrevious(QStringLiteral("14.1.2"), path);
        failures.clear();
        // Each row gets its own installer and spy, so neither state nor signals carry over from
        // the row before.
        UpdateInstaller cleaner(1, nullptr);
        cleaner.setApplicationFolder(running);
        QSignalSpy cleanerFailures(&cleaner, &UpdateInstaller::installError);
        cleaner.cleanUp();
        ASSERT_TRUE(waitUntil([&] { return !cleanerFailures.isEmpty(); })) << path.toStdString();
        EXPECT_EQ(cleanerFailures.value(0).value(0).toString(), message);
        EXPECT_FALSE(guiStarted());
    }
}

TEST_F(CleanUpTest, NothingToRemoveOrOnlyTheRunningInstallationStartsTheProgramAlone)
{
    const QString own = running + QStringLiteral("/uninstall");
    // The running installation's own uninstaller really works and is recorded, so running it by
    // mistake would show in the final check.
    writeRecordingProgram(own, record(QStringLiteral("uninstallers")));
    // A record naming no absolute path names nothing, not a file that the
    // working folder happens to hold.
    const QString relative = QStringLiteral("Velmora Engine 14.1.2/uninstall");
    // With apps as the working folder, the relative path used below leads to this real program.
    // Without it those rows would pass even if relative paths were followed.
    uninstaller(QStringLiteral("14.1.2"));
    const updatertest::InWorkingFolder inApps(root.filePath(QStringLiteral("apps")));
    ASSERT_TRUE(inApps.entered());
    // In order: no records at all, the running version recorded as its own predecessor, an
    // unversioned key pointing at the running installation, and a relative path under each of the
    // two kinds of record.
    const std::function<void()> arrangements[] = {
        [] {},
        [&] { recordPrevious(QStringLiteral("14.2.0"), own); },
        [&] { recordInstallation(QStringLiteral("VelmoraEngine_is1"), own); },
        [&] { recordPrevious(QStringLiteral("14.1.2"), relative); },
        [&] { recordInstallation(QStringLiteral("VelmoraEngine14.0.0_is1"), relative); },
    };
    for (const auto& arrange : arrangements) {
        updatertest::clearStores();
        QFile::remove(record(QStringLiteral("gui")));
        arrange();
        UpdateInstaller cleaner(1, nullptr);
        cleaner.setApplicationFolder(running);
        QSignalSpy done(&cleaner, &UpdateInstaller::updateCompleted);
        cleaner.cleanUp();
        ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
        EXPECT_TRUE(waitUntil([&] { return guiStarted(); }));
        EXPECT_TRUE(uninstallersRun().isEmpty());
    }
}

TEST_F(CleanUpTest, AProgramThatCannotStartOrLiesOutsideTheInstallationIsReportedAndNotStarted)
{
    const QString program = running + QStringLiteral("/velmora-engine-gui");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere/velmora-engine-gui"));
    // The program outside the installation can run and writes to the same record, so following the
    // link to it would be noticed by guiStarted().
    writeRecordingProgram(elsewhere, record(QStringLiteral("gui")));
    const std::function<void()> arrangements[] = {
        [&] { QFile::remove(program); },
        [&] { QFile::link(elsewhere, program); },
        [&] { QDir().mkpath(program); },
    };
    for (const auto& arrange : arrangements) {
        // QFile::link() fails when the name is taken, so the program or link of the row before has
        // to go first. A folder is not removed by this; the end of the loop does that.
        QFile::remove(program);
        arrange();
        UpdateInstaller cleaner(1, nullptr);
        cleaner.setApplicationFolder(running);
        QSignalSpy cleanerFailures(&cleaner, &UpdateInstaller::installError);
        cleaner.cleanUp();
        // Checked without waiting: with no uninstaller to run, the error must already have been
        // emitted when cleanUp() returns.
        ASSERT_EQ(cleanerFailures.size(), 1);
        EXPECT_EQ(cleanerFailures.value(0).value(0).toString(), updatertexts::relaunchEngineFailed);
        EXPECT_FALSE(guiStarted());
        QDir(program).removeRecursively();
    }
}

}  // namespace
