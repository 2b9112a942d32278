// The help menu's links:
//   help-links  "Read documentation" and "Contact support" open the guides and
//               the support request form in the browser, tagged with their
//               campaign items.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

#include "e2e/steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

// Takes the addresses handed to the browser while it lives.
class BrowserStandIn : public QObject {
    Q_OBJECT

public:
    // Qt calls the slot by its name, so "open" must stay a slot that takes one QUrl. Only https
    // addresses come here; other schemes keep their usual handler.
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Asks the running program's own "links" object for the address, so the expectation follows its
// tagging. If the call fails the address stays empty, and opens() then fails.
QString expectedLink(PageDriver& pages, const char* link, const char* content)
{
    QString address;
    QMetaObject::invokeMethod(pages.contextObject("links"), "vlDoc", Q_RETURN_ARG(QString, address),
                              Q_ARG(QString, QLatin1String(link)), Q_ARG(QString, QStringLiteral("menu | top")),
                              Q_ARG(QString, QLatin1String(content)));
    return address;
}

bool opens(PageDriver& pages, BrowserStandIn& browser, const char* action, const QString& expected, const char* path)
{
    // Counted before the trigger: the second action starts with one address already in the list,
    // and only a second one ends its wait.
    const qsizetype before = browser.opened.size();
    if (!e2e::trigger(pages, QLatin1String(action))) return false;
    if (!check(pages.waitFor([&] { return browser.opened.size() > before; }, e2e::stepTimeoutMs),
               QLatin1String(action) + QStringLiteral(" opens a page")))
        return false;
    const QUrl url = browser.opened.last();
    // The expected address comes from the program itself, so equality alone would accept a wrong
    // one. The path and the medium are therefore also held against fixed text, where "menu | top"
    // is encoded as menu%20%7C%20top.
    return check(url.toString(QUrl::FullyEncoded) == expected && url.path().endsWith(QLatin1String(path)) &&
                     url.query(QUrl::FullyEncoded).contains(QStringLiteral("utm_medium=menu%20%7C%20top")),
                 QLatin1String(action) + QStringLiteral(" opened ") + url.toString());
}

int helpLinksScenario(PageDriver& pages)
{
    BrowserStandIn browser;
    // A failure of the first action skips the second.
    return opens(pages, browser, "documentationAction", expectedLink(pages, "main-guides", "read documentation"),
                 "/guides/map-tilling-hosting/data-processing/") &&
                   opens(pages, browser, "contactSupportAction",
                         expectedLink(pages, "new-support-request", "contact support"), "/hc/en-us/requests/new")
               ? 0
               : 1;
}

const CommandRegistration helpLinksRegistration({QStringLiteral("help-links"), QString(),
                                                 [](PageDriver& pages, const QStringList&) { return helpLinksScenario(pages); }});

}  // namespace

#include "help_links_scenario.moc"
