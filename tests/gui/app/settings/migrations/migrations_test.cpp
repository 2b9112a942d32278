/*
 * Runs the migrations that startSettings() performs on data left by earlier installations. Each
 * test prepares store keys or database files in the test's home, starts the settings and then
 * reads the store and files back. The fixture replaces the yes/no question with a callback that
 * records it and returns a preset answer, so tests can check both whether the user was asked and
 * what followed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "guitestkit/message_capture.h"
#include "guitestkit/settings_fixture.h"

namespace {

// Installs the callback before a test calls startSettings(), since the question may come up during
// that start.
class Migrations : public guitest::SettingsTest {
protected:
    Migrations()
    {
        SettingsService::setMigrationQuestion([this](const QString& title, const QString& text) {
            questions.append(title + " | " + text);
            return answer;
        });
    }
    // The callback captures this and is held outside the fixture, so it must be removed before the
    // fixture goes away.
    ~Migrations() override { SettingsService::setMigrationQuestion(nullptr); }

    static QString earlierDatabase(const QString& application)
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + "/data/Doravik Technologies GmbH/" + application + "/.gr_autosave.db";
    }
    // Returns void because ASSERT_TRUE needs it; a failure leaves this helper but not the calling
    // test. The file is closed on return, so the content is on disk before the settings start.
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file reads the same as an empty one, so the tests write non-empty content.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList questions;
    // Yes unless a test changes it.
    bool answer = true;
};

TEST_F(Migrations, TheWatermarkFlagBecomesItsNumber)
{
    for (const auto& [stored, expected] : {std::pair{true, 1}, std::pair{false, 0}}) {
        // Without this the second start would also see what the first one wrote, not just the
        // flag.
        store().clear();
        store().setValue("watermark/use", stored);
        startSettings();
        EXPECT_EQ(store().value("watermark/use").toInt(), expected);
    }
}

TEST_F(Migrations, EarlierStoresFillOnlyAbsentKeysAndMovedKeysMove)
{
    {
        // The inner scope destroys this QSettings, which writes its values out before
        // startSettings() looks for them.
        QSettings earlier(QSettings::NativeFormat, QSettings::UserScope, "Velmora AG",
                          "Velmora Desktop");
        earlier.setValue("paths/addPath", "/earlier/add");
        earlier.setValue("betaTester", true);
    }
    store().setValue("paths/addPath", "/current/add");
    store().setValue("tempdir", "/old/temp");
    store().setValue("paths/tempPath", "/newer/temp");
    startSettings();
    // Filling from an earlier store skips keys that are present, while betaTester, absent so far,
    // is taken over.
    EXPECT_EQ(store().value("paths/addPath").toString(), QStringLiteral("/current/add"));
    EXPECT_TRUE(store().value("betaTester").toBool());
    // Moving a renamed key works the other way round: tempdir replaces the paths/tempPath already
    // there, and the old key stays.
    EXPECT_EQ(store().value("paths/tempPath").toString(), QStringLiteral("/old/temp"));
    EXPECT_TRUE(store().contains("tempdir"));
    // The markers are set for each restore step, although the test wrote just one earlier store.
    for (const char* marker : {"v12_0_Restored", "v11_3_Restored", "v11_2_Restored",
                               "doraviktechRestored", "oldDataRecovered"})
        EXPECT_TRUE(store().value(marker).toBool()) << marker;
}

TEST_F(Migrations, AnEarlierDatabaseIsCopiedWithoutAQuestionWhenNoneIsCurrent)
{
    writeFile(earlierDatabase("Velmora Desktop"), "earlier");
    startSettings();
    EXPECT_EQ(readFile(SettingsService::autosaveDatabasePath()), QByteArray("earlier"));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(Migrations, YesKeepsTheCurrentDatabaseAsBackupAndAsksOnlyOnce)
{
    const QString current = SettingsService::autosaveDatabasePath();
    writeFile(current, "current");
    writeFile(earlierDatabase("Velmora"), "oldest");
    answer = true;
    startSettings();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains("before 9.0"));
    EXPECT_EQ(readFile(current), QByteArray("oldest"));
    EXPECT_EQ(readFile(current + ".bckp"), QByteArray("current"));
    // The same home is started again, now with the markers and the copied database in place; no
    // second question may follow.
    startSettings();
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(Migrations, ABackupInTheWayLeavesTheCurrentDatabaseWithAWarning)
{
    const QString current = SettingsService::autosaveDatabasePath();
    writeFile(current, "current");
    // An existing backup must not be overwritten, so the current database cannot be moved aside
    // and is not replaced, even though the answer is yes.
    writeFile(current + ".bckp", "earlier backup");
    writeFile(earlierDatabase("Velmora Desktop"), "earlier");
    startSettings();
    EXPECT_EQ(readFile(current), QByteArray("current"));
    EXPECT_EQ(readFile(current + ".bckp"), QByteArray("earlier backup"));
    EXPECT_EQ(guitest::takeWarnings(current + ".bckp"), 1);
}

TEST_F(Migrations, AFailedCopyPutsTheCurrentDatabaseBack)
{
    const QString current = SettingsService::autosaveDatabasePath();
    const QString earlier = earlierDatabase("Velmora Desktop");
    writeFile(current, "current");
    ASSERT_TRUE(QDir().mkpath(earlier));  // a folder: it exists, and copying it fails
    startSettings();
    EXPECT_EQ(readFile(current), QByteArray("current"));
    // No backup may stay behind, because it would block the next replacement as in the test above.
    EXPECT_FALSE(QFileInfo::exists(current + ".bckp"));
    EXPECT_EQ(guitest::takeWarnings(earlier + " could not be copied to " + current), 1);
}

TEST_F(Migrations, NoLeavesTheCurrentDatabase)
{
    const QString current = SettingsService::autosaveDatabasePath();
    writeFile(current, "current");
    writeFile(earlierDatabase("Velmora Desktop"), "earlier");
    answer = false;
    startSettings();
    // The user was asked, so the untouched files below follow from the answer and not from a
    // skipped migration.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(readFile(current), QByteArray("current"));
    EXPECT_FALSE(QFileInfo::exists(current + ".bckp"));
}

}  // namespace
