// The menu's own windows and the quit sequence:
//   license      the menu's licence entry shows the terms (no terms set yet, and the
//                notices of what the program ships with), and CLOSE dismisses them;
//                the about box shows the version; actions not yet offered are disabled;
//   quit-running quitting while a task runs asks first: NO keeps the program, YES quits.

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QVariant>

#include "e2e/screenshots.h"
#include "tasks/tasks_service.h"
#include "e2e/steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

bool licenceShown(PageDriver& pages)
{
    // The menu entry's route: the menu service's signal triggers the action.
    QMetaObject::invokeMethod(pages.contextObject("menu"), "licenseAgreementClicked");
    if (!e2e::waitShown(pages, QStringLiteral("licenseWindow")) || !e2e::screenshotPage(pages, QStringLiteral("licenseWindow")))
        return false;
    QFile termsFile(QStringLiteral(":/License/LICENSE.txt"));
    const QString terms = termsFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(termsFile.readAll()) : QString();
    const QString shown = pages.find(QStringLiteral("licenseText"))->property("text").toString();
    // No terms of its own yet, and the notices of the libraries and of the
    // map page's bundled scripts; no placeholder prose.
    bool notices = check(!shown.contains(QStringLiteral("placeholder")), QStringLiteral("no placeholder text"));
    for (const char* part : {"No terms of use have been set", "GNU Lesser General Public License", "GDAL",
                             "SQLite is in the public domain", "libjpeg-turbo", "libpng", "libwebp", "zlib",
                             "libimagequant", "ol-mapbox-style"})
        notices = check(shown.contains(QLatin1String(part)), QStringLiteral("the terms name ") + QLatin1String(part)) &&
                  notices;
    return check(!terms.isEmpty() && shown == terms, QStringLiteral("the terms are shown")) && notices &&
           pages.click(QStringLiteral("licenseCloseButton")) && e2e::waitShown(pages, QStringLiteral("licenseWindow"), false);
}

bool aboutShown(PageDriver& pages)
{
    if (!e2e::trigger(pages, QStringLiteral("aboutAction")) || !e2e::waitShown(pages, QStringLiteral("aboutWindow")))
        return false;
    const QString version = pages.find(QStringLiteral("aboutVersionLabel"))->property("text").toString();
    return check(version.startsWith(QStringLiteral("Version: ") + QCoreApplication::applicationVersion() + QLatin1Char('-')),
                 QStringLiteral("the about box shows the version, not ") + version) &&
           pages.click(QStringLiteral("aboutCloseButton")) && e2e::waitShown(pages, QStringLiteral("aboutWindow"), false);
}

bool laterActionsDisabled(PageDriver& pages)
{
    bool all = true;
    // Signed out, the cloud's tile list has nothing to show.
    for (const char* action : {"tilesInCloudAction"})
        all = check(!pages.object(QString::fromLatin1(action))->property("enabled").toBool(),
                    QString::fromLatin1(action) + QStringLiteral(" is disabled")) && all;
    return all;
}

int licenseScenario(PageDriver& pages)
{
    return licenceShown(pages) && aboutShown(pages) && laterActionsDisabled(pages) ? 0 : 1;
}

int quitRunningScenario(PageDriver& pages)
{
    // The task being edited stands for one that runs.
    auto* tasks = qobject_cast<TasksService*>(pages.contextObject("tasks"));
    tasks->setRunning(tasks->active());
    {
        MessageAnswers answers(pages, true);
        if (!e2e::trigger(pages, QStringLiteral("quitAction"))) return 1;
        if (!check(pages.waitFor([&] { return answers.shown() == 1 && !answers.open(); }, e2e::stepTimeoutMs),
                   QStringLiteral("quitting asks")))
            return 1;
        pages.settle(1500);
        if (!check(pages.window()->isVisible() && !pages.window()->property("quitting").toBool(),
                   QStringLiteral("NO keeps the program")))
            return 1;
    }
    MessageAnswers answers(pages, false);
    if (!e2e::trigger(pages, QStringLiteral("quitAction"))) return 1;
    // The quit sequence hides the window and ends the program a second later.
    const bool quitting = pages.waitFor([&] { return pages.window()->property("quitting").toBool(); }, e2e::stepTimeoutMs);
    // Nothing runs in truth: the program need not wait for it at exit.
    tasks->setRunning(nullptr);
    return check(quitting, QStringLiteral("YES quits")) &&
                   check(!pages.window()->isVisible(), QStringLiteral("the window is hidden"))
               ? 0
               : 1;
}

const CommandRegistration licenseRegistration({QStringLiteral("license"), QString(),
                                               [](PageDriver& pages, const QStringList&) { return licenseScenario(pages); }});
const CommandRegistration quitRegistration({QStringLiteral("quit-running"), QString(),
                                            [](PageDriver& pages, const QStringList&) { return quitRunningScenario(pages); }});

}  // namespace
