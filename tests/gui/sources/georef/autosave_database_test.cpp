/*
 * Runs the autosave database against a real SQLite file under the test home and checks what the
 * table holds afterwards. The tests call the database object, then look at the result by another
 * path: plain SQL over the same named Qt connection, so open() has to come first. The held row
 * ties the calls together. storeAutosave() with data takes a row, and storeManual() needs that row
 * and gives it up once the manual row is stored.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "sources/georef/autosave_database.h"
#include "guitestkit/gui_environment.h"

namespace {

// The same four values stand as literals in the INSERT statements below, so a change here has to
// be made there too, or the rows no longer belong to this image.
const ImageIdentity scan{QStringLiteral("TIF"), QStringLiteral("scan.tif"), 20, 10};

struct Row {
    int id;
    int autosave;
    QString json;
    qint64 modified;
};

class AutosaveDatabaseTest : public testing::Test {
protected:
    // Two folder levels below the home, neither made by the fixture, so open() has to create them.
    // One test puts a file in the place of "deep".
    QString path() const { return guitest::testHome() + QStringLiteral("/data/deep/.gr_autosave.db"); }

    // The rows of the image, autosave row first.
    std::vector<Row> rows() const
    {
        QSqlQuery query(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
        // There is no WHERE clause, so rows of other images would be counted too. A failed query
        // gives an empty vector, the same as an empty table.
        query.exec(QStringLiteral("SELECT id, autosave, json, modified FROM gr4_autosave ORDER BY autosave DESC, id"));
        std::vector<Row> result;
        while (query.next())
            result.push_back({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString(),
                              query.value(3).toLongLong()});
        return result;
    }

    void execute(const QString& statement) const
    {
        QSqlQuery query(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
        // ASSERT_TRUE leaves this helper but not the calling test, which goes on with the failure
        // recorded.
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
    }

    AutosaveDatabase database;
};

TEST_F(AutosaveDatabaseTest, CreatesItsFolderAndTheExactTable)
{
    ASSERT_TRUE(database.open(path()));
    EXPECT_TRUE(QFile::exists(path()));
    QSqlQuery query(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
    // sqlite_master keeps the text of the CREATE statement, so any change to the columns or even
    // to the spacing shows up here.
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'gr4_autosave'")));
    ASSERT_TRUE(query.next());
    QString expected = QLatin1String(AutosaveDatabase::createStatement);
    expected.chop(1);  // SQLite keeps the statement without its semicolon
    EXPECT_EQ(query.value(0).toString(), expected);
}

TEST_F(AutosaveDatabaseTest, DoesNotOpenWhereAFileBlocksTheFolder)
{
    QDir().mkpath(guitest::testHome() + QStringLiteral("/data"));
    QFile blocker(guitest::testHome() + QStringLiteral("/data/deep"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be made where a file of that name exists, so open() fails. The calls after it
    // show the answers of a database that is not open: -1, no value and Nothing.
    EXPECT_FALSE(database.open(path()));
    EXPECT_FALSE(database.isOpen());
    EXPECT_EQ(database.offerIndex(scan), -1);
    EXPECT_FALSE(database.readJson(1).has_value());
    EXPECT_EQ(database.storeManual(scan, QStringLiteral("x")), AutosaveDatabase::ManualResult::Nothing);
}

TEST_F(AutosaveDatabaseTest, FirstTickInsertsDataAndLaterTicksUpdateTheSameRow)
{
    ASSERT_TRUE(database.open(path()));
    // Stands for a row left by an earlier run. Its modified time of 1 lets the later check,
    // greater than 1, prove that the update wrote a new time.
    execute(QStringLiteral("INSERT INTO gr4_autosave (format, filename, width, height, autosave, json, created, "
                           "modified) VALUES ('TIF', 'scan.tif', 20, 10, 1, 'earlier', 1, 1)"));
    // A tick without data keeps the earlier run's row.
    EXPECT_TRUE(database.storeAutosave(scan, QString()));
    EXPECT_FALSE(database.hasHeldRow());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].json, QStringLiteral("earlier"));

    // The first data takes over the existing autosave row: there is still one row, and its id
    // becomes the held one.
    EXPECT_TRUE(database.storeAutosave(scan, QStringLiteral("first")));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].json, QStringLiteral("first"));
    EXPECT_GT(rows()[0].modified, 1);
    EXPECT_EQ(database.heldRowId(), rows()[0].id);

    EXPECT_TRUE(database.storeAutosave(scan, QStringLiteral("second")));
    // An empty tick after data must not blank the row, so "second" stays.
    EXPECT_TRUE(database.storeAutosave(scan, QString()));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].json, QStringLiteral("second"));
}

TEST_F(AutosaveDatabaseTest, ManualSaveReplacesTheAutosaveRowInOneStep)
{
    ASSERT_TRUE(database.open(path()));
    // Without a held autosave row a manual save stores nothing.
    EXPECT_EQ(database.storeManual(scan, QStringLiteral("early")), AutosaveDatabase::ManualResult::Nothing);
    EXPECT_TRUE(rows().empty());

    ASSERT_TRUE(database.storeAutosave(scan, QStringLiteral("auto")));
    EXPECT_EQ(database.storeManual(scan, QStringLiteral("manual")), AutosaveDatabase::ManualResult::Stored);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].autosave, 0);
    EXPECT_EQ(rows()[0].json, QStringLiteral("manual"));
    EXPECT_FALSE(database.hasHeldRow());

    // A second run updates the image's manual row.
    ASSERT_TRUE(database.storeAutosave(scan, QStringLiteral("auto 2")));
    // The autosave row sorts first, so index 0 is "auto 2" and index 1 is the manual row of the
    // first save.
    const int manualId = rows()[1].id;
    EXPECT_EQ(database.storeManual(scan, QStringLiteral("manual 2")), AutosaveDatabase::ManualResult::Stored);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].id, manualId);
    EXPECT_EQ(rows()[0].json, QStringLiteral("manual 2"));
}

TEST_F(AutosaveDatabaseTest, AFailedManualSaveKeepsTheAutosave)
{
    // A read-only database, and one that refuses only the manual row (where
    // deleting the autosave row alone would lose it).
    const char* const refusals[] = {
        "PRAGMA query_only = 1",
        "CREATE TRIGGER refuse BEFORE INSERT ON gr4_autosave WHEN NEW.autosave = 0 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
    };
    int run = 0;
    for (const char* refusal : refusals) {
        SCOPED_TRACE(refusal);
        // Hides the fixture's member of the same name, which stays unopened here. Each refusal
        // gets its own object and file, so the trigger of one run cannot affect another. execute()
        // and rows() go by connection name and so reach this one.
        AutosaveDatabase database;
        ASSERT_TRUE(database.open(path() + QString::number(run++)));
        // The autosave goes in before the refusal is switched on, because query_only would refuse
        // this write as well.
        ASSERT_TRUE(database.storeAutosave(scan, QStringLiteral("auto")));
        const int held = database.heldRowId();
        execute(QLatin1String(refusal));

        EXPECT_EQ(database.storeManual(scan, QStringLiteral("manual")), AutosaveDatabase::ManualResult::Failed);
        EXPECT_EQ(database.heldRowId(), held);
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows()[0].json, QStringLiteral("auto"));
        EXPECT_EQ(database.offerIndex(scan), held);
    }
}

TEST_F(AutosaveDatabaseTest, OffersTheNewestRowHoldingDataAutosaveFirstAtEqualTimes)
{
    ASSERT_TRUE(database.open(path()));
    // Rows 1 and 2 tie at 50, so the autosave, row 2, wins. Row 3 is newer but 21 wide, and row 4
    // is newest but has another name and no data. With row 1 raised to 60, the manual row wins.
    execute(QStringLiteral(
        "INSERT INTO gr4_autosave (id, format, filename, width, height, autosave, json, created, modified) VALUES "
        "(1, 'TIF', 'scan.tif', 20, 10, 0, 'manual', 1, 50), (2, 'TIF', 'scan.tif', 20, 10, 1, 'auto', 1, 50), "
        "(3, 'TIF', 'scan.tif', 21, 10, 1, 'other size', 1, 90), (4, 'TIF', 'other.tif', 20, 10, 1, '', 1, 99)"));
    EXPECT_EQ(database.offerIndex(scan), 2);
    execute(QStringLiteral("UPDATE gr4_autosave SET modified = 60 WHERE id = 1"));
    EXPECT_EQ(database.offerIndex(scan), 1);
    EXPECT_EQ(database.offerIndex({QStringLiteral("TIF"), QStringLiteral("other.tif"), 20, 10}), -1);
    EXPECT_EQ(database.readJson(1).value_or(QString()), QStringLiteral("manual"));
    EXPECT_FALSE(database.readJson(42).has_value());
}

}  // namespace
