// The bucket map list: selection, roles, listing, removal and removal of
// every map, over a folder engine, checked by Qt's model tester.

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "cloud/push_fixture.h"
#include "cloud/push/cloud_push_thread.h"

namespace {

// Runs the bucket map list against a folder engine, where a bucket is a directory under the
// engine's root, while Qt's model tester watches the list. Tests add maps, list them with
// listBucket, then select, remove or delete rows and compare the names, the selection and the
// calls the engine recorded. Listing and bucket removal finish through the event loop, so a test
// turns it until processing ends before it reads results. The last test does without the fixture
// and clears the engine factory.
class PushMaps : public guitest::PushTest {
protected:
    PushMaps()
    {
        addCloudServices();
        // Attached while the list is still empty, so the first listing is watched too; in Fatal
        // mode a broken model rule aborts the run.
        tester = std::make_unique<QAbstractItemModelTester>(maps, QAbstractItemModelTester::FailureReportingMode::Fatal);
        push->setAmazonAccessKey(QStringLiteral("ak"));
        push->setAmazonSecretKey(QStringLiteral("sk"));
        push->setAmazonBucketName(QStringLiteral("maps"));
    }

    // Lists the bucket of an Amazon task titled `title`, as the dialog does.
    void listBucket(const QString& title = QStringLiteral("none"), bool initSelection = false)
    {
        // Only the first call in a test makes the task. Later calls reuse its options and ignore
        // `title`, so a test that wants another title sets it on the options.
        if (!tasks->options()) optionsTask(CloudPushService::CloudAmazon, title);
        maps->setInitSelection(initSelection);
        maps->prepareAndList();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(turnUntil([this] { return !maps->processing(); }));
    }
    void addMaps(const QStringList& names)
    {
        // After the name come the lowest and highest zoom, the scale, the format and the profile,
        // so these maps would show zoom "0 - 5".
        for (const QString& name : names) addMap(QStringLiteral("maps"), {name, "0", "5", "1", "png", "mercator"});
    }
    QString text(int row, int role) const { return maps->data(maps->index(row), role).toString(); }
    QStringList names() const
    {
        QStringList all;
        for (int row = 0; row < maps->rowCount(); ++row) all.append(text(row, Qt::DisplayRole));
        return all;
    }

    // Declared in the derived fixture, so it is destroyed before the members of the base fixture.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PushMaps, ListsTheBucketAndSelectsTheTasksMap)
{
    addMaps({"a", "b", "c"});
    QSignalSpy rows(maps, &CloudPushMaps::rowsChanged);
    listBucket(QStringLiteral("b"), true);
    EXPECT_EQ(names(), QStringList({"a", "b", "c"}));
    // Three maps arrive with one announcement, not one for each row.
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(maps->selection(), QList<int>{1});
    EXPECT_EQ(engine.state->takeCalls(), QStringList({"prepare s3://maps ak", "list maps"}));

    // A later listing without the flag keeps the selection as it was.
    tasks->options()->setTilesetTitle(QStringLiteral("c"));
    // The title now names row 2, while the default argument turns the flag off; if the title were
    // still followed, the selection would move from 1 to 2.
    listBucket();
    EXPECT_EQ(maps->selection(), QList<int>{1});
}

TEST_F(PushMaps, RolesShowNotAvailableForMissingTexts)
{
    // The lowest zoom is given but the highest is not, and half a range also shows as "N/A".
    addMap("maps", {"", "2", "", "", "", ""});
    addMap("maps", {"full", "2", "9", "1:5000", "pbf", "geodetic"});
    listBucket();
    ASSERT_EQ(maps->rowCount(), 2);
    const struct {
        int role;
        const char* empty;
        const char* full;
    } cases[] = {{Qt::DisplayRole, "N/A", "full"},
                 {CloudPushMaps::ZoomRole, "N/A", "2 - 9"},
                 {CloudPushMaps::ScaleRole, "N/A", "1:5000"},
                 {CloudPushMaps::FormatRole, "N/A", "pbf"},
                 {CloudPushMaps::ProfileRole, "N/A", "geodetic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // The map named "full" was added second but is listed first, so row 0 holds the texts and
        // row 1 the gaps.
        EXPECT_EQ(text(0, c.role), c.full);
        EXPECT_EQ(text(1, c.role), c.empty);
    }
    EXPECT_FALSE(maps->data(maps->index(5), Qt::DisplayRole).isValid());
    // AddRole works for writing only: setData accepts it, data has no value for it.
    EXPECT_FALSE(maps->data(maps->index(0), CloudPushMaps::AddRole).isValid());
    EXPECT_EQ(maps->roleNames().value(CloudPushMaps::SelectedRole), "selected");
}

TEST_F(PushMaps, ClickAndControlClickSelectRows)
{
    addMaps({"a", "b", "c"});
    listBucket();
    QSignalSpy changed(maps, &QAbstractItemModel::dataChanged);
    // The selection goes from {2} to {2, 0} and then to {0}, because adding a row that is already
    // selected takes it out. That makes three changes: rows 2, 0 and 2.
    EXPECT_TRUE(maps->setData(maps->index(2), true, CloudPushMaps::SelectedRole));
    EXPECT_TRUE(maps->setData(maps->index(0), true, CloudPushMaps::AddRole));
    EXPECT_TRUE(maps->setData(maps->index(2), true, CloudPushMaps::AddRole));
    EXPECT_EQ(maps->selection(), QList<int>{0});
    EXPECT_EQ(changed.count(), 3) << "one per changed row";
    EXPECT_TRUE(maps->data(maps->index(0), CloudPushMaps::SelectedRole).toBool());

    // A false value changes nothing but is accepted; other roles are not.
    EXPECT_TRUE(maps->setData(maps->index(1), false, CloudPushMaps::SelectedRole));
    EXPECT_FALSE(maps->setData(maps->index(1), true, CloudPushMaps::ZoomRole));
    EXPECT_FALSE(maps->setData(maps->index(7), true, CloudPushMaps::SelectedRole));
    EXPECT_EQ(maps->selection(), QList<int>{0});

    // An invalid index with mode 0 empties the selection; other tests use this as a reset.
    maps->setSelected(QModelIndex(), 0);
    EXPECT_FALSE(maps->hasSelected());
}

TEST_F(PushMaps, RemovesEachSelectedRowOnce)
{
    // Removing a row shifts those below it: with {0, 1}, once row 0 is gone the second map sits at
    // row 0, so using the picked numbers as they stand would miss it. Both orders must therefore
    // give the same result.
    const struct {
        QStringList rows;
        QList<int> selection;
        QStringList left;
    } cases[] = {{{"a", "b"}, {1, 0}, {}}, {{"a", "b"}, {0, 1}, {}}, {{"a", "b", "c"}, {2, 0}, {"b"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.size());
        // Deletes the bucket folder so that maps of the previous case are not listed again.
        QDir(engine.state->root + "/maps").removeRecursively();
        addMaps(c.rows);
        listBucket();
        maps->setSelected(QModelIndex(), 0);
        for (int row : c.selection) maps->setSelected(maps->index(row), 1);
        // Takes effect at once, without a turn of the event loop, unlike removeSelectedMaps.
        maps->removeSelected();
        EXPECT_EQ(names(), c.left);
        EXPECT_FALSE(maps->hasSelected());
    }
}

TEST_F(PushMaps, InitSelectionClearsWhenNoRowMatches)
{
    addMaps({"a", "b"});
    listBucket(QStringLiteral("a"), true);
    EXPECT_EQ(maps->selection(), QList<int>{0});
    tasks->options()->setTilesetTitle(QStringLiteral("zz"));
    maps->initSelection();
    EXPECT_FALSE(maps->hasSelected());
}

// The selected maps go one thread run each, last selected first; the list is
// read again afterwards.
TEST_F(PushMaps, RemovesSelectedMapsFromTheBucketAndListsAgain)
{
    addMaps({"a", "b", "c"});
    listBucket();
    // Drops the calls of the listing, so the removals come first in the list read below.
    engine.state->takeCalls();
    maps->setSelected(maps->index(0), 0);
    maps->setSelected(maps->index(2), 1);
    QSignalSpy removed(maps, &CloudPushMaps::mapRemoveFinished);
    maps->removeSelectedMaps();
    EXPECT_TRUE(maps->processing());
    // Both conditions are needed: the signal tells that the removal is over, the flag that the
    // listing after it is too.
    ASSERT_TRUE(turnUntil([&] { return removed.count() == 1 && !maps->processing(); }));
    EXPECT_EQ(names(), QStringList{"b"});
    EXPECT_FALSE(mapExists("maps", "a"));
    EXPECT_TRUE(mapExists("maps", "b"));
    const QStringList calls = engine.state->takeCalls();
    EXPECT_EQ(calls.mid(0, 2), QStringList({"remove maps/c", "remove maps/a"}));
    EXPECT_TRUE(calls.contains("list maps"));
}

TEST_F(PushMaps, DeleteAllEmptiesTheListedBucket)
{
    addMaps({"a", "b"});
    listBucket();
    maps->setSelected(maps->index(1), 0);
    QSignalSpy destroyed(maps, &CloudPushMaps::bucketDestroyFinished);
    maps->deleteAll();
    ASSERT_TRUE(turnUntil([&] { return destroyed.count() == 1; }));
    EXPECT_EQ(maps->rowCount(), 0);
    EXPECT_FALSE(maps->hasSelected());
    // The wait above was for the signal alone, so processing has to be off by the time it is seen.
    EXPECT_FALSE(maps->processing());
    EXPECT_FALSE(QDir(engine.state->root + "/maps").exists());
}

// A listing that fails forgets the earlier one: no rows, no selection, and
// removing everything never reaches the bucket that was not listed.
TEST_F(PushMaps, AFailedListingForgetsTheBucket)
{
    addMaps({"a", "b"});
    listBucket();
    maps->setSelected(maps->index(0), 0);
    // The first case fails while the engine is prepared, the second in the operation after a good
    // preparation.
    const struct {
        const char* prepareError;
        const char* operationError;
    } cases[] = {{"bad key", ""}, {"", "no such bucket"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prepareError);
        engine.state->prepareError = c.prepareError;
        engine.state->operationError = c.operationError;
        push->setAmazonBucketName(QStringLiteral("other"));
        maps->prepareAndList();
        ASSERT_TRUE(turnUntil([this] { return !maps->processing(); }));
        // One more turn for events still queued when processing ended, so that late rows would
        // show in the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(maps->rowCount(), 0);
        EXPECT_FALSE(maps->hasSelected());
        EXPECT_FALSE(maps->pushThread()->prepared);
    }
    // With the scripted errors gone, deleteAll can't be stopped by them; what holds it back is the
    // forgotten listing.
    engine.state->prepareError.clear();
    engine.state->operationError.clear();
    engine.state->takeCalls();
    maps->deleteAll();
    ASSERT_TRUE(turnUntil([this] { return !maps->processing(); }));
    EXPECT_FALSE(engine.state->takeCalls().contains("removeAll other"));
    EXPECT_TRUE(mapExists("maps", "a"));
}

TEST_F(PushMaps, AnEmptyRemovalEndsProcessing)
{
    addMaps({"a"});
    listBucket();
    maps->removeSelectedMaps();
    ASSERT_TRUE(turnUntil([this] { return !maps->processing(); }));
    EXPECT_TRUE(engine.state->takeCalls().filter("remove").isEmpty());
}

// Without an engine every listing fails with the system's text and the list stays empty.
TEST(PushMapsWithoutEngine, ListingReportsThatUploadsAreNotSupported)
{
    // Cleared before the services are created, so none of them starts with an engine.
    CloudPushThread::setEngineFactory({});
    guitest::RegisteredServices services;
    auto* tasks = services.add(new TasksService);
    auto* maps = services.add(new CloudPushMaps);
    services.add(new CloudPushService);
    guitest::takeWarnings(QStringLiteral("not registered"));
    ASSERT_TRUE(tasks->newTask());
    tasks->active()->setCloud(CloudPushService::CloudGoogle);
    tasks->setOptions(tasks->active());
    QSignalSpy errors(maps->pushThread(), &CloudPushThread::error);
    maps->prepareAndList();
    // No event loop turn is needed here: without an engine the failure is reported within the call
    // itself.
    EXPECT_FALSE(maps->processing());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().first().toString(), "Upload to cloud is currently not supported on Linux OS!");
    EXPECT_EQ(maps->rowCount(), 0);
    EXPECT_TRUE(maps->pushThread()->listMapsToRemove({0, 1}).isEmpty());
}

}  // namespace
