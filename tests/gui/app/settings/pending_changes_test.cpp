/*
 * Follows changes to the settings from the setter through the pending keys to save(), cancel() or
 * resetDefaults(). The fixture starts the settings, opens the window and empties the working
 * queues, so a test begins with nothing pending. Fake tasks and analytics log the calls they
 * receive, which shows what a save passes on besides writing the store. Questions to the user
 * arrive as ErrorService signals and get a preset answer.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTimer>

#include "guitestkit/settings_fixture.h"
#include "guitestkit/watermark_reads.h"

namespace {

using guitest::SettingsTest;

class PendingChangesTest : public SettingsTest {
protected:
    PendingChangesTest()
    {
        startSettings();
        // Takes the place of the message box: it notes the title and replies through setAnswer().
        QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                         [this](int, const QString& title) {
                             questions.append(title);
                             // The reply waits for the event loop, so it comes after the signal
                             // has been delivered, as a user's click would.
                             QTimer::singleShot(0, errors, [this] { errors->setAnswer(answer); });
                         });
        settings->windowOpened();
        // Must follow startSettings(); tests that start the settings again repeat it to get back
        // to an empty list of changes.
        settings->cleanWorkingQueues();
    }

    // A small opaque PNG in the test's home, usable as a watermark image.
    static QString watermarkImageFile(const QString& name)
    {
        QImage image(32, 16, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        const QString path = homeFolder("Pictures") + QLatin1Char('/') + name;
        // QImage::save() creates no folders, so Pictures has to exist in the test's home.
        image.save(path, "PNG");
        return path;
    }

    QStringList questions;
    // Read when the reply is sent, so a test may change it at any point before the question comes
    // up.
    ErrorService::UserAnswer answer = ErrorService::No;
};

TEST_F(PendingChangesTest, ChangingBackLeavesNothingPendingExceptTheWatermarkPath)
{
    const QString first = watermarkImageFile(QStringLiteral("first.png"));
    // Stored before the start, so that first is the saved value the test later changes back to.
    store().setValue(QStringLiteral("watermark/path"), first);
    startSettings();
    settings->windowOpened();
    settings->cleanWorkingQueues();
    settings->setTilingScheme(2);
    // 0 is the value at the start, so the key drops out of the pending changes and save() writes
    // nothing for it.
    settings->setTilingScheme(0);
    ASSERT_TRUE(guitest::chooseWatermark(*settings, watermarkImageFile(QStringLiteral("logo.png"))));
    // Choosing the original image again does not undo the change: the path stays pending and is
    // saved.
    ASSERT_TRUE(guitest::chooseWatermark(*settings, first));
    EXPECT_EQ(settings->changedKeys(), QStringList({QStringLiteral("watermark/path")}));
    EXPECT_TRUE(settings->watermarkChanged());
    settings->save();
    EXPECT_FALSE(store().contains(QStringLiteral("tilingScheme")));
    EXPECT_TRUE(store().contains(QStringLiteral("watermark/path")));
}

TEST_F(PendingChangesTest, SaveWithNothingPendingOnlyClosesTheWindow)
{
    QSignalSpy closed(settings.get(), &SettingsService::closeWindow);
    // A queued and an edited task are present so that an unwanted call to either would show in the
    // log.
    tasks->addQueued(QStringLiteral("queued"));
    tasks->setEdited(QStringLiteral("edited"));
    settings->save();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(settings->saved(), 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(tasks->log.isEmpty());
    EXPECT_TRUE(analytics->screens.isEmpty());
}

TEST_F(PendingChangesTest, FolderAndProxyChangesAreSavedWithoutTouchingTasks)
{
    tasks->addQueued(QStringLiteral("queued"));
    tasks->setEdited(QStringLiteral("edited"));
    settings->setUseCustomRender(true);
    settings->setRenderPath(homeFolder("Pictures"));
    settings->setUseSystemProxy(false);
    settings->save();
    EXPECT_TRUE(store().value(QStringLiteral("paths/customRender")).toBool());
    EXPECT_EQ(store().value(QStringLiteral("paths/renderPath")).toString(), homeFolder("Pictures"));
    EXPECT_FALSE(store().value(QStringLiteral("proxySystem")).toBool());
    // The render folder is reported by its screen name without the path, and the proxy change adds
    // no screen.
    EXPECT_EQ(analytics->screens, QStringList({QStringLiteral("settings-paths-render")}));
    EXPECT_EQ(settings->renderPath(), homeFolder("Pictures"));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(tasks->log.isEmpty());
}

TEST_F(PendingChangesTest, ApplicationSettingsReachTheEditedTaskAndQueuedOnesOnYes)
{
    const struct {
        // Whether a task is queued, the user's reply, then the expected questions and task calls.
        // The first case shows that without a queued task there is no question, though the edited
        // task still gets the settings.
        bool queued;
        ErrorService::UserAnswer answer;
        QStringList questions;
        QStringList log;
    } cases[] = {
        {false, ErrorService::Yes, {}, {QStringLiteral("edited: applyAppSettings")}},
        {true, ErrorService::No, {QStringLiteral("Apply to pending tasks?")},
         {QStringLiteral("edited: applyAppSettings")}},
        {true, ErrorService::Yes, {QStringLiteral("Apply to pending tasks?")},
         {QStringLiteral("queued: applyAppSettings"), QStringLiteral("edited: applyAppSettings")}},
    };
    tasks->setEdited(QStringLiteral("edited"));
    for (const auto& c : cases) {
        tasks->clearQueued();
        if (c.queued) tasks->addQueued(QStringLiteral("queued"));
        tasks->log.clear();
        questions.clear();
        answer = c.answer;
        // Goes up from the current value, so each round is a real change; setting the same value
        // would leave nothing to save.
        settings->setEcwRamUsage(settings->ecwRamUsage() + 1);
        settings->save();
        EXPECT_EQ(questions, c.questions);
        // The order counts too: queued tasks are served before the edited one.
        EXPECT_EQ(tasks->log, c.log);
        EXPECT_EQ(store().value(QStringLiteral("ecwRamUsage")).toInt(), settings->ecwRamUsage());
        EXPECT_TRUE(settings->changedKeys().isEmpty());
    }
}

TEST_F(PendingChangesTest, SaveSendsScreensWithoutTheWatermarkTextItself)
{
    ASSERT_TRUE(guitest::chooseWatermark(*settings, watermarkImageFile(QStringLiteral("logo.png"))));
    guitest::useWatermarkImage(*settings);
    settings->setWatermarkOpacity(40);
    settings->setWatermarkText(QStringLiteral("secret words"));
    settings->setWatermarkFontFamily(QStringLiteral("Secret Family"));
    settings->save();
    // The text is sent as its length, 12 for "secret words", and the font family without its name,
    // whereas the opacity is sent with its value, 40.
    EXPECT_EQ(analytics->screens,
              QStringList({QStringLiteral("settings-watermark-image"),
                           QStringLiteral("settings-watermark-opacity-40"),
                           QStringLiteral("settings-watermark-text-content-12"),
                           QStringLiteral("settings-watermark-font-family")}));
}

TEST_F(PendingChangesTest, EmptyTextWatermarkIsSavedSwitchedOff)
{
    // Starts from a stored 1, so the 0 at the end must have been written by save().
    store().setValue(QStringLiteral("watermark/use"), 1);
    startSettings();
    settings->cleanWorkingQueues();
    // No text is set, so there is nothing to draw, and save() switches the watermark off in both
    // the object and the store.
    settings->setUseWatermark(SettingsService::WatermarkText);
    settings->save();
    EXPECT_EQ(settings->useWatermark(), SettingsService::NoWatermark);
    EXPECT_EQ(store().value(QStringLiteral("watermark/use")).toInt(), 0);
}

TEST_F(PendingChangesTest, CancelRestoresEarlierValuesWithTheirSignals)
{
    QSignalSpy scheme(settings.get(), &SettingsService::tilingSchemeChanged);
    QSignalSpy closed(settings.get(), &SettingsService::closeWindow);
    settings->setTilingScheme(2);
    settings->setTilingScheme(3);
    settings->cancel();
    EXPECT_EQ(settings->tilingScheme(), 0);
    // One signal for 2, one for 3 and one for the return to 0; cancel() goes straight to the value
    // from before the first change.
    ASSERT_EQ(scheme.count(), 3);
    EXPECT_EQ(scheme.last().at(0).toInt(), 0);
    EXPECT_EQ(closed.count(), 1);
    // Still 0, unlike after save(), so whoever reads it can tell the two ways of closing apart.
    EXPECT_EQ(settings->saved(), 0);
    EXPECT_TRUE(settings->changedKeys().isEmpty());
    EXPECT_FALSE(store().contains(QStringLiteral("tilingScheme")));
}

// Works in three stages: save values that differ from the defaults, reset with tasks present, then
// start again to see what the store really kept.
TEST_F(PendingChangesTest, ResetIsKeptAtTheNextStart)
{
    settings->setTilingScheme(2);
    settings->setResampling(4);
    settings->setUseSystemProxy(false);
    ASSERT_TRUE(guitest::chooseWatermark(*settings, watermarkImageFile(QStringLiteral("logo.png"))));
    guitest::useWatermarkImage(*settings);
    settings->setWatermarkText(QStringLiteral("text"));
    settings->setUseCustomView(true);
    settings->setViewPath(homeFolder("Pictures"));
    settings->setRememberSelectedPaths(true);
    // Saved before the tasks are added, so the log below holds just the calls made by the reset.
    settings->save();
    tasks->addQueued(QStringLiteral("queued"));
    tasks->setEdited(QStringLiteral("edited"));

    settings->setEcwRamUsage(50);  // an edit the reset does not save
    QSignalSpy reset(settings.get(), &SettingsService::resetComplete);
    settings->resetDefaults();
    EXPECT_EQ(reset.count(), 1);
    // The first three calls go to queued tasks and then to the edited one; from setResampling(1)
    // on, they go to the edited task alone.
    EXPECT_EQ(tasks->log, QStringList({
                              QStringLiteral("queued: settingsUnsetAppLevel"),
                              QStringLiteral("edited: settingsUnsetAppLevel"),
                              QStringLiteral("queued: unsetWatermarkOpacity"),
                              QStringLiteral("edited: unsetWatermarkOpacity"),
                              QStringLiteral("queued: applyAppSettings"),
                              QStringLiteral("edited: applyAppSettings"),
                              QStringLiteral("edited: setResampling(1)"),
                              QStringLiteral("edited: unsetOverviewsResampling"),
                              QStringLiteral("edited: unsetTilingScheme"),
                              QStringLiteral("edited: unsetSparseOutput"),
                              QStringLiteral("edited: setMBTilesCompatibility(0)"),
                              QStringLiteral("edited: unsetSrsSaveEpsg"),
                          }));
    // The reset removes these keys instead of storing default values, so the next start falls back
    // to the built-in ones.
    for (const char* key : {"resampling", "resamplingOverviews", "tilingScheme", "sparseOutput"})
        EXPECT_FALSE(store().contains(QLatin1String(key))) << key;

    const SettingsService& next = startSettings();
    EXPECT_TRUE(next.useSystemProxy());
    EXPECT_EQ(next.useWatermark(), SettingsService::NoWatermark);
    EXPECT_EQ(next.watermarkText(), QString());
    EXPECT_FALSE(next.useCustomView());
    EXPECT_FALSE(next.rememberSelectedPaths());
    EXPECT_EQ(next.tilingScheme(), 0);
    EXPECT_EQ(next.resampling(), 1);
    // The reset switches the custom view folder off but keeps the chosen folder itself.
    EXPECT_EQ(next.viewPath(), homeFolder("Pictures"));
    // The pending 50 was dropped, not stored, so the default is back.
    EXPECT_EQ(next.ecwRamUsage(), 80);
}

}  // namespace
