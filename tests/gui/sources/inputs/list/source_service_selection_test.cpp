/*
 * Checks selection, hover and look-ups in the input list, both by direct calls and through the
 * model's roles and signals. New rows go on top but join the selection in order of adding, so row
 * order and selection order run opposite ways. Tests that need another starting point clear or
 * replace that selection first. Stepping to the next or previous input moves among candidates,
 * which a search narrows to its results.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "guitestkit/detached_results.h"
#include "sources/inputs/list/input_list_fixture.h"
#include "sources/inputs/list/search_source_service.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"

namespace {

using guitest::InputListTest;
using guitest::OpenInputList;

TEST_F(InputListTest, NewRowsComeFirstAndAreSelectedInOrderOfAdding)
{
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<Source*> made = list->addRows(3);
    list->refreshFirstSelected();

    EXPECT_EQ(list->rows(), 3);
    EXPECT_EQ(list->getSource(0), made[2]);
    EXPECT_EQ(list->getSource(2), made[0]);
    // The selection runs oldest first although row 0 is the newest, so the first selected input,
    // made[0], sits in the bottom row.
    EXPECT_EQ(list->selection(), made);
    EXPECT_EQ(list->firstSelected(), made[0]);
    EXPECT_EQ(list->firstSource(), made[0]);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(list->index(row).data(SourceService::SelectedRole).toBool());
}

TEST_F(InputListTest, LookupsOutsideTheListGiveNull)
{
    list->addRows(2);
    EXPECT_EQ(list->getSource(-1), nullptr);
    EXPECT_EQ(list->getSource(2), nullptr);
    // AddRole can only be written: setData takes it as a control-click, but data has no value for
    // it.
    EXPECT_FALSE(list->index(0).data(SourceService::AddRole).isValid());
    // The input index counts in order of adding: of two inputs, row 0 holds the later one, index
    // 1. A row past the end gives -1.
    EXPECT_EQ(list->inputIndexOfRow(0), 1);
    EXPECT_EQ(list->inputIndexOfRow(2), -1);
}

// The clicks of the file list and what each emits.
TEST_F(InputListTest, ClicksOnRowsSelectAsTheFileListExpects)
{
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<Source*> made = list->addRows(3);
    list->clearSelection();
    QSignalSpy first(list, &SourceService::firstSelectedChanged);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);

    struct Case {
        const char* what;
        int row;
        int role;
        QVariant value;
        bool result;
        QList<Source*> selection;
        int firstSignals;
    };
    // Rows: 0 is made[2], 1 is made[1], 2 is made[0].
    const Case cases[] = {
        {"plain click selects only the row", 1, SourceService::SelectedRole, true, true, {made[1]}, 1},
        {"clicking the only selected row again emits nothing", 1, SourceService::SelectedRole, true, true, {made[1]}, 0},
        {"a false selected value is refused", 0, SourceService::SelectedRole, false, false, {made[1]}, 0},
        {"control-click adds", 0, SourceService::AddRole, true, true, {made[1], made[2]}, 1},
        {"control-click on a selected row removes it", 1, SourceService::AddRole, true, true, {made[2]}, 1},
        {"control-click on the last selected row empties the selection", 0, SourceService::AddRole, false, true, {}, 1},
        {"hovered with false changes nothing", 2, SourceService::HoveredRole, false, true, {}, 0},
        {"other roles are refused", 2, SourceService::UidRole, true, false, {}, 0},
    };
    // The cases are one run of clicks, each starting from the selection the one before left, so
    // their order matters. A control-click toggles the row whatever value comes with it: the case
    // that passes false still takes out made[2].
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first.clear();
        EXPECT_EQ(list->setData(list->index(c.row), c.value, c.role), c.result);
        EXPECT_EQ(list->selection(), c.selection);
        EXPECT_EQ(first.size(), c.firstSignals);
        // The first selected input is the head of the selection: taking made[1] out of made[1],
        // made[2] moves it to made[2].
        EXPECT_EQ(list->firstSelected(), c.selection.isEmpty() ? nullptr : c.selection.first());
    }
    EXPECT_EQ(list->hovered(), nullptr);
}

// The rows arrive selected, so the first clearSelection does the real clearing before the spies
// exist, and they count only the second.
TEST_F(InputListTest, ClearingAnEmptySelectionEmitsNothing)
{
    list->addRows(2);
    list->clearSelection();
    QSignalSpy first(list, &SourceService::firstSelectedChanged);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    list->clearSelection();
    EXPECT_EQ(first.size(), 0);
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(InputListTest, SelectAllWithAsManySelectedAsCandidatesDoesNothing)
{
    QList<Source*> made = list->addRows(3);
    list->setSelected(made[0]);
    list->setSelected(made[1], 1);
    list->setSelected(made[2], 1);
    // made[0] is already selected, so adding it again toggles it off and leaves made[1] and
    // made[2].
    list->setSelected(made[0], 1);
    ASSERT_EQ(list->numSelected(), 2);
    // Two of three selected: select-all adds the third and says so.
    QSignalSpy first(list, &SourceService::firstSelectedChanged);
    list->selectAll();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.first().at(1).toBool());
    EXPECT_EQ(list->numSelected(), 3);
    first.clear();
    list->selectAll();
    EXPECT_EQ(first.size(), 0);
}

// Selecting all looks each candidate up once, so ten times the inputs make
// ten times the look-ups.
TEST_F(InputListTest, SelectAllStaysLinear)
{
    auto lookupsFor = [this](int inputs) {
        OpenInputList many(task.get());
        guitest::takeWarnings(QStringLiteral("not registered"));
        many.addRows(inputs);
        // The rows arrive selected, and selectAll would then have nothing to do; clearing first
        // makes it add every input.
        many.clearSelection();
        const qint64 before = many.selectionLookups();
        many.selectAll();
        EXPECT_EQ(many.numSelected(), inputs);
        return many.selectionLookups() - before;
    };
    const qint64 thousand = lookupsFor(1000);
    const qint64 tenThousand = lookupsFor(10000);
    // Without this, a counter that never moved would pass the next check, as 0 equals 10 times 0.
    EXPECT_GT(thousand, 0);
    EXPECT_EQ(tenThousand, 10 * thousand);
}

// Next moves down the rows and previous moves up, from made[1] to made[0] and then back as far as
// made[2]. Both stop at the ends instead of wrapping round.
TEST_F(InputListTest, NextAndPreviousActOnlyOnOneSelectedInput)
{
    const QList<Source*> made = list->addRows(3);  // rows: made[2], made[1], made[0]
    list->selectNext();  // three selected: nothing
    EXPECT_EQ(list->numSelected(), 3);

    list->setSelected(made[1]);
    list->selectNext();
    EXPECT_EQ(list->firstSelected(), made[0]);
    list->selectNext();  // the last candidate: nothing
    EXPECT_EQ(list->firstSelected(), made[0]);
    list->selectPrevious();
    list->selectPrevious();
    EXPECT_EQ(list->firstSelected(), made[2]);
    list->selectPrevious();  // the first candidate: nothing
    EXPECT_EQ(list->firstSelected(), made[2]);
}

// The search hides "a": going back from it selects the last input the search
// shows, not a neighbour of the hidden row.
TEST_F(InputListTest, PreviousFromAnInputTheSearchHidesSelectsTheLastCandidate)
{
    fixtures::TempFolder folder;
    SourceService* inputs = task->sources();  // the list the task's search reads
    for (const char* name : {"a.tif", "map.tif", "map.png"}) {
        const std::string path = fixtures::writeRaster(folder.file(name), 8, 8, 3);
        ASSERT_TRUE(inputs->insertInputSource(QString::fromStdString(path), true)) << name;
    }
    SearchSourceService* search = task->search();
    search->startSearch(QStringLiteral("map"));
    // The search may still be running when startSearch returns, so the results are read only once
    // it has ended.
    ASSERT_TRUE(QTest::qWaitFor([search] { return !search->inProgress(); }, fixtures::kBackstopMs));
    const QList<Source*> shown = search->results();
    ASSERT_EQ(shown.size(), 2);

    // Only a.tif does not match the search, so exactly one of the three inputs is missing from the
    // two results.
    Source* hidden = nullptr;
    for (Source* source : inputs->sources())
        if (!shown.contains(source)) hidden = source;
    ASSERT_NE(hidden, nullptr);
    inputs->setSelected(hidden);
    inputs->selectPrevious();
    EXPECT_EQ(inputs->firstSelected(), shown.last());
    // The inputs' previews and other work on their files end before the
    // folder goes.
    EXPECT_TRUE(QTest::qWaitFor([inputs] {
        for (const Source* source : inputs->sources())
            if (source->previewLoading()) return false;
        return true;
    }, fixtures::kBackstopMs));
    EXPECT_TRUE(guitest::takeDetachedResults());
    guitest::takeWarnings(QString());
}

TEST_F(InputListTest, HoverMarksOneRowAtATime)
{
    const QList<Source*> made = list->addRows(2);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    list->setHovered(made[0]);
    list->setHovered(made[1]);
    EXPECT_EQ(list->hovered(), made[1]);
    EXPECT_EQ(changed.size(), 3);  // the first, then the old and the new row
    // Hovering over the row already marked emits nothing, so the count stays at 3.
    list->setHovered(made[1]);
    EXPECT_EQ(changed.size(), 3);
}

}  // namespace
