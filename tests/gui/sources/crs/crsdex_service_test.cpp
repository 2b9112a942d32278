/*
 * Tests the online coordinate system search directly as an item model, with no dialog in between.
 * A test queues scripted answers, starts a search and waits for the note, which tells how the
 * request ended; then it reads rows, signals and the request the server saw. Each queued answer
 * serves one request, so the order of queueing and sending matters. The fixture also attaches a
 * model tester in fatal mode, so a broken model change ends the run even where no expectation
 * looks at it.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <ogr_spatialref.h>

#include "sources/crs/crsdex_fixture.h"
#include "sources/crs/crsdex_records.h"
#include "guitestkit/message_capture.h"
#include "testkit/backstop.h"

namespace {

using Answer = fixtures::CrsSearchServer::Answer;
using Kind = fixtures::CrsSearchServer::Kind;
using guitest::CrsdexTest;

// An empty result means that the text is empty or does not parse, so comparing with a name also
// checks that the WKT is readable.
std::string nameOf(const QString& wkt)
{
    OGRSpatialReference srs;
    const QByteArray text = wkt.toUtf8();
    if (srs.importFromWkt(text.constData()) != OGRERR_NONE) return {};
    return srs.GetName() ? srs.GetName() : "";
}

// The target is a path with a query; a missing limit gives an empty string.
QString limitOf(const QString& target)
{
    return QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("limit"));
}

TEST_F(CrsdexTest, TotalsGiveTheNoteRowsAndTheLoadMoreRow)
{
    // The last case shows both caps: of 120 hits the note counts 50, while the first request
    // fetches 10, which makes 11 rows with the one for loading more.
    const struct {
        int total;
        const char* note;
        int rows;  // the "Load more results ..." row included
    } cases[] = {
        {1, "Found 1 valid record", 1},
        {0, "Found 0 valid records", 0},
        {7, "Found 7 valid records", 7},
        {120, "Found 50 valid records", 11},
    };
    for (const auto& c : cases) {
        server.enqueue({Kind::Hits, c.total, 0});
        searchFor(QStringLiteral("wgs"));
        // The note changes inside the call, before any event is handled. That keeps the wait below
        // from matching a note left by the previous case.
        EXPECT_EQ(crsdex->note(), QStringLiteral("Searching for wgs ..."));
        ASSERT_TRUE(waitForNote(QString::fromLatin1(c.note))) << crsdex->note().toStdString();
        EXPECT_EQ(crsdex->rowCount(), c.rows) << c.total;
        EXPECT_EQ(limitOf(server.requests().last()), QStringLiteral("10"));
    }
    // Counts the hits that can be loaded, not the rows: 50 here against 11 rows.
    EXPECT_EQ(crsdex->numResults(), 50);
    EXPECT_EQ(cell(10, CrsdexService::ColumnName), QStringLiteral("Load more results ..."));
    EXPECT_EQ(cell(10, CrsdexService::ColumnCode), QString());
    EXPECT_EQ(cell(10, CrsdexService::ColumnArea), QString());
    EXPECT_EQ(crsdex->data(row(10), CrsdexService::AccuracyRole).toString(), QString());

    // A click on the load-more row still emits the signal, with an empty text, so a listener does
    // not keep the WKT of an earlier row.
    QSignalSpy selected(crsdex, &CrsdexService::resultSelected);
    crsdex->singleClicked(row(10));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().toString(), QString());

    server.enqueue({Kind::Hits, 120, 0});
    crsdex->doubleClicked(row(10));
    EXPECT_EQ(crsdex->note(), QStringLiteral("Loading more results ..."));
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 50 valid records")));
    // Four searches in the loop and this one make five.
    ASSERT_TRUE(server.waitForRequests(5));
    EXPECT_EQ(limitOf(server.requests().last()), QStringLiteral("50"));
    // At 50 rows the extra row is gone, even though the server reports 120 hits.
    EXPECT_EQ(crsdex->rowCount(), 50);
    EXPECT_EQ(cell(49, CrsdexService::ColumnName), QStringLiteral("Hit 49"));
}

TEST_F(CrsdexTest, RowsShowTheirColumnsAndTransformationsAsChildren)
{
    server.enqueue({Kind::Hits, 3, 0});
    // A text made of digits is sent to the server like any other; the local lookup is a separate
    // call, wktFromEPSG().
    searchFor(QStringLiteral("4326"));
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 3 valid records")));
    EXPECT_EQ(cell(0, CrsdexService::ColumnCode), QStringLiteral("4326"));
    EXPECT_EQ(cell(0, CrsdexService::ColumnName), QStringLiteral("WGS 84"));
    EXPECT_EQ(cell(0, CrsdexService::ColumnArea), QStringLiteral("Area of WGS 84"));
    EXPECT_EQ(crsdex->data(row(0), CrsdexService::AccuracyRole).toString(), QStringLiteral("0 m"));
    EXPECT_EQ(crsdex->data(row(1), CrsdexService::AccuracyRole).toString(), QStringLiteral("1 m"));
    EXPECT_EQ(crsdex->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Accuracy"));

    ASSERT_EQ(crsdex->rowCount(row(0)), 2);
    const QModelIndex transformation = row(0, row(0));
    // parent() has to give back the very index the child was made from, or views lose their place
    // in the tree.
    EXPECT_EQ(crsdex->parent(transformation), row(0));
    // The index carries its CrsdexResult as internal pointer, and the casts rely on that. Hits are
    // at level 1, their transformations at level 2.
    EXPECT_EQ(static_cast<CrsdexResult*>(transformation.internalPointer())->level(), 2);
    EXPECT_EQ(static_cast<CrsdexResult*>(row(0).internalPointer())->level(), 1);
    EXPECT_EQ(crsdex->data(row(1, row(0)), CrsdexService::AccuracyRole).toString(), QStringLiteral("0.5 m"));

    QSignalSpy selected(crsdex, &CrsdexService::resultSelected);
    QSignalSpy applied(crsdex, &CrsdexService::setClicked);
    crsdex->singleClicked(row(0));
    crsdex->singleClicked(transformation);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(nameOf(selected.at(0).first().toString()), "WGS 84");
    EXPECT_EQ(nameOf(selected.at(1).first().toString()), "ETRS89");
    // A line break followed by four spaces occurs only in WKT written over several indented lines.
    EXPECT_TRUE(selected.at(1).first().toString().contains(QLatin1String("\n    ")));

    crsdex->doubleClicked(transformation);
    EXPECT_EQ(applied.count(), 1);
    // A transformation whose WKT does not read selects nothing and applies nothing.
    crsdex->singleClicked(row(1, row(0)));
    // The click is still reported, but with an empty text.
    EXPECT_EQ(selected.last().first().toString(), QString());
    crsdex->doubleClicked(row(1, row(0)));
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(CrsdexTest, OnlyTheLastRequestIsShown)
{
    // The first answer is held back while the second comes at once, so they would arrive in the
    // wrong order.
    server.enqueue({Kind::Hits, 120, 400});
    server.enqueue({Kind::Hits, 2, 0});
    searchFor(QStringLiteral("first"));
    // The first request has to reach the server before the second is sent; otherwise the queued
    // answers could go to the wrong searches.
    ASSERT_TRUE(server.waitForRequests(1));
    searchFor(QStringLiteral("second"));
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 2 valid records")));
    ASSERT_TRUE(server.waitForRequests(2));
    // The first answer, late, has come or been given up by then.
    ASSERT_TRUE(repliesEnded());
    // Checked again after both replies have ended, because a late first answer would show only
    // now, as 50 records and 11 rows.
    EXPECT_EQ(crsdex->note(), QStringLiteral("Found 2 valid records"));
    EXPECT_EQ(crsdex->rowCount(), 2);
}

TEST_F(CrsdexTest, FailedRepliesKeepTheRowsClickable)
{
    server.enqueue({Kind::Hits, 3, 0});
    searchFor(QStringLiteral("wgs"));
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 3 valid records")));

    const struct {
        Kind kind;
        const char* note;
        const char* logged;
    } cases[] = {
        {Kind::Error, "Server response error", "Crsdex request to "},
        {Kind::Malformed, "Malformed server response", "Crsdex response parse JSON error: "},
        {Kind::Hits, "Found 0 valid records", nullptr},
    };
    // Uses loadMoreResults() because the fixture's searchFor() clears the rows first. With it,
    // even a well-formed answer with no hits leaves the three rows in place.
    for (const auto& c : cases) {
        server.enqueue({c.kind, 0, 0});
        crsdex->loadMoreResults();
        EXPECT_TRUE(crsdex->loading());
        ASSERT_TRUE(waitForNote(QString::fromLatin1(c.note)));
        EXPECT_FALSE(crsdex->loading()) << c.note;
        if (c.logged) {
            EXPECT_EQ(guitest::takeWarnings(QString::fromLatin1(c.logged)), 1);
        }
        EXPECT_EQ(crsdex->rowCount(), 3);

        // A new spy for each case, so the count starts at zero.
        QSignalSpy selected(crsdex, &CrsdexService::resultSelected);
        crsdex->singleClicked(row(0));
        ASSERT_EQ(selected.count(), 1) << c.note;
        EXPECT_EQ(nameOf(selected.first().first().toString()), "WGS 84");
    }
}

TEST_F(CrsdexTest, SearchTextIsOnePathSegmentAndTheKeyIsNeverLogged)
{
    // Emitting the cloud service's signal hands over a key without any sign-in. Its ampersand and
    // space would break the query if they were not encoded.
    emit cloud->hostingKeyChanged(QStringLiteral("SEC&RET key"));
    // Each text holds characters that would otherwise end the path segment or start a query or
    // fragment. The text ".." turns into "...json" once the suffix is added, so it is no longer a
    // step to the parent folder.
    const struct {
        const char* text;
        const char* path;
    } cases[] = {
        {"a/b", "/coordinates/search/a%2Fb.json"},
        {"../../admin?x=1#top", "/coordinates/search/..%2F..%2Fadmin%3Fx%3D1%23top.json"},
        {"..", "/coordinates/search/...json"},
        {"50% Zürich", "/coordinates/search/50%25%20Z%C3%BCrich.json"},
    };
    for (const auto& c : cases) {
        // An error answer makes the service log a warning for each case, which the checks on the
        // key need.
        server.enqueue({Kind::Error, 0, 0});
        const int before = static_cast<int>(server.requests().size());
        searchFor(QString::fromUtf8(c.text));
        ASSERT_TRUE(waitForNote(QStringLiteral("Server response error")));
        ASSERT_EQ(server.requests().size(), before + 1);
        const QString target = server.requests().last();
        EXPECT_EQ(target.section(QLatin1Char('?'), 0, 0), QString::fromLatin1(c.path)) << c.text;
        // Takes everything after the first question mark. One in the search text arrives as %3F,
        // so it cannot be mistaken for the start of the query.
        EXPECT_EQ(target.section(QLatin1Char('?'), 1),
                  QStringLiteral("key=SEC%26RET%20key&exports=1&transformations=1&limit=10"));
        const QStringList warnings = guitest::drainWarnings();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_FALSE(warnings.first().contains(QLatin1String("SEC"))) << warnings.first().toStdString();
        // The warning does name the server, so the key is left out of an address that is logged.
        EXPECT_TRUE(warnings.first().contains(server.base())) << warnings.first().toStdString();
    }
}

TEST_F(CrsdexTest, EmptyTextSendsNothingAndClearedRowsAreFreed)
{
    server.enqueue({Kind::Hits, 3, 0});
    searchFor(QStringLiteral("wgs"));
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 3 valid records")));
    // A QPointer turns null when its object is deleted, which makes the freeing of the rows
    // visible.
    const QPointer<QObject> first = static_cast<CrsdexResult*>(row(0).internalPointer());
    const QPointer<QObject> child = static_cast<CrsdexResult*>(row(0, row(0)).internalPointer());

    searchFor(QString());
    EXPECT_EQ(crsdex->note(), QString());
    EXPECT_EQ(crsdex->rowCount(), 0);
    // No event has been handled since the clearing, so the hit and its child are deleted directly
    // and not at a later turn of the event loop.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(nothingSent());

    // An empty text while a request is in flight: its answer is not shown,
    // and loading still ends with it.
    server.enqueue({Kind::Hits, 3, 100});
    searchFor(QStringLiteral("wgs"));
    ASSERT_TRUE(server.waitForRequests(2));
    // Calls search() itself, without clearing the rows first, so that the empty text alone has to
    // discard the pending answer.
    crsdex->search(QString());
    EXPECT_TRUE(crsdex->loading());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !crsdex->loading(); }, fixtures::kBackstopMs));
    EXPECT_EQ(crsdex->note(), QString());
}

TEST_F(CrsdexTest, EpsgCodesAreAnsweredLocally)
{
    EXPECT_EQ(nameOf(crsdex->wktFromEPSG(QStringLiteral("3857"))), "WGS 84 / Pseudo-Mercator");
    // An unknown code gives an empty string, by which a caller can tell that it has to look
    // elsewhere.
    EXPECT_EQ(crsdex->wktFromEPSG(QStringLiteral("999999")), QString());
    EXPECT_TRUE(server.requests().isEmpty());
}

class UnconfiguredCrsdexTest : public CrsdexTest {
protected:
    // Replaces the address of the loopback server before the services start. The server still
    // runs, so the test can show that nothing reached it.
    void SetUp() override { startWith(QStringLiteral("http://192.168.1.5/coordinates/")); }
};

TEST_F(UnconfiguredCrsdexTest, RefusedAddressSendsNothing)
{
    searchFor(QStringLiteral("wgs"));
    // No event loop has run since the search, so the refusal is reported within the call and
    // loading does not stay on.
    EXPECT_EQ(crsdex->note(), QStringLiteral("Server response error"));
    EXPECT_FALSE(crsdex->loading());
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("services/crsSearch")), 1);
    EXPECT_TRUE(nothingSent());
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
