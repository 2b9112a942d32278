/*
 * Saves pictures of shown pages for a scenario and decides where its files go. A screenshot waits
 * for the named page or window, lets it draw, grabs the whole window, and is written to the
 * artifacts folder only if the picture is not blank.
 */
#include "e2e/screenshots.h"

#include <iostream>
#include <set>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include "e2e/steps.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace e2e {

namespace {

constexpr int pageTimeoutMs = stepTimeoutMs;
constexpr int drawMs = 300;

bool fail(const QString& what)
{
    std::cerr << "e2e: " << what.toStdString() << '\n';
    return false;
}

}  // namespace

QString artifactsFolder(const QString& sub)
{
    QString root = qEnvironmentVariable("VELMORA_GUI_ARTIFACTS");
    if (root.isEmpty()) root = QDir::temp().filePath(QStringLiteral("velmora-gui-e2e"));
    const QString folder = sub.isEmpty() ? root : QDir(root).filePath(sub);
    QDir().mkpath(folder);
    return folder;
}

bool notBlank(const QImage& image)
{
    // Sampling every fourth pixel both ways is enough for a drawn page, and the third distinct
    // colour ends the search. One or two colours, or an empty image, count as blank.
    std::set<QRgb> colours;
    const int step = 4;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            if (colours.insert(image.pixel(x, y)).second && colours.size() > 2) return true;
    return false;
}

bool screenshotPage(PageDriver& pages, const QString& page)
{
    QQuickWindow* window = nullptr;
    const bool shown = pages.waitFor([&] {
        QObject* found = pages.find(page);
        // A window is grabbed itself, an item through the window it stands in. While the target is
        // hidden the pointer stays null, which keeps the wait going.
        if (auto* own = qobject_cast<QQuickWindow*>(found)) window = own->isVisible() ? own : nullptr;
        else if (auto* item = qobject_cast<QQuickItem*>(found)) window = item->isVisible() ? item->window() : nullptr;
        return window != nullptr;
    }, pageTimeoutMs);
    if (!shown) return fail(page + QStringLiteral(" is not shown"));
    pages.settle(drawMs);
    const QImage image = window->grabWindow();
    if (!notBlank(image)) return fail(page + QStringLiteral(": the window is blank"));
    const QString file = QDir(artifactsFolder()).filePath(page + QStringLiteral(".png"));
    // Held until the function returns, so the save below runs inside the scope.
    const DriverFileScope driver;
    if (!image.save(file)) return fail(QStringLiteral("cannot save ") + file);
    std::cout << "screenshot: " << file.toStdString() << std::endl;
    return true;
}

}  // namespace e2e
