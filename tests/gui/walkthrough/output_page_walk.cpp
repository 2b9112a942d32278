/*
 * Brings the program from its start page to the Output Settings page, then hands over to a
 * command's own step. Progress is judged by polling page visibility and the loading and tiler
 * objects' properties, and the first stage that fails or times out ends the walk. The chooser and
 * the message answerer live in onOutputSettings(), so they serve both the walk and the step.
 */
#include "walkthrough/output_page_walk.h"

#include <iostream>

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {


bool outputPageShown(PageDriver& pages, const QString& name)
{
    const bool shown = pages.waitFor([&] {
        // Polled with find(), which stays silent while the page does not exist yet.
        auto* page = qobject_cast<QQuickItem*>(pages.find(name));
        return page && page->isVisible();
    }, PageDriver::stepTimeoutMs);
    if (!shown) std::cerr << "walkthrough: " << name.toStdString() << " was not shown\n";
    return shown;
}

bool clickTo(PageDriver& pages, const QString& button, const QString& page)
{
    return pages.click(button) && outputPageShown(pages, page);
}

bool walkToOutputSettings(PageDriver& pages, ListedChooser& chooser, const QString& taskFile)
{
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs)) return false;
    if (!pages.waitFor([&] { auto* button = pages.item(QStringLiteral("openTaskButton"));
                             return button && button->isEnabled(); }, PageDriver::stepTimeoutMs))
        return false;
    QObject* loading = pages.windowObject("loading");
    // Counting starts before the click so that no change is missed. A load changes isLoading
    // twice, on and off; testing the property alone would pass at once, as it is also false before
    // the load begins.
    SignalCounter loadingChanges(loading, SIGNAL(isLoadingChanged(bool, bool)));
    // Set before the click, since that is what brings up the open dialog.
    chooser.answers = {QFileInfo(taskFile).absoluteFilePath()};
    if (!clickTo(pages, QStringLiteral("openTaskButton"), QStringLiteral("InputPage"))) return false;
    if (!pages.waitFor([&] { return loadingChanges.count() >= 2 && !loading->property("isLoading").toBool(); },
                       PageDriver::loadTimeoutMs)) {
        std::cerr << "walkthrough: the task did not load\n";
        return false;
    }
    pages.settle(100);
    return clickTo(pages, QStringLiteral("inputNextButton"), QStringLiteral("OutputFormatPage")) &&
           clickTo(pages, QStringLiteral("outputFormatNextButton"), QStringLiteral("OutputSettingsPage"));
}

}  // namespace

int onOutputSettings(PageDriver& pages, const QStringList& arguments, const std::function<int()>& step)
{
    if (arguments.size() != 1) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    ListedChooser chooser;
    // Stays alive until step() returns, so messages raised during the step are answered YES too.
    MessageAnswers messages(pages, false);
    if (!walkToOutputSettings(pages, chooser, arguments.first())) return 1;
    // The page's figures come with the job's preparation.
    QObject* tiler = pages.windowObject("tiler");
    if (!tiler || !pages.waitFor([&] { return !tiler->property("preparing").toBool(); }, PageDriver::loadTimeoutMs)) {
        std::cerr << "walkthrough: the job's preparation did not end\n";
        return 1;
    }
    return step();
}
