/*
 * Checks how paths given on the command line and file-open events end up at the task being edited.
 * The fixture registers a recording analytics service and a task service whose edited task records
 * what it is handed. Each test then calls the handover function or sends an event to the
 * application object, and reads back the recorded screens and URL lists. The two routes differ:
 * command-line paths are filtered by existence, event URLs are not.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>

#include "app/startup/file_handover.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_sources.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/registered_services.h"

namespace {

class FileHandover : public testing::Test {
protected:
    void SetUp() override
    {
        analytics = services.add(new fakes::RecordingAnalyticsService);
        tasks = services.add(new fakes::EditedTaskService);
        task = new fakes::RecordingSourcesTask(tasks);
        tasks->edited = task;
        existing = QDir(guitest::testHome()).filePath(QStringLiteral("existing.tif"));
        // Opening for writing creates an empty file, which is enough because the command line is
        // only checked for existence. The destructor closes it.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString missing(const QString& name) const { return QDir(guitest::testHome()).filePath(name); }

    guitest::RegisteredServices services;
    fakes::RecordingAnalyticsService* analytics = nullptr;
    fakes::EditedTaskService* tasks = nullptr;
    fakes::RecordingSourcesTask* task = nullptr;
    QString existing;
};

TEST_F(FileHandover, TheFirstExistingFileOrFolderIsTheOneUrl)
{
    const QString other = QDir(guitest::testHome()).filePath(QStringLiteral("other.tif"));
    QFile(other).open(QIODevice::WriteOnly);
    const struct {
        QStringList arguments;
        QList<QUrl> urls;
    } cases[] = {
        {{"gui"}, {}},
        {{"gui", missing("missing.tif"), existing, other}, {QUrl::fromLocalFile(existing)}},
        {{"gui", missing("a.tif"), missing("b.tif")}, {}},
        {{"gui", guitest::testHome(), existing}, {QUrl::fromLocalFile(guitest::testHome())}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLineFileUrls(c.arguments), c.urls) << c.arguments.join(' ').toStdString();
}

TEST_F(FileHandover, ArgumentsGoToTheTaskBeingEditedWithOneScreen)
{
    handOverCommandLineFiles({"gui"});
    EXPECT_TRUE(analytics->screens.isEmpty());
    EXPECT_TRUE(task->recording()->handed.isEmpty());

    // A bare program name records nothing, but an argument that names no existing file still
    // records a screen and hands over an empty list. Hence the two calls below give {} and then
    // {existing}.
    handOverCommandLineFiles({"gui", missing("nope.tif")});
    handOverCommandLineFiles({"gui", missing("nope.tif"), existing});
    EXPECT_EQ(analytics->screens, QStringList({"add-file-args", "add-file-args"}));
    EXPECT_EQ(task->recording()->handed,
              QList<QList<QUrl>>({{}, {QUrl::fromLocalFile(existing)}}));
    EXPECT_EQ(task->recording()->startFlags, QList<bool>({true, true}));
}

TEST_F(FileHandover, FileOpenEventsReachTheTaskEvenForMissingFiles)
{
    const QUrl url = QUrl::fromLocalFile(missing("gone.tif"));
    QFileOpenEvent event(url);
    // sendEvent delivers before it returns, so the recordings can be read at once without running
    // an event loop.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    EXPECT_EQ(analytics->screens, QStringList({"add-file-event"}));
    EXPECT_EQ(task->recording()->handed, QList<QList<QUrl>>({{url}}));

    // Without an edited task the screen is still recorded, but the list of handovers stays at the
    // one from before.
    tasks->edited = nullptr;
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    EXPECT_EQ(analytics->screens, QStringList({"add-file-event", "add-file-event"}));
    EXPECT_EQ(task->recording()->handed.size(), 1);
}

}  // namespace
