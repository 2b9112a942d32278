#include "walkthrough/georeferencer_step.h"

#include <iostream>

#include <QQuickItem>

#include "walkthrough/page_driver.h"

namespace {

// The web page loads twice and asks for its data over the channel: a loaded
// machine starts the web engine slowly.
constexpr int pageTimeoutMs = 180000;

bool georeferencerShown(PageDriver& pages, const char* objectName, int timeoutMs)
{
    const bool shown = pages.waitFor([&] { auto* item = qobject_cast<QQuickItem*>(pages.find(QLatin1String(objectName)));
                                           return item && item->isVisible(); }, timeoutMs);
    if (!shown) std::cerr << "walkthrough: " << objectName << " was not shown\n";
    return shown;
}

}  // namespace

bool runVisualGeoreferencer(PageDriver& pages)
{
    QObject* dialog = pages.object(QStringLiteral("geolocationDialog"));
    if (!dialog || !pages.waitFor([&] { return dialog->property("opened").toBool(); }, PageDriver::stepTimeoutMs)) {
        std::cerr << "walkthrough: the geolocation dialog did not open\n";
        return false;
    }
    if (!pages.click(QStringLiteral("visualGeoreferencerButton")) ||
        !georeferencerShown(pages, "georeferencerWebView", pageTimeoutMs))
        return false;
    QObject* view = pages.object(QStringLiteral("georeferencerWebView"));
    const auto title = [view] { return view->property("title").toString(); };
    QObject* georeferencer = pages.contextObject("georeferencer");
    if (!pages.waitFor([&] { return title().startsWith(QLatin1String("init:")) &&
                                    georeferencer->property("enableSave").toBool(); }, pageTimeoutMs)) {
        std::cerr << "walkthrough: the georeferencer page got no data: " << title().toStdString() << '\n';
        return false;
    }
    std::cout << "georeferencer: " << title().toStdString() << std::endl;
    // The first autosave (a save the page is not forced to) keeps the work
    // in the autosave database, where SAVE AND CLOSE then stores it.
    if (!pages.waitFor([&] { return title() == QLatin1String("saved:false"); }, pageTimeoutMs)) {
        std::cerr << "walkthrough: no autosave of the georeferencer page\n";
        return false;
    }
    if (!pages.click(QStringLiteral("georeferencerSaveButton")) ||
        !georeferencerShown(pages, "InputPage", PageDriver::stepTimeoutMs))
        return false;
    // The saved work is offered again in the input's geolocation dialog.
    return pages.click(QStringLiteral("inputRow0")) && pages.click(QStringLiteral("geolocationEditButton")) &&
           pages.waitFor([&] { return dialog->property("opened").toBool(); }, PageDriver::stepTimeoutMs) &&
           georeferencerShown(pages, "restoreGeoreferenceButton", PageDriver::stepTimeoutMs) &&
           pages.click(QStringLiteral("restoreGeoreferenceButton")) && pages.click(QStringLiteral("geolocationCloseButton")) &&
           pages.waitFor([&] { return !dialog->property("visible").toBool(); }, PageDriver::stepTimeoutMs);
}
