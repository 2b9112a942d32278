/*
 * Tests the input search through a subclass that supplies the inputs from memory and records what
 * the search asks of them. A test adds inputs, starts a search and waits with ends until it is no
 * longer in progress; only then does it read the result rows and the recorded calls. The tests
 * cover text matching, result order, unselecting, a second search replacing the first, removal and
 * cancelling.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/source/source.h"
#include "app/messages/error_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "app/settings/settings_service.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"
#include "testkit/backstop.h"

namespace {

// A search over inputs given by the test: each with its texts and whether it
// is selected; unselections are recorded.
class ScriptedSearch : public SearchSourceService {
public:
    // Sources read the settings, report through the error service and look
    // for their task.
    ScriptedSearch()
    {
        // Registered in the constructor, so the services are there before add makes the first
        // Source.
        services.add(new fakes::RecordingTasksService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new ErrorService);
        services.add(new SettingsService)->initialize();
    }

    struct Input {
        QString uid;
        QStringList texts;
        bool selected = false;
    };

    void add(const QString& uid, const QStringList& texts, bool selected = false)
    {
        // sources and inputs grow together, and index i means the same input in both; every lookup
        // below relies on that. The Sources are held by pointer, so their addresses stay valid
        // when the vector grows.
        sources.push_back(std::make_unique<Source>());
        inputs.append({uid, texts, selected});
    }
    Source* sourceOf(const QString& uid) const
    {
        for (int i = 0; i < inputs.size(); ++i) {
            if (inputs.at(i).uid == uid) return sources.at(static_cast<size_t>(i)).get();
        }
        return nullptr;
    }
    // Keeps the order of the results, so tests can check the order as well as the content.
    QStringList resultUids() const
    {
        QStringList uids;
        for (Source* source : results()) {
            for (int i = 0; i < inputs.size(); ++i) {
                if (sources.at(static_cast<size_t>(i)).get() == source) uids << inputs.at(i).uid;
            }
        }
        return uids;
    }

    // Members are destroyed in reverse order of declaration, so this has to stay above sources.
    guitest::RegisteredServices services;  // outlives the sources
    std::vector<std::unique_ptr<Source>> sources;
    QList<Input> inputs;
    QStringList unselected;
    // One text for each selectInput call, uid and mode, as in "a 0".
    QStringList selections;
    int announcements = 0;

protected:
    // Entries come in the order of adding, which is the order the results are expected to keep.
    QList<Entry> collectEntries() const override
    {
        QList<Entry> entries;
        for (int i = 0; i < inputs.size(); ++i) {
            entries.append({sources.at(static_cast<size_t>(i)).get(), inputs.at(i).uid, inputs.at(i).texts});
        }
        return entries;
    }
    // Looked up by uid, so a test must give each input its own; the first match decides, and an
    // unknown uid counts as not selected.
    bool isInputSelected(const Entry& entry) const override
    {
        for (const Input& input : inputs) {
            if (input.uid == entry.uid) return input.selected;
        }
        return false;
    }
    void unselectInput(Source* source) override { unselected << uidOf(source); }
    // Role 258 answers with the uid, so a test can tell which input a row shows; other roles give
    // an invalid value.
    QVariant inputData(Source* source, int role) const override { return role == 258 ? uidOf(source) : QVariant(); }
    void selectInput(Source* source, int mode) override { selections << QStringLiteral("%1 %2").arg(uidOf(source)).arg(mode); }
    void announceSelection() override { ++announcements; }

private:
    QString uidOf(Source* source) const
    {
        for (int i = 0; i < inputs.size(); ++i) {
            if (sources.at(static_cast<size_t>(i)).get() == source) return inputs.at(i).uid;
        }
        return {};
    }
};

// Runs the event loop while it waits, so that a search can finish after startSearch has returned.
// False means the time limit passed first, hence the fatal checks around it.
bool ends(SearchSourceService& search)
{
    return QTest::qWaitFor([&] { return !search.inProgress(); }, fixtures::kBackstopMs);
}

TEST(SearchMatch, WholeTextsOnlyAnyCase)
{
    // A search must equal one whole text: "map" is found, but "ma" and "tif" are only parts of
    // texts. An empty search matches nothing.
    const QStringList texts{"map.tif", "map", "EPSG:4326", "Bounds", "RGB"};
    const struct {
        const char* text;
        bool matches;
    } cases[] = {{"map", true},  {"MAP.TIF", true}, {"tif", false},    {"ma", false},
                 {"rgb", true},  {"bounds", true},  {"epsg:4326", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SearchSourceService::matches(texts, QString::fromUtf8(c.text)), c.matches);
    }
    EXPECT_TRUE(SearchSourceService::matches({"mymap.tif", "mymap", "No SRS"}, "no srs"));
    EXPECT_FALSE(SearchSourceService::matches({"mymap.tif", "mymap"}, "map"));
}

TEST(SearchSource, MatchesInInputOrderAndUnselectsTheRest)
{
    ScriptedSearch search;
    // Checks the model's consistency as it changes and reports a broken rule as a warning.
    QAbstractItemModelTester tester(&search, QAbstractItemModelTester::FailureReportingMode::Warning);
    search.add("a", {"map.tif", "map"}, true);
    search.add("b", {"other.tif", "other"}, true);
    search.add("c", {"MAP.png", "MAP"});
    QSignalSpy ready(&search, &SearchSourceService::resultsReady);
    search.startSearch("map");
    EXPECT_TRUE(search.active());
    EXPECT_EQ(search.lastSearch(), "map");
    ASSERT_TRUE(ends(search));
    // "map" equals a text of a and, apart from case, one of c. Only b is both selected and
    // unmatched, so it alone is unselected.
    EXPECT_EQ(search.resultUids(), (QStringList{"a", "c"}));
    EXPECT_EQ(search.unselected, QStringList{"b"});
    EXPECT_EQ(ready.size(), 1);
    // One announcement for the whole search, however many inputs it unselects.
    EXPECT_EQ(search.announcements, 1);

    const struct {
        int row;
        bool valid;
    } lookups[] = {{-1, false}, {0, true}, {1, true}, {2, false}};
    for (const auto& l : lookups) EXPECT_EQ(search.getSource(l.row) != nullptr, l.valid) << l.row;
    EXPECT_EQ(search.data(search.index(1, 0), 258).toString(), "c");

    // Writing "selected" false changes nothing; "add" toggles whatever the value.
    EXPECT_FALSE(search.setData(search.index(0, 0), false, 256));
    // Role 256 with true selects with mode 0, and role 260 selects with mode 1 even when the value
    // is false. Row 5 does not exist, so that write is refused and leaves nothing in selections.
    EXPECT_TRUE(search.setData(search.index(0, 0), true, 256));
    EXPECT_TRUE(search.setData(search.index(1, 0), false, 260));
    EXPECT_FALSE(search.setData(search.index(5, 0), true, 256));
    EXPECT_EQ(search.selections, (QStringList{"a 0", "c 1"}));
}

TEST(SearchSource, ANewSearchSupersedesARunningOne)
{
    ScriptedSearch search;
    // Even numbers get the text "even", so each word matches 2500 of the 5000 inputs, and the
    // first even result is "0".
    for (int i = 0; i < 5000; ++i) search.add(QString::number(i), {i % 2 ? "odd" : "even"});
    QSignalSpy ready(&search, &SearchSourceService::resultsReady);
    search.startSearch("odd");
    // No event loop runs between the two calls. The single resultsReady and the row count show
    // that the first search adds neither a signal nor rows of its own.
    search.startSearch("even");
    ASSERT_TRUE(ends(search));
    EXPECT_EQ(search.rows(), 2500);
    EXPECT_EQ(search.resultUids().first(), "0");
    EXPECT_EQ(search.lastSearch(), "even");
    EXPECT_EQ(ready.size(), 1);
}

TEST(SearchSource, CancelAndRemoval)
{
    ScriptedSearch search;
    QSignalSpy active(&search, &SearchSourceService::activeChanged);
    search.cancelSearch();  // inactive: nothing at all
    EXPECT_EQ(active.size(), 0);

    search.add("a", {"x"});
    search.add("b", {"x"});
    search.startSearch("x");
    ASSERT_TRUE(ends(search));
    QSignalSpy rows(&search, &SearchSourceService::rowsChanged);
    Source* stranger = nullptr;
    // Removing a source that is not among the results, here null, must not announce a change of
    // rows.
    search.removeSource(stranger);
    EXPECT_EQ(rows.size(), 0);
    search.setHovered(search.sourceOf("a"));
    EXPECT_TRUE(search.data(search.index(0, 0), 261).toBool());
    // The removed source is also the hovered one, so the hover has to be cleared with it, or
    // hovered() would keep pointing at an input that has left.
    search.removeSource(search.sourceOf("a"));
    EXPECT_EQ(search.resultUids(), QStringList{"b"});
    EXPECT_EQ(search.hovered(), nullptr);

    // The model changes only on the interface thread; anything else is logged.
    std::thread([&] { search.resetModel(); }).join();
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("resetModel called off the interface thread")), 1);

    // removeSource took a out of the results only; inputs still holds it, so this search finds
    // rows again and the cancel has something to clear.
    search.startSearch("x");
    ASSERT_TRUE(ends(search));
    search.cancelSearch();
    EXPECT_FALSE(search.active());
    EXPECT_EQ(search.lastSearch(), "");
    EXPECT_EQ(search.rows(), 0);
}

}  // namespace
