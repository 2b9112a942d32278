// The merge list: which files it takes, its order, selection and hover, and
// the output file it chooses.

#include <sys/stat.h>

#include <fstream>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "app/framework/waiting_work.h"
#include "guitestkit/held_read.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/message_recorder.h"
#include "tasks/merge/merge_fixture.h"
#include "testkit/backstop.h"

namespace guitest {
namespace {

// Drives the list model of one merging task without running a merge, and checks it through its
// rows, roles, signals and the messages it shows. Files go in through add(), which returns whether
// the list took them. The recorder collects the messages shown, so a test takes them out before it
// can check that a later step shows none. The model tester stays attached for the whole test, so
// insertions, moves and removals are also held to Qt's model rules. Effects that may come in a
// later turn of the event loop are awaited, not read at once.
class MergeListTest : public MergeTest {
protected:
    MergeListTest() : task(addTask(Task::Merging, false)), merger(task->merger()), tester(merger) {}

    bool add(const std::string& path, bool quiet = false)
    {
        return addTileset(*merger, QString::fromStdString(path), quiet);
    }

    // The order of these three matters: members are initialised in declaration order, and merger
    // is taken from task, then tester from merger.
    Task* task;
    MergeTilesService* merger;
    QAbstractItemModelTester tester;
    MessageRecorder messages{errors};
};

TEST_F(MergeListTest, RefusesWhatItCannotMergeWithTheirMessages)
{
    // This is the one file the list takes; the cases below offer it a second time as the
    // duplicate.
    const std::string tileset = makeTileset("a.mbtiles", 0, 1);
    std::ofstream(folder.file("notes.txt")) << "text";
    const std::string points = fixtures::writePointGeoJson(folder.file("points.geojson"));
    // The engine writes real vector tiles under an .mbtiles name, so v.mbtiles is refused for what
    // it holds and not for its suffix.
    const fixtures::ProgramResult vector =
        fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "0", "2", "-o", folder.file("v.mbtiles"), points});
    ASSERT_EQ(vector.status, 0) << vector.errors;
    // Opened on the window's thread, a FIFO would wait there for a writer.
    const std::string fifo = folder.file("f.mbtiles");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // So would SQLite's look for a hot journal beside a tile set.
    const std::string journaled = makeTileset("j.mbtiles", 0, 1);
    // The tile set itself is sound and only the file beside it is a FIFO, so the message names the
    // -journal path.
    ASSERT_EQ(::mkfifo((journaled + "-journal").c_str(), 0600), 0);
    // The preview would read a description past the bound whole.
    const std::string padded = makePastBound("pad.mbtiles", kPaddingRow);
    const std::string named = makePastBound("name.mbtiles", kLongNameRow);
    const struct {
        std::string path;
        QString title;
        QString text;
    } cases[] = {
        {folder.file("notes.txt"), "Error processing file",
         QString("File '%1' could not be loaded.").arg(QString::fromStdString(folder.file("notes.txt")))},
        {makeTileset("b.gpkg", 0, 1), "Invalid input format",
         "The GeoPackage format is not supported by merging utility at the moment."},
        {fixtures::writeRaster(folder.file("c.tif"), 8, 8, 3), "Invalid input format",
         "Invalid format of input file. Merging utility currently supports only MBTiles files."},
        {folder.file("v.mbtiles"), "Vector tiles detected", "Merging vector data is not supported at the moment."},
        {tileset, "File inserted", "File 'a.mbtiles' is already added into the sources."},
        {fifo, "Error processing file", QString::fromStdString(fifo + ": Not a regular file.")},
        {journaled, "Error processing file", QString::fromStdString(journaled + "-journal: Not a regular file.")},
        {padded, "Error processing file", QString::fromStdString(padded + kPastBound)},
        {named, "Error processing file", QString::fromStdString(named + kPastBound)},
    };
    // The row count of 1 checked after each refusal is this file, and the duplicate case needs it
    // in the list already.
    ASSERT_TRUE(add(tileset));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(add(c.path));
        // The refusal is returned at once, but its message may come in a later turn. This asserts
        // because first() below needs a list that is not empty.
        ASSERT_TRUE(turnUntil([&] { return !messages.shown.isEmpty(); }));
        EXPECT_EQ(messages.shown.first().title, c.title);
        // Taking the texts also empties the recorder, so the title is read before this and the
        // quiet attempt starts with nothing shown.
        EXPECT_EQ(messages.takeTexts(), QStringList{c.text});
        EXPECT_FALSE(add(c.path, true));  // quiet: nothing shown
        turn();
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(merger->rows(), 1);
    }
    takeWarnings(QStringLiteral("Can't open source"));  // the tile server's, for the text file
}

TEST_F(MergeListTest, NewInputsComeFirstAndJoinTheSelection)
{
    const std::string a = makeTileset("a.mbtiles", 0, 2);
    const std::string b = makeTileset("b.mbtiles", 0, 4, {10.0, 10.0, 30.0, 30.0});
    ASSERT_TRUE(add(a));
    // The later file goes to row 0, so b with zooms 0-4 stands above a with zooms 0-2. The zoom,
    // path and question checks below rest on that order.
    ASSERT_TRUE(add(b));
    ASSERT_EQ(merger->rows(), 2);
    EXPECT_EQ(merger->getSource(0)->filename(), QStringLiteral("b.mbtiles"));
    EXPECT_EQ(merger->index(0).data(MergeTilesService::ZoomsRole).toString(), QStringLiteral("zoom 0-4"));
    EXPECT_EQ(merger->index(1).data(MergeTilesService::FormatRole).toString(), QStringLiteral("PNG"));
    EXPECT_EQ(merger->index(1).data(MergeTilesService::PathRole).toString(), QString::fromStdString(a));
    EXPECT_TRUE(merger->index(0).data(MergeTilesService::SelectedRole).toBool());
    EXPECT_TRUE(merger->index(1).data(MergeTilesService::SelectedRole).toBool());
    // The rows are 0 and 1, so 2 is the first row past the end and gives null.
    EXPECT_EQ(merger->getSource(2), nullptr);
    EXPECT_EQ(merger->inputFormats(), QStringLiteral("PNG"));
    // Both selected: the union of their areas, in Web Mercator metres.
    EXPECT_TRUE(merger->liveBounds().startsWith(QStringLiteral("[111319.490793"))) << merger->liveBounds().toStdString();
    // Row 0 already holds the deepest zoom: no question.
    EXPECT_TRUE(merger->checkCanMerge());
    EXPECT_TRUE(messages.shown.isEmpty());

    // Moving the shallower one first asks; "NO" keeps the user.
    merger->setData(merger->index(1), true, MergeTilesService::MoveUpRole);
    EXPECT_EQ(merger->getSource(0)->filename(), QStringLiteral("a.mbtiles"));
    // Row 0 cannot go further up, nor row 1, the last, further down: both requests leave the order
    // as it is.
    merger->setData(merger->index(0), true, MergeTilesService::MoveUpRole);
    merger->setData(merger->index(1), true, MergeTilesService::MoveDownRole);
    EXPECT_EQ(merger->getSource(0)->filename(), QStringLiteral("a.mbtiles"));
    // With no receiver and no slot given, this drops every connection of the signal on errors, so
    // the answer comes from the lambda connected next and from no earlier listener.
    QObject::disconnect(errors, &ErrorService::showErrorMessage, nullptr, nullptr);
    // The zero timer puts the answer off until events are next processed, so it is given after the
    // signal's emission has returned, while checkCanMerge waits, and not from inside the emission.
    QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                     [this] { QTimer::singleShot(0, errors, [this] { errors->setAnswer(ErrorService::No); }); });
    // Row 0 now ends at zoom 2 and row 1 at zoom 4, so the question comes up, and No makes the
    // check return false.
    EXPECT_FALSE(merger->checkCanMerge());
}

TEST_F(MergeListTest, SelectionHoverAndRemoval)
{
    const std::string a = makeTileset("a.mbtiles", 0, 1);
    const std::string b = makeTileset("b.mbtiles", 0, 1, {10.0, 10.0, 30.0, 30.0});
    const std::string c = makeTileset("c.mbtiles", 0, 1, {5.0, 5.0, 20.0, 20.0});
    for (const std::string& path : {a, b, c}) ASSERT_TRUE(add(path));
    // Each file went in above the ones before it, so the rows are c, b, a: first is c and second
    // is b.
    ViewerSource* first = merger->getSource(0);
    ViewerSource* second = merger->getSource(1);

    merger->setData(merger->index(0), true, MergeTilesService::HoveredRole);
    merger->setData(merger->index(1), false, MergeTilesService::HoveredRole);  // not hovered: no change
    EXPECT_EQ(merger->hovered(), first);

    // All three rows were selected by being added, so this has to clear the others too; otherwise
    // the removal below would take more than one row.
    merger->setData(merger->index(1), true, MergeTilesService::SelectedRole);  // only this one
    EXPECT_TRUE(merger->isSelected(second));
    EXPECT_FALSE(merger->isSelected(first));

    QSignalSpy removed(merger, &MergeTilesService::removedSource);
    QPointer<ViewerSource> gone = second;
    // The uid is copied while the source still lives. After the removal second may dangle, and
    // only the QPointer can be asked about it.
    const QString goneUid = second->uid();
    merger->removeSelected();
    EXPECT_EQ(merger->rows(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(merger->hasSelected());
    EXPECT_EQ(merger->sourceByUid(goneUid), nullptr);
    // The row goes within the call, but its source may be freed in a later turn, so this waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, fixtures::kBackstopMs));

    // Everything selected clears the list through the loader.
    QSignalSpy cleared(merger, &MergeTilesService::removedAllSources);
    merger->selectAll();
    merger->removeSelected();
    ASSERT_TRUE(turnUntil([&] { return cleared.count() == 1; }));
    EXPECT_EQ(merger->rows(), 0);
    // This is still the 1 of the single removal: clearing the whole list is announced once by
    // removedAllSources, with no removedSource for its rows.
    EXPECT_EQ(removed.count(), 1);
}

// Removing a row whose read waits returns without waiting for it: the row
// and its place in the server go, and its source is left to the read, which
// counts as waiting work until it ends and then frees the source.
TEST_F(MergeListTest, RemovingARowWhoseReadWaitsLeavesItsSourceToTheRead)
{
    for (const std::string& path : {makeTileset("a.mbtiles", 0, 1), makeTileset("b.mbtiles", 0, 1)})
        ASSERT_TRUE(add(path));
    ASSERT_TRUE(waitingWorkEnded(60000));  // nothing else counts below
    // Row 0 is b.mbtiles, the last one added.
    QPointer<ViewerSource> reading = merger->getSource(0);
    const QString uid = reading->uid();
    HeldRead read(reading->guard());
    // Without a read under way at this point, the removal below would have nothing to wait for and
    // the test would prove nothing.
    ASSERT_TRUE(read.reading());

    merger->setData(merger->index(0), true, MergeTilesService::SelectedRole);
    merger->removeSelected();
    // Deferred deletions are run here on purpose: a source handed to deleteLater despite its read
    // would be gone before the check on reading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(merger->rows(), 1);
    EXPECT_EQ(tileServer->keptSource(uid), nullptr);
    ASSERT_FALSE(reading.isNull()) << "the source was freed under its read";
    // With a limit of 0 this only asks, and the held read must still count as work.
    EXPECT_FALSE(waitingWorkEnded(0));

    // The read is let go only here, after the row has gone. Then the work drains and the source is
    // freed.
    EXPECT_TRUE(read.end()) << "the removal waited for the read";
    EXPECT_TRUE(waitingWorkEnded(60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reading.isNull(); }, fixtures::kBackstopMs))
        << "the read left its source behind";
}

// Two merge tasks of one tile set: the first letting it go leaves the
// second's list and preview whole.
TEST_F(MergeListTest, ATileSetSharedWithAnotherTaskStaysWithIt)
{
    const std::string a = makeTileset("a.mbtiles", 0, 1);
    ASSERT_TRUE(add(a));
    Task* other = addTask(Task::Merging, false);
    ASSERT_TRUE(addTileset(*other->merger(), QString::fromStdString(a), true));
    QPointer<ViewerSource> mine = merger->getSource(0);
    QPointer<ViewerSource> theirs = other->merger()->getSource(0);
    // Each task needs a source object of its own for the file; with a shared one, the first
    // removal would free what the second list still points to.
    ASSERT_NE(mine.data(), theirs.data());

    merger->selectAll();
    merger->removeSelected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine.isNull(); }, fixtures::kBackstopMs));
    // One more turn lets whatever the removal queued run before the other task is checked.
    turn();
    ASSERT_TRUE(theirs);
    EXPECT_EQ(other->merger()->getSource(0), theirs.data());
    EXPECT_EQ(tileServer->keptSource(theirs->uid()), theirs.data());
}

TEST_F(MergeListTest, TheOutputIsAnMBTilesFileThatDoesNotExistYet)
{
    ASSERT_TRUE(add(makeTileset("a.mbtiles", 0, 1)));
    // Each entry answers one dialog: the first picks out, which becomes out.mbtiles, and the empty
    // second one is a cancel.
    chooser.answers = {{QString::fromStdString(folder.file("out"))}, {}};
    ASSERT_TRUE(merger->setOutputFile());
    EXPECT_EQ(merger->outputFilename(), QStringLiteral("out.mbtiles"));
    EXPECT_FALSE(chooser.requests.last().confirmOverwrite);  // an existing file is refused, not asked about
    EXPECT_FALSE(merger->setOutputFile());  // cancelled
    // A cancelled dialog keeps the earlier choice, and so does the refused file below.
    EXPECT_EQ(merger->outputFilename(), QStringLiteral("out.mbtiles"));

    // The file is empty, so it is its existence that gets it refused, not its contents.
    std::ofstream(folder.file("taken.mbtiles")) << "";
    chooser.answers = {{QString::fromStdString(folder.file("taken.mbtiles"))}};
    EXPECT_FALSE(merger->setOutputFile());
    EXPECT_EQ(merger->outputFilename(), QStringLiteral("out.mbtiles"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.first().title, QStringLiteral("File already exists"));
}

}  // namespace
}  // namespace guitest
