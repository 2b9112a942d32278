// The search of the merge list: whole names only, ignoring case; inputs
// that do not match leave the selection; overlapping searches never mix.

#include <filesystem>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "guitestkit/message_recorder.h"
#include "tasks/merge/merge_fixture.h"
#include "tasks/merge/search_merge_service.h"

namespace guitest {
namespace {

// Searches a merge list of three inputs with similar names, and checks which rows the search gives
// and what it does to the list's selection. SetUp fills the list with copies of one tile set, so
// that they differ in name only, and searchFor runs one search to its end and returns the names
// found. The search works on the merger's own sources: it deselects those that do not match, and a
// source removed from the merger leaves the search's rows too.
class SearchMergeTest : public MergeTest {
protected:
    void SetUp() override
    {
        task = addTask(Task::Merging, false);
        merger = task->merger();
        search = task->searchMerge();
        const std::string tileset = makeTileset("tiles.mbtiles", 0, 1);
        for (const char* name : {"tiles.mbtiles", "mytiles.mbtiles", "tiles.png.mbtiles"}) {
            // The copies go into a folder of their own because the first has the same name as the
            // tile set it is copied from.
            const std::string copy = folder.file(std::string("in/") + name);
            std::filesystem::create_directories(folder.file("in"));
            std::filesystem::copy_file(tileset, copy);
            ASSERT_TRUE(addTileset(*merger, QString::fromStdString(copy), true));
        }
    }

    QStringList searchFor(const QString& text)
    {
        // The spy is in place before the search starts, so that a result announced at once is not
        // missed.
        QSignalSpy ready(search, &SearchMergeService::resultsReady);
        search->startSearch(text);
        EXPECT_TRUE(turnUntil([&] { return ready.count() > 0; }));
        turn();
        QStringList names;
        for (int row = 0; row < search->rows(); ++row)
            names << search->index(row).data(Qt::DisplayRole).toString();
        return names;
    }

    Task* task = nullptr;
    MergeTilesService* merger = nullptr;
    SearchMergeService* search = nullptr;
};

TEST_F(SearchMergeTest, MatchesWholeNamesOnly)
{
    QAbstractItemModelTester tester(search);
    // Rows run newest first: tiles.png.mbtiles, mytiles.mbtiles, tiles.mbtiles.
    const struct {
        QString text;
        QStringList found;
    } cases[] = {
        {"tiles", {"tiles.mbtiles"}},
        {"TILES.MBTILES", {"tiles.mbtiles"}},
        {"png", {"tiles.png.mbtiles", "mytiles.mbtiles", "tiles.mbtiles"}},
        {"tiles.png", {"tiles.png.mbtiles"}},
        {"tile", {}},
    };
    // A part of a word such as tile finds nothing, and tiles does not find tiles.png.mbtiles. Yet
    // png finds all three, two of which do not have it in their names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(searchFor(c.text), c.found);
        EXPECT_TRUE(search->active());
        EXPECT_FALSE(search->inProgress());
        EXPECT_EQ(search->lastSearch(), c.text);
    }
    // The last search, tile, found nothing, so rows() is 0 and the two calls ask for rows -1 and
    // 0, both outside the list.
    EXPECT_EQ(search->getSource(-1), nullptr);
    EXPECT_EQ(search->getSource(search->rows()), nullptr);
}

TEST_F(SearchMergeTest, InputsThatDoNotMatchLeaveTheSelection)
{
    // With everything selected first, the search has two inputs to deselect.
    merger->selectAll();
    QSignalSpy selectionChanges(merger, &MergeTilesService::hasSelectedChanged);
    EXPECT_EQ(searchFor("mytiles"), QStringList{"mytiles.mbtiles"});
    EXPECT_GT(selectionChanges.count(), 0);
    EXPECT_EQ(merger->rows(), 3);
    EXPECT_TRUE(merger->isSelected(merger->getSource(1)));
    EXPECT_FALSE(merger->isSelected(merger->getSource(0)));
    EXPECT_TRUE(search->index(0).data(MergeTilesService::SelectedRole).toBool());

    // Select-all then acts on the matches; removing a match drops its row.
    merger->selectAll();
    EXPECT_FALSE(merger->isSelected(merger->getSource(0)));
    search->setData(search->index(0), true, MergeTilesService::HoveredRole);
    merger->setSelected(merger->getSource(1), 0);
    merger->removeSelected();
    // The removed source was the only match, so the search goes from one row to none.
    EXPECT_EQ(search->rows(), 0);

    search->cancelSearch();
    EXPECT_FALSE(search->active());
    EXPECT_TRUE(search->lastSearch().isEmpty());
}

TEST_F(SearchMergeTest, OverlappingSearchesNeverMix)
{
    QAbstractItemModelTester tester(search);
    QSignalSpy ready(search, &SearchMergeService::resultsReady);
    search->startSearch("png");
    search->startSearch("mytiles");  // supersedes the first, whose answers may be queued
    ASSERT_TRUE(turnUntil([&] { return ready.count() > 0; }));
    // The extra turns give late answers of the first search time to arrive. It would have found
    // three rows, so a mix would show in the count.
    for (int i = 0; i < 20; ++i) turn();
    ASSERT_EQ(search->rows(), 1);
    EXPECT_EQ(search->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("mytiles.mbtiles"));
    EXPECT_EQ(search->lastSearch(), QStringLiteral("mytiles"));
    EXPECT_FALSE(search->inProgress());
}

}  // namespace
}  // namespace guitest
