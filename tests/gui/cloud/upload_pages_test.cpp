// The upload pages in the real main window, headless: each one shows
// without a QML warning, and the wizard's rules of the upload pages hold
// (the upload choice of the start page, the destination that each page
// sets, the bucket choice without an engine).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/registry/service_manager.h"
#include "app/startup/main_window_fixture.h"
#include "cloud/cloud_push_service.h"
#include "guitestkit/message_capture.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace {

// WizardPage.Pages of the upload pages.
enum Page { UploadInputPage = 2, SelectUploadPage = 3, CloudPushPage = 12, VelmoraUploadPage = 13,
            ViewRemotePage = 16 };

class UploadPages : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        task = ServiceManager::instance()->get<TasksService>()->active();
        ASSERT_NE(task, nullptr);
    }

    QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    void call(const char* function, int page)
    {
        QMetaObject::invokeMethod(window, function, Q_ARG(QVariant, QVariant(page)));
        QCoreApplication::processEvents();
    }
    bool shows(const char* page) const
    {
        QQuickItem* root = item(page);
        return root && root->isVisible();
    }

    Task* task = nullptr;
};

TEST_F(UploadPages, EachPageShowsWithoutWarnings)
{
    const std::pair<Page, const char*> pages[] = {{UploadInputPage, "UploadInputPage"},
        {SelectUploadPage, "SelectUploadPage"}, {CloudPushPage, "CloudPushPage"},
        {VelmoraUploadPage, "VelmoraUploadPage"}, {ViewRemotePage, "ViewRemotePage"}};
    for (const auto& [number, name] : pages) {
        call("showPage", number);
        EXPECT_TRUE(shows(name)) << name;
    }
    EXPECT_TRUE(guitest::drainWarnings().isEmpty());
}

TEST_F(UploadPages, TheStartPageUploadChoiceStartsAnUploadTask)
{
    QQuickItem* button = item("uploadTilesButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QMetaObject::invokeMethod(button, "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(task->workflow(), Task::Uploading);
    EXPECT_TRUE(shows("UploadInputPage"));
    // Nothing chosen yet: no way on.
    EXPECT_FALSE(item("uploadInputNextButton")->isEnabled());
}

TEST_F(UploadPages, EachDestinationPageSetsTheTaskCloud)
{
    call("showUploadPage", CloudPushPage);
    EXPECT_EQ(task->cloud(), CloudPushService::CloudAmazon);
    QObject* tabs = item("cloudPushTabs");
    ASSERT_NE(tabs, nullptr);
    for (const int cloud : {CloudPushService::CloudGoogle, CloudPushService::CloudAzure}) {
        tabs->setProperty("currentIndex", cloud - 1);
        EXPECT_EQ(task->cloud(), cloud);
    }
    call("showUploadPage", VelmoraUploadPage);
    EXPECT_EQ(task->cloud(), CloudPushService::CloudVelmora);
    // Back on the bucket page, it starts again on its first tab.
    call("showUploadPage", CloudPushPage);
    EXPECT_EQ(task->cloud(), CloudPushService::CloudAmazon);
}

TEST_F(UploadPages, WithoutABucketEngineTheBucketChoiceIsOffAndSaysWhy)
{
    call("showPage", SelectUploadPage);
    QQuickItem* choice = item("uploadCloudChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isEnabled());
    QObject* hint = window->findChild<QObject*>(QStringLiteral("uploadCloudChoiceHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->property("text").toString(),
              QStringLiteral("Upload to cloud is currently not available on Linux. Vote for this feature in "
                             "\"Give Feedback \u2665\uFE0E\"."));
}

}  // namespace
