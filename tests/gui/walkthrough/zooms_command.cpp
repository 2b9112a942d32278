// zooms TASK.vlp: opens the saved task, walks to the File based zooms page
// and prints its tabs ("tabs: " joined by "|").

#include <iostream>

#include <QQuickItem>

#include "walkthrough/command_table.h"
#include "walkthrough/output_page_walk.h"
#include "walkthrough/page_driver.h"

namespace {


int printTabs(PageDriver& pages)
{
    if (!pages.click(QStringLiteral("zoomLevelsButton"))) return 1;
    if (!pages.waitFor([&] { auto* page = pages.item(QStringLiteral("ZoomLevelsPage"));
                             return page && page->isVisible(); }, PageDriver::stepTimeoutMs))
        return 1;
    const QStringList tabs = pages.windowObject("zoom")->property("tabs").toStringList();
    std::cout << "tabs: " << tabs.join(QLatin1Char('|')).toStdString() << '\n';
    std::cout.flush();
    return 0;
}

int runZooms(PageDriver& pages, const QStringList& arguments)
{
    return onOutputSettings(pages, arguments, [&pages] { return printTabs(pages); });
}

const CommandRegistration zooms({QStringLiteral("zooms"), QStringLiteral("TASK.vlp"), runZooms});

}  // namespace
