/*
 * Turns paths into file URLs, opens the input page from the start page, drops the URLs there and
 * blocks until their load is over. loadTaskInputs connects its change counter before the drop and
 * passes it to waitForLoad, which relies on it to tell a finished load from one not yet begun.
 */
#include "walkthrough/task_inputs.h"

#include <iostream>

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

bool waitForLoad(PageDriver& pages, MessageAnswers& messages, SignalCounter& loadingChanges)
{
    QObject* loading = pages.windowObject("loading");
    // Two changes are the start and the end of a load. A quit or a closed window also ends the
    // wait with true, since no load would finish after it.
    const bool ended = pages.waitFor(
        [&] { return pages.quitting() || pages.windowClosed() || (loadingChanges.count() >= 2 && !loading->property("isLoading").toBool()); },
        PageDriver::loadTimeoutMs);
    // The messages of the run's end come after it.
    int seen = -1;
    // Ends when a pass of 300 ms brought no new message and none is open. Starting at -1 forces at
    // least one pass, which gives a late message time to appear.
    while (!pages.quitting() && !pages.windowClosed() && (seen != messages.shown() || messages.open())) {
        seen = messages.shown();
        pages.settle(300);
    }
    return ended;
}

}  // namespace

QList<QUrl> inputUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return urls;
}

bool loadTaskInputs(PageDriver& pages, MessageAnswers& messages, const QList<QUrl>& urls,
                    const std::function<void(QAbstractItemModel*)>& beforeDrop)
{
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs)) return false;
    if (!pages.click(QStringLiteral("createTilesButton"))) return false;
    if (!pages.waitFor([&] { auto* page = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("InputPage")));
                             return page && page->isVisible(); }, PageDriver::stepTimeoutMs))
        return false;
    auto* list = qobject_cast<QAbstractItemModel*>(pages.windowObject("sources"));
    SignalCounter loadingChanges(pages.windowObject("loading"), SIGNAL(isLoadingChanged(bool, bool)));
    if (beforeDrop) beforeDrop(list);
    if (!pages.drop(QStringLiteral("inputDropArea"), urls)) return false;
    if (!waitForLoad(pages, messages, loadingChanges)) {
        std::cerr << "walkthrough: the load did not end\n";
        return false;
    }
    std::cerr << "walkthrough: the load ended with " << list->rowCount() << " input(s) after "
              << loadingChanges.count() << " loading change(s)\n";
    return true;
}
