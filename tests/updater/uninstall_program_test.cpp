/*
 * Runs the real `uninstall` program inside temporary folders and checks its exit code, what it
 * says, which files stay and which records are left. The test and the program are two processes
 * that share the records, so each test clears the stores before it places a program and its
 * records. The two table tests add the release's files, then the user's, and read the whole tree
 * to work out what should stay. That reading has to come before the program starts, because
 * afterwards the removed files can no longer be told from files that never were there.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/updater_fixtures.h"
#include "testkit/backstop.h"
#include "uninstall/installation_files.h"
#include "uninstall_records.h"

namespace {

// `uninstall` copied into a folder, recorded as version 14.1.2 beside a
// record of another installation.
void placeUninstall(const QString& folder)
{
    // QFile::copy makes no folders, so the target folder has to exist before the program is copied
    // into it.
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(VELMORA_UNINSTALL_PATH), folder + QStringLiteral("/uninstall"));
    // Three keys are written: this installation, another one and the product's own. After a run
    // that succeeds the tests expect only the first to be gone, so a program that clears too much
    // is noticed too.
    UninstallRecords records;
    records.setValue(QStringLiteral("VelmoraEngine14.1.2_is1"), UninstallRecords::uninstallString,
                     folder + QStringLiteral("/uninstall"));
    records.setValue(QStringLiteral("VelmoraEngine14.2.0_is1"), UninstallRecords::uninstallString,
                     QStringLiteral("/elsewhere/uninstall"));
    records.setValue(UninstallRecords::productKey, UninstallRecords::previousVersion, QStringLiteral("14.1.2"));
    // The records have to be stored before the program starts, as it is another process and sees
    // nothing held in this one.
    records.commit();
}

// Runs the folder's `uninstall` as the old version's updater does; its exit
// code, and what it said in `said`.
int runUninstall(const QString& folder, QString* said = nullptr)
{
    QProcess process;
    // Normal output and error output arrive as one stream, so `said` holds a message whichever of
    // the two it was written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(folder + QStringLiteral("/uninstall"),
                  {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                   QStringLiteral("/Autoupdate=true")});
    process.waitForFinished(fixtures::kBackstopMs);
    if (said) *said = QString::fromUtf8(process.readAll());
    return process.exitCode();
}

// Places the program and runs it at once. `withUpdater` decides whether a file with the updater's
// name lies beside it, which is what separates a folder that is removed (exit code 0) from one
// that is left alone (exit code 1) in the two tests below.
int runUninstall(const QString& folder, bool withUpdater)
{
    placeUninstall(folder);
    if (withUpdater) updatertest::writeFile(folder + QStringLiteral("/velmora-engine-updater"), "program");
    // This is no recursion: with one argument only the overload above fits, through its default
    // for `said`. A call with true or false picks this one, and a call with `&said` the other.
    return runUninstall(folder);
}

// The folder holds nothing but the program and the updater here, and no list, so it goes as a
// whole, with the running program in it. Its parent `apps` has to stay although it is left empty.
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

// Without the updater beside it, `uninstall` refuses the folder even though a record points there.
// The refusal is complete: exit code 1, the photo stays, and so does the record, which still
// describes something that was not removed.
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

// What a user keeps in a folder of programs: files, a folder of notes and a
// link to a folder elsewhere (under `root`), which holds a file.
void addUsersFiles(const QString& folder, const QString& root)
{
    updatertest::writeFile(folder + QStringLiteral("/my-script"), "#!/bin/sh\necho mine\n");
    updatertest::writeFile(folder + QStringLiteral("/my-notes.txt"), "notes");
    updatertest::writeFile(folder + QStringLiteral("/notes/2026.txt"), "more notes");
    updatertest::writeFile(root + QStringLiteral("/elsewhere/data/map.tif"), "a map");
    // The link leads out of the folder but not out of `root`. The tree that is compared covers
    // both ends, so a removal that followed the link and deleted map.tif would show.
    QFile::link(root + QStringLiteral("/elsewhere/data"), folder + QStringLiteral("/data"));
}

// One row of the table below: a folder, the list that comes with it, what the user does to it, and
// what has to be left there afterwards.
struct UninstallCase {
    const char* name;
    QString folder;         // under the root
    QByteArray listed;      // the release's CONTENTS; none when empty
    // Runs after the release's files are in place, so a case may also replace one of them.
    std::function<void(const QString& folder, const QString& root)> userAdds;
    // Compared as an exact list, so the names stand in the order QDir gives by default, by name
    // without regard to case: `CONTENTS` comes before `data`. The first one is the name the
    // program's message has to give.
    QStringList kept;       // what stays in the folder; empty: the folder goes
};

TEST(UninstallProgram, RemovesWhatTheInstallationBroughtAndTheFolderOnlyWhenNothingElseIsLeft)
{
    // The files of a release archive, as the release script packs them.
    const QStringList releaseFiles = {QStringLiteral("CONTENTS"), QStringLiteral("VERSION"),
                                      QStringLiteral("uninstall"), QStringLiteral("velmora-engine"),
                                      QStringLiteral("velmora-engine-updater")};
    // Names the same five files as `releaseFiles`, one to a line. Cases append further lines to
    // it, which works because it ends with a newline.
    const QByteArray contents = "CONTENTS\nVERSION\nuninstall\nvelmora-engine\nvelmora-engine-updater\n";
    const QStringList usersFiles = {QStringLiteral("data"), QStringLiteral("my-notes.txt"),
                                    QStringLiteral("my-script"), QStringLiteral("notes")};
    const auto nothing = [](const QString&, const QString&) {};
    const UninstallCase cases[] = {
        {"the archive unpacked into a folder of programs", QStringLiteral("home/bin"), contents, addUsersFiles,
         usersFiles},
        {"an older release without its list, in a folder of programs", QStringLiteral("home/bin"), {}, addUsersFiles,
         usersFiles},
        {"a list naming what the archive never brings", QStringLiteral("home/bin"),
         contents + "../beside.txt\n/home\nnotes\ndata\n.\n..\n\nmy-script/\n", addUsersFiles, usersFiles},
        {"an installation the updater made", QStringLiteral("apps/Velmora Engine 14.1.2"), contents, nothing, {}},
        {"an older installation the updater made, without a list", QStringLiteral("apps/Velmora Engine 14.1.2"), {},
         nothing, {}},
        {"an installation the updater made, with a file of the user's",
         QStringLiteral("apps/Velmora Engine 14.1.2"), contents,
         [](const QString& folder, const QString&) {
             updatertest::writeFile(folder + QStringLiteral("/my-notes.txt"), "notes");
         },
         {QStringLiteral("my-notes.txt")}},
        {"a list that is a link to one naming a user's file", QStringLiteral("home/bin"), {},
         [&](const QString& folder, const QString& root) {
             addUsersFiles(folder, root);
             updatertest::writeFile(root + QStringLiteral("/elsewhere/list"), contents + "my-notes.txt\n");
             // The `listed` of this case is empty because QFile::link does not replace an existing
             // file. The linked list names my-notes.txt, yet that file has to stay, and so does
             // the link itself.
             QFile::link(root + QStringLiteral("/elsewhere/list"), folder + QStringLiteral("/CONTENTS"));
         },
         QStringList{QStringLiteral("CONTENTS")} + usersFiles},
        {"an installation the updater made, with a user's link at one of its names to a program of theirs",
         QStringLiteral("apps/Velmora Engine 14.1.2"), contents,
         [](const QString& folder, const QString& root) {
             // The tiler has to go first, since a link cannot be made at a name that is taken.
             // Afterwards the name belongs to the release but the link to the user, so the link,
             // its target and therefore the folder stay.
             QFile::remove(folder + QStringLiteral("/velmora-engine"));
             updatertest::writeFile(root + QStringLiteral("/home/tools/my-tiler"), "#!/bin/sh\necho my tiler\n");
             QFile::link(root + QStringLiteral("/home/tools/my-tiler"), folder + QStringLiteral("/velmora-engine"));
         },
         {QStringLiteral("velmora-engine")}},
    };
    for (const UninstallCase& c : cases) {
        updatertest::clearStores();
        QTemporaryDir root;
        // This is the file that the line `../beside.txt` reaches from `home/bin`. It is made for
        // each case, so leaving the folder upwards would show in the tree.
        updatertest::writeFile(root.filePath(QStringLiteral("home/beside.txt")), "beside");
        const QString folder = root.filePath(c.folder);
        placeUninstall(folder);
        updatertest::writeFile(folder + QStringLiteral("/velmora-engine-updater"), "updater");
        updatertest::writeFile(folder + QStringLiteral("/velmora-engine"), "tiler");
        updatertest::writeFile(folder + QStringLiteral("/VERSION"), "14.1.2\n");
        if (!c.listed.isEmpty()) updatertest::writeFile(folder + QStringLiteral("/CONTENTS"), c.listed);
        c.userAdds(folder, root.path());
        // Everything but the release's files stays as it was.
        QStringList expected;
        for (const QString& entry : updatertest::treeOf(root.path())) {
            const bool released = std::any_of(releaseFiles.begin(), releaseFiles.end(), [&](const QString& name) {
                // The colon ends the name, so `velmora-engine:` does not also match
                // `velmora-engine-updater:`. The cases with a link at a release's name count on
                // treeOf writing links in another form, which keeps them among the expected
                // entries.
                return entry.startsWith(c.folder + QLatin1Char('/') + name + QLatin1Char(':'));
            });
            // A folder's own entry ends in a slash. It is dropped from the expectation only when
            // nothing is kept, while the entries of its parents stay: for the installation under
            // `apps` only that last folder goes.
            if (!released && (!c.kept.isEmpty() || entry != c.folder + QLatin1Char('/'))) expected << entry;
        }
        QString said;
        // Files of the user that keep the folder in place are no failure: the exit code is 0 in
        // every case of this table.
        EXPECT_EQ(runUninstall(folder, &said), 0) << c.name << ": " << said.toStdString();
        EXPECT_EQ(updatertest::treeOf(root.path()), expected) << c.name;
        // A folder that is gone lists as empty, which equals an empty `kept`. Hidden and system
        // entries are asked for as well, so that a leftover of those kinds is not overlooked.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  c.kept)
            << c.name;
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(said.contains(QStringLiteral("%1 stays: it holds %2").arg(folder, c.kept.first())))
                << c.name << ": " << said.toStdString();
        }
        // The record goes even when the folder stays for the user's files, as the installation
        // itself is no longer there.
        EXPECT_EQ(UninstallRecords().keys(),
                  (QStringList{QStringLiteral("Velmora Engine"), QStringLiteral("VelmoraEngine14.2.0_is1")}))
            << c.name << ": the installation's record is dropped";
    }
}

// The list with lines of names no release has (and no file here) appended,
// `size` bytes long.
QByteArray paddedTo(QByteArray list, qsizetype size)
{
    while (size - list.size() > 100) list += QByteArray(99, 'x') + '\n';
    // The loop adds lines of 100 bytes until 1 to 100 bytes are missing, and this line fills the
    // gap exactly, its newline included. For the 56 bytes of `head` and 65,536 wanted, that makes
    // 654 lines of x and a last one of 79 y and a newline. `size` has to be greater than the
    // list's own length.
    return list + QByteArray(size - list.size() - 1, 'y') + '\n';
}

// A list is at most 64 KiB long. One longer is not taken in part, neither by
// `uninstall` nor by the updater looking at an earlier attempt: the
// installation is taken to hold the files every release has carried, so
// that neither a name past the cut nor the name the cut goes through (a
// user's file, cut short) is removed.
TEST(UninstallProgram, AListLongerThanItsBoundIsNotTakenInPart)
{
    constexpr qsizetype bound = 64 * 1024;
    const QByteArray head = "VERSION\nuninstall\nvelmora-engine\nvelmora-engine-updater\n";
    const QStringList releaseFiles = {QStringLiteral("VERSION"), QStringLiteral("uninstall"),
                                      QStringLiteral("velmora-engine"), QStringLiteral("velmora-engine-updater")};
    // The lengths place the last name against byte 65,536. In the first case my-notes.txt starts
    // right after it. In the second the name starts 9 bytes before it, so a cut there would read
    // `my-script`, a file of the user. In the third, `listed.txt` and its newline take the 11
    // bytes left, so the list ends exactly on the bound.
    const struct {
        const char* name;
        QByteArray listed;
        QStringList removed;  // besides the release's files
    } cases[] = {
        {"a user's file named past the bound", paddedTo(head, bound) + "my-notes.txt\n", {}},
        {"a name the bound cuts to a user's file", paddedTo(head, bound - 9) + "my-script-old\n", {}},
        // Taken, the list goes with the files it names.
        {"a list of 64 KiB exactly, taken whole", paddedTo(head, bound - 11) + "listed.txt\n",
         {QStringLiteral("CONTENTS"), QStringLiteral("listed.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updatertest::clearStores();
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("home/bin"));
        placeUninstall(folder);
        updatertest::writeFile(folder + QStringLiteral("/velmora-engine-updater"), "updater");
        updatertest::writeFile(folder + QStringLiteral("/velmora-engine"), "tiler");
        updatertest::writeFile(folder + QStringLiteral("/VERSION"), "14.1.2\n");
        // Lies there in all three cases, but goes only in the last, where a list that names it is
        // taken.
        updatertest::writeFile(folder + QStringLiteral("/listed.txt"), "listed");
        updatertest::writeFile(folder + QStringLiteral("/CONTENTS"), c.listed);
        addUsersFiles(folder, root.path());
        const QStringList gone = releaseFiles + c.removed;
        QStringList expected;
        for (const QString& entry : updatertest::treeOf(root.path())) {
            if (std::none_of(gone.begin(), gone.end(), [&](const QString& name) {
                    return entry.startsWith(QStringLiteral("home/bin/") + name + QLatin1Char(':'));
                }))
                expected << entry;
        }
        // What the updater, looking at an earlier attempt, finds that the
        // installation did not bring: all but the files it removes.
        QStringList stray = {QStringLiteral("CONTENTS"),     QStringLiteral("data"),      QStringLiteral("listed.txt"),
                             QStringLiteral("my-notes.txt"), QStringLiteral("my-script"), QStringLiteral("notes")};
        // For the list that is taken, CONTENTS and listed.txt drop out and the user's four entries
        // are left. For the two that are too long all six stay stray, the list itself among them.
        for (const QString& name : c.removed) stray.removeAll(name);
        // Asked before the program runs, while the release's files are still there to be told from
        // the rest. The updater's view and the program's removal have to agree on the same list.
        EXPECT_EQ(InstallationFolder(folder).strayEntries(), stray);
        QString said;
        EXPECT_EQ(runUninstall(folder, &said), 0) << said.toStdString();
        EXPECT_EQ(updatertest::treeOf(root.path()), expected);
    }
}

}  // namespace
