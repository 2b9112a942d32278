/*
 * Runs scripts in a web view and reads their answers back through the page's title, which
 * evaluateIn() waits for and becomesTrue() polls.
 */
#include "e2e/map_page.h"

#include <iostream>

#include <QObject>
#include <QVariant>

#include "e2e/steps.h"
#include "walkthrough/page_driver.h"

namespace e2e {

QString evaluateIn(PageDriver& pages, QObject* view, const QString& script)
{
    static int runs = 0;
    if (!view) return {};
    // A new number for each run keeps an older title from passing as this answer: "e2e:2:true"
    // gives "true" for run 2 only.
    const QString marker = QStringLiteral("e2e:%1:").arg(++runs);
    QMetaObject::invokeMethod(view, "runJavaScript",
                              Q_ARG(QString, QStringLiteral("document.title = '%1' + (%2);").arg(marker, script)));
    QString title;
    pages.waitFor([&] {
        title = view->property("title").toString();
        return title.startsWith(marker);
    }, stepTimeoutMs);
    return title.startsWith(marker) ? title.mid(marker.size()) : QString();
}

bool becomesTrue(PageDriver& pages, QObject* view, const QString& script)
{
    if (!view || !pages.waitFor([&] { return view->property("ready").toBool(); }, mapPageLoadMs)) {
        std::cerr << "e2e: the map page did not load\n";
        return false;
    }
    // The pauses alone add up to 60 seconds; waiting for titles comes on top.
    for (int attempt = 0; attempt < 120; ++attempt) {
        if (evaluateIn(pages, view, script) == QStringLiteral("true")) return true;
        pages.settle(500);
    }
    return false;
}

}  // namespace e2e
