// The zoom-levels table of a task: tabs over zoom runs, the selection and
// its zoom edits, moves in the drawing order.

#include <QSignalSpy>

#include "guitestkit/job_preparation_wait.h"
#include "tasks/job_preparation.h"
#include "output_fixture.h"
#include "tasks/output/zoom_service.h"

namespace guitest {
namespace {

struct Range {
    int min;
    int max;
};

class ZoomLevels : public OutputTest {
protected:
    // Inputs a, b, c... with the given ranges (the last added is row 0 of
    // the input list and drawn on top), then the page's activation.
    QList<Source*> addInputs(const QList<Range>& ranges)
    {
        QList<Source*> added;
        for (int i = 0; i < ranges.size(); ++i) {
            const std::string name = std::string(1, char('a' + i)) + ".tif";
            added.append(addInput(name, {14.0, 49.0, 14.5, 49.5}, ranges[i].min, ranges[i].max));
            EXPECT_NE(added.last(), nullptr);
        }
        activate();
        return added;
    }

    void activate()
    {
        task->sources()->prepareVisibilityTable();
        zoom()->regenerateTable();
        zoom()->createZoomGroups();
    }

    ZoomService* zoom() { return task->zoom(); }

    QStringList column(int role)
    {
        QStringList values;
        for (int row = 0; row < zoom()->rowCount(); ++row) values << zoom()->index(row, 0).data(role).toString();
        return values;
    }
    QStringList names() { return column(ZoomService::FilenameRole); }
    void select(int row, int role = ZoomService::SelectedRole)
    {
        zoom()->setData(zoom()->index(row, 0), true, role);
    }
};

TEST_F(ZoomLevels, RangesMakeTabs)
{
    const struct {
        QList<Range> ranges;
        QString tabs;
    } cases[] = {
        {{{3, 5}, {4, 8}}, "All zooms|z3|z4-5|z6-8"},
        {{{2, 3}, {6, 7}}, "All zooms|z2-3|z6-7"},
        {{{3, 5}, {6, 8}}, "All zooms|z3-5|z6-8"},
        {{{6, 8}, {3, 5}, {9, 9}}, "All zooms|z3-5|z6-8|z9"},
        {{{7, 7}}, "All zooms|z7"},
        {{{3, 5}}, "All zooms|z3-5"},
        {{}, "All zooms"},
    };
    for (const auto& c : cases) {
        task = std::make_unique<Task>();
        QSignalSpy tabsChanged(zoom(), &ZoomService::tabsChanged);
        for (int i = 0; i < c.ranges.size(); ++i) {
            const std::string name = std::string(1, char('a' + i)) + ".tif";
            ASSERT_NE(addInput(name, {14.0, 49.0, 14.5, 49.5}, c.ranges[i].min, c.ranges[i].max), nullptr);
        }
        activate();
        EXPECT_EQ(zoom()->tabs().join('|'), c.tabs);
        EXPECT_EQ(tabsChanged.count(), 1);
    }
}

TEST_F(ZoomLevels, AGroupListsItsInputsByListPositionAndItsTabDrawsTopFirst)
{
    const QList<Source*> inputs = addInputs({{3, 5}, {3, 5}});
    QAbstractItemModelTester tester(zoom(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(zoom()->groups().size(), 1);
    // List position 0 is the newest input, b.
    EXPECT_EQ(zoom()->groups().first().sources, (QList<Source*>{inputs[1], inputs[0]}));
    zoom()->setCurrentTab(1);
    EXPECT_EQ(zoom()->rowCount(), 2);
    EXPECT_EQ(zoom()->index(0, 0).data(ZoomService::FilenameRole).toString(),
              task->sources()->sourceByVisibilityRow(0)->filename());
}

TEST_F(ZoomLevels, SelectionSummarisesItsZooms)
{
    addInputs({{3, 5}, {4, 8}});
    EXPECT_EQ(zoom()->selected(), nullptr);
    EXPECT_EQ(zoom()->minZoom(), 0);
    EXPECT_EQ(zoom()->maxZoom(), 0);
    QSignalSpy minZoomChanged(zoom(), &ZoomService::minZoomChanged);
    select(0);
    select(1, ZoomService::AddRole);
    EXPECT_EQ(zoom()->minZoom(), 3);
    EXPECT_EQ(zoom()->maxZoom(), 8);
    EXPECT_EQ(minZoomChanged.count(), 2);
    EXPECT_EQ(zoom()->selected()->filename(), "b.tif");
    zoom()->setData(zoom()->index(0, 0), false, ZoomService::AddRole);
    EXPECT_EQ(zoom()->minZoom(), 3);
    EXPECT_EQ(zoom()->maxZoom(), 5);
    EXPECT_EQ(zoom()->lowestSelectionIndex(), 1);
    EXPECT_EQ(zoom()->selected()->filename(), "a.tif");
    EXPECT_FALSE(zoom()->index(zoom()->rowCount(), 0).data(ZoomService::FilenameRole).isValid());
    EXPECT_FALSE(zoom()->setData(zoom()->index(0, 0), true, ZoomService::HoveredRole));
}

// An input missing from the tab shown has no row to key it by: selecting it
// changes nothing, so later moves never step from row -1.
TEST_F(ZoomLevels, SelectingAnInputWithoutARowInTheViewIsIgnored)
{
    const QList<Source*> inputs = addInputs({{3, 5}, {4, 8}});
    zoom()->setCurrentTab(3);  // z6-8: only b
    ASSERT_EQ(zoom()->rowCount(), 1);
    QSignalSpy selectedChanged(zoom(), &ZoomService::selectedChanged);
    zoom()->setSelected(inputs[0]);
    EXPECT_EQ(zoom()->selected(), nullptr);
    EXPECT_EQ(selectedChanged.count(), 0);
    zoom()->moveUp();
    zoom()->moveDown();
    EXPECT_EQ(inputs[0]->visibilityIndex(), 0);
    EXPECT_EQ(inputs[1]->visibilityIndex(), 1);
}

TEST_F(ZoomLevels, MovesStopAtTheEnds)
{
    addInputs({{3, 5}, {3, 5}, {3, 5}, {3, 5}});
    QAbstractItemModelTester tester(zoom(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const QStringList before = names();  // d c b a
    select(2);
    zoom()->moveUp(5);
    EXPECT_EQ(names(), (QStringList{before[2], before[0], before[1], before[3]}));
    EXPECT_EQ(zoom()->lowestSelectionIndex(), 0);
    zoom()->unselectAll();
    select(3);
    zoom()->moveDown();
    EXPECT_EQ(names(), (QStringList{before[2], before[0], before[1], before[3]}));
    EXPECT_EQ(task->tiler()->drawingOrder().size(), 4);
}

TEST_F(ZoomLevels, MovingSeveralRowsKeepsTheirOrder)
{
    addInputs({{3, 5}, {3, 5}, {3, 5}, {3, 5}});
    const QStringList before = names();
    select(1);
    select(3, ZoomService::AddRole);
    zoom()->moveUp();
    EXPECT_EQ(names(), (QStringList{before[1], before[0], before[3], before[2]}));
    EXPECT_EQ(zoom()->lowestSelectionIndex(), 0);
    EXPECT_EQ(zoom()->highestSelectionIndex(), 2);
    const QStringList moved = names();
    // The job holds the new order: the table read afresh from it is the same.
    activate();
    EXPECT_EQ(names(), moved);
    select(0);
    select(2, ZoomService::AddRole);
    zoom()->moveDown(3);  // limited to one step by the row at 2
    EXPECT_EQ(names(), before);
}

// On a group tab a move swaps with the tab's neighbour, and every input
// between them in the drawing order shifts by one.
TEST_F(ZoomLevels, MovesOnAGroupTab)
{
    // a 3..5 (bottom), b 6..8, c 3..5 (top): tab z3-5 shows c, a.
    const QList<Source*> inputs = addInputs({{3, 5}, {6, 8}, {3, 5}});
    ASSERT_EQ(zoom()->tabs().join('|'), "All zooms|z3-5|z6-8");
    zoom()->setCurrentTab(1);
    ASSERT_EQ(names(), (QStringList{"c.tif", "a.tif"}));
    select(1);
    zoom()->moveUp();
    EXPECT_EQ(names(), (QStringList{"a.tif", "c.tif"}));
    EXPECT_EQ(zoom()->selected(), inputs[0]);
    zoom()->moveUp();  // already the tab's top row
    EXPECT_EQ(names(), (QStringList{"a.tif", "c.tif"}));
    select(1);
    zoom()->moveDown(5);  // already the tab's last row, though b lies below in all zooms
    EXPECT_EQ(names(), (QStringList{"a.tif", "c.tif"}));
    select(0);
    zoom()->moveDown(5);  // limited to the tab's one row below
    zoom()->moveUp();
    zoom()->setCurrentTab(0);
    EXPECT_EQ(names(), (QStringList{"a.tif", "c.tif", "b.tif"}));
    activate();
    EXPECT_EQ(names(), (QStringList{"a.tif", "c.tif", "b.tif"}));
}

TEST_F(ZoomLevels, AZoomEditRegroupsAndChoosesATab)
{
    // a 3..5 and b 4..8: z3 (a), z4-5 (a, b), z6-8 (b).
    const QList<Source*> inputs = addInputs({{3, 5}, {4, 8}});
    const struct {
        int tab;         // tab shown when the edit starts
        int selectedMax;  // new max zoom of b
        QString tabs;
        int chosen;
    } cases[] = {
        {2, 5, "All zooms|z3|z4-5", 2},        // the saved tab still holds b whole
        {3, 7, "All zooms|z3|z4-5|z6-7", 3},   // the same place, now z6-7
        {3, 5, "All zooms|z3|z4-5", 2},        // the saved tab is gone: the last that holds b
        {0, 6, "All zooms|z3|z4-5|z6", 0},     // edits from All zooms stay there
    };
    for (const auto& c : cases) {
        inputs[1]->setMaxZoom(8, true);
        activate();
        zoom()->unselectAll();
        zoom()->setCurrentTab(c.tab);
        zoom()->setSelected(inputs[1]);
        QSignalSpy unselectFlag(zoom(), &ZoomService::unselectOnTabChangeChanged);
        zoom()->setMaxZoom(c.selectedMax);
        EXPECT_EQ(inputs[1]->maxZoom(), c.selectedMax);
        EXPECT_EQ(zoom()->tabs().join('|'), c.tabs);
        EXPECT_EQ(zoom()->currentTab(), c.chosen) << c.tab;
        EXPECT_EQ(zoom()->selected(), inputs[1]);
        EXPECT_EQ(zoom()->index(zoom()->lowestSelectionIndex(), 0).data(ZoomService::FilenameRole), "b.tif");
        EXPECT_EQ(zoom()->maxZoom(), c.selectedMax);
        EXPECT_TRUE(zoom()->unselectOnTabChange());
        EXPECT_EQ(unselectFlag.count(), 2);
    }
}

TEST_F(ZoomLevels, AMaxZoomTooHighIsToldOncePerEdit)
{
    const QList<Source*> inputs = addInputs({{3, 5}, {3, 5}, {3, 5}});
    EXPECT_TRUE(guitest::reInitAndWait(task->tiler()));
    ASSERT_GT(inputs[0]->nativeMaxZoom(), 0);
    for (int row = 0; row < 3; ++row) select(row, ZoomService::AddRole);
    zoom()->setMaxZoom(inputs[0]->nativeMaxZoom() + 10);
    EXPECT_EQ(messages->shown.size(), 1);
}

// Inputs in New Zealand lie wholly outside the zooms 8-10 of the national
// grid's second group: that preparation fails with their zooms in that grid,
// and the inputs keep those of the last one that succeeded until a
// preparation succeeds again. (The table lists no drawing order meanwhile.)
TEST_F(ZoomLevels, AFailedPreparationLeavesTheZoomsAsTheyWere)
{
    QList<Source*> inputs;
    for (const std::string name : {"a.tif", "b.tif"}) {
        inputs << addInput(name, {174.5, -41.5, 175.0, -41.0});
        ASSERT_NE(inputs.last(), nullptr);
    }
    TilerService* tiler = task->tiler();
    ASSERT_TRUE(reInitAndWait(tiler));
    activate();
    const QStringList mins = column(ZoomService::MinZoomRole);
    const QStringList maxes = column(ZoomService::MaxZoomRole);
    const int minGlobal = tiler->minGlobalZoom();
    const int maxGlobal = tiler->maxGlobalZoom();
    ASSERT_GT(maxGlobal, 0);
    ASSERT_EQ(maxes, QStringList(2, QString::number(inputs[0]->nativeMaxZoom())));
    const auto inputZooms = [&inputs](int (Source::*zoom)() const) {
        QStringList values;
        for (const Source* input : inputs) values << QString::number((input->*zoom)());
        return values;
    };

    tiler->setProfile(TilerService::ProfileCustom);
    tiler->setTilingPreset(TilerService::PresetNz);
    ASSERT_EQ(tiler->job()->setPresetVariant(1), 0);
    ASSERT_TRUE(reInitAndWait(tiler));
    ASSERT_NE(tiler->preparation()->result, 0);
    EXPECT_EQ(inputZooms(&Source::minZoom), mins);
    EXPECT_EQ(inputZooms(&Source::maxZoom), maxes);
    EXPECT_EQ(tiler->minGlobalZoom(), minGlobal);
    EXPECT_EQ(tiler->maxGlobalZoom(), maxGlobal);

    tiler->setProfile(TilerService::ProfileMercator);
    ASSERT_TRUE(reInitAndWait(tiler));
    ASSERT_EQ(tiler->preparation()->result, 0);
    activate();
    EXPECT_EQ(column(ZoomService::MinZoomRole), mins);
    EXPECT_EQ(column(ZoomService::MaxZoomRole), maxes);
    EXPECT_EQ(tiler->maxGlobalZoom(), maxGlobal);
}

}  // namespace
}  // namespace guitest
