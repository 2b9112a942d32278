// upload ENGINE: an MBTiles made by the console tiler (ENGINE) through the
// upload pages. To Amazon S3, with the bucket fields typed on the CloudPush
// page, the task ends "Error" with the text that this system has no bucket
// engine; to Velmora Cloud while signed out, going on opens the cloud
// sign-in window and queues nothing. The cloud account window opens from
// the menu. Every page and window visited leaves its picture.

#include <iostream>

#include <QDir>
#include <QQuickWindow>

#include "app/registry/service_manager.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/workflow_steps.h"
#include "tasks/tasks_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/upload_walk.h"

namespace {

constexpr int uploadTimeoutMs = 60000;
const char* const noEngineText = "Upload to cloud is currently not supported on Linux OS!";

bool toAmazon(PageDriver& pages, ListedChooser& chooser, const QString& tileset)
{
    upload::Request request;
    request.file = tileset;
    request.cloud = 1;
    request.title = QStringLiteral("World");
    request.typed = {{QStringLiteral("amazonAccessKeyField"), QStringLiteral("AKIAEXAMPLE")},
                     {QStringLiteral("amazonSecretKeyField"), QStringLiteral("secret")},
                     {QStringLiteral("amazonBucketNameField"), QStringLiteral("maps")}};
    bool pictures = true;
    auto picture = [&](const QString& page) { pictures = e2e::screenshotPage(pages, page) && pictures; };
    if (!e2e::check(upload::queueUpload(pages, chooser, request, picture), QStringLiteral("the upload is queued")))
        return false;
    return pictures && e2e::statusReached(pages, 0, QStringLiteral("Error"), uploadTimeoutMs) &&
           e2e::screenshotPage(pages, QStringLiteral("TasksPage")) &&
           e2e::check(e2e::reportOf(pages, 0).contains(QString::fromLatin1(noEngineText)),
                      QStringLiteral("the report names the missing bucket engine"));
}

// A new task to Velmora Cloud while signed out: its UPLOAD opens the sign-in.
bool toVelmoraSignedOut(PageDriver& pages, ListedChooser& chooser, const QString& tileset)
{
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!pages.click(QStringLiteral("addNewTaskButton")) || !e2e::shown(pages, QStringLiteral("CreateTilesPage")))
        return false;
    upload::Request request;
    request.file = tileset;
    bool queued = upload::queueUpload(pages, chooser, request);
    return e2e::check(!queued && upload::isShown(pages, QStringLiteral("VelmoraUploadPage")),
                      QStringLiteral("a signed-out upload stays on its page")) &&
           e2e::check(tasks->rows() == 1, QStringLiteral("nothing more is queued")) &&
           e2e::waitShown(pages, QStringLiteral("cloudLoginWindow")) &&
           e2e::screenshotPage(pages, QStringLiteral("VelmoraUploadPage")) &&
           e2e::screenshotPage(pages, QStringLiteral("cloudLoginWindow")) &&
           pages.click(QStringLiteral("cloudLoginCloseButton")) &&
           e2e::waitShown(pages, QStringLiteral("cloudLoginWindow"), false);
}

bool accountWindow(PageDriver& pages)
{
    return e2e::trigger(pages, QStringLiteral("cloudAccountAction")) &&
           e2e::waitShown(pages, QStringLiteral("cloudAccountWindow")) &&
           e2e::screenshotPage(pages, QStringLiteral("cloudAccountWindow")) &&
           pages.click(QStringLiteral("cloudAccountCloseButton"));
}

bool uploadScenario(PageDriver& pages, const QString& engine)
{
    const QString folder = e2e::artifactsFolder(QStringLiteral("upload"));
    const QString tileset = e2e::makeTileset(engine, folder, QStringLiteral("world"), 120,
        {QStringLiteral("-20"), QStringLiteral("40"), QStringLiteral("20"), QStringLiteral("0")}, QStringLiteral("0 3"));
    if (tileset.isEmpty()) return false;
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, e2e::stepTimeoutMs))
        return false;
    return toAmazon(pages, chooser, tileset) && toVelmoraSignedOut(pages, chooser, tileset) && accountWindow(pages);
}

const CommandRegistration uploadScenarioRegistration({QStringLiteral("upload"), QStringLiteral("ENGINE"),
    [](PageDriver& pages, const QStringList& arguments) {
        if (arguments.size() != 1) return 2;
        return uploadScenario(pages, arguments.first()) ? 0 : 1;
    }});

}  // namespace
