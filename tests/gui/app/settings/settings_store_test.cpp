/*
 * Checks the settings file on disk: its permissions, and what happens when it cannot be written.
 * The permission tests create or prepare the file, start the service and read the mode bits back.
 * The failure test follows one service from start through the main window to a save, counting log
 * warnings and user messages separately.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include "app/identity/app_identity.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/settings_fixture.h"

namespace {

using guitest::SettingsTest;

// Gives the permission bits without the file type. A failed stat gives 0, which matches none of
// the expected modes, so a missing file fails the test.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

QString storeFile()
{
    return guitest::testHome() + QStringLiteral("/.config/Velmora AG/Velmora Engine.conf");
}

// The umask belongs to the whole process, so the previous one, returned by umask() itself, is put
// back at the end of the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

TEST_F(SettingsTest, StoreIsPrivateWhateverTheUmask)
{
    // Ordinary creation would give a file 0644 under umask 022 and 0666 under 0; both passes must
    // end at 0600.
    for (mode_t mask : {mode_t(022), mode_t(0)}) {
        QFile::remove(storeFile());
        QDir(QFileInfo(storeFile()).absolutePath()).removeRecursively();
        ScopedUmask umask(mask);
        SettingsService& s = startSettings();
        // The mask is printed in decimal, so octal 022 gives secret-18 and 0 gives secret-0; a
        // value left from the other pass cannot match.
        s.setCloudToken(QStringLiteral("secret-%1").arg(mask));
        EXPECT_EQ(store().value(QStringLiteral("velmoraCloud/Token")).toString(),
                  QStringLiteral("secret-%1").arg(mask));
        EXPECT_EQ(modeOf(storeFile()), mode_t(0600)) << "umask " << mask;
        EXPECT_EQ(modeOf(QFileInfo(storeFile()).absolutePath()), mode_t(0700)) << "umask " << mask;
    }
}

TEST_F(SettingsTest, WiderExistingStoreIsNarrowedAtStart)
{
    // QFile does not create missing folders when it opens a file.
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nbetatester=true\n");
    file.close();
    ::chmod(QFile::encodeName(storeFile()).constData(), 0644);

    const SettingsService& s = startSettings();
    // The stored flag is still read, so narrowing the mode keeps the content.
    EXPECT_TRUE(s.betaTester());
    EXPECT_EQ(modeOf(storeFile()), mode_t(0600));
}

// A folder where the file should be: every write fails, even as root.
TEST_F(SettingsTest, FailedWritesAreLoggedAndShownOnceAfterTheMainWindowExists)
{
    ASSERT_TRUE(QDir().mkpath(storeFile()));
    QSignalSpy shown(errors, &ErrorService::showErrorMessage);
    QObject::connect(errors, &ErrorService::showErrorMessage, errors, [this] {
        QTimer::singleShot(0, errors, [this] { errors->setAnswer(ErrorService::Yes); });
    });

    SettingsService& s = startSettings();
    // An id is returned even though it could not be stored.
    EXPECT_FALSE(s.analyticsClientID().isEmpty());
    s.setBetaTester(true);
    // The migration markers, the client id and the flag.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Settings could not be written to ") + storeFile()), 3);
    // Before the root object is known, failures are only logged.
    EXPECT_EQ(shown.count(), 0);

    QObject root;
    s.setQmlRootObject(&root);
    // Setting the root does not show the message within the call; it comes with the next pass of
    // the event loop, one for all three failures.
    EXPECT_EQ(shown.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.at(0).at(2).toString().contains(storeFile()));

    QSignalSpy closed(&s, &SettingsService::closeWindow);
    s.windowOpened();
    s.setTilingScheme(2);
    s.save();
    QCoreApplication::processEvents();
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Settings could not be written to")), 1);
    // A failed save keeps the window open and the key marked as changed, so the edit is not lost.
    // It is logged again, but the message count stays at 1.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(s.saved(), 0);
    EXPECT_EQ(s.changedKeys(), QStringList({QStringLiteral("tilingScheme")}));
    EXPECT_EQ(shown.count(), 1);
}

}  // namespace
