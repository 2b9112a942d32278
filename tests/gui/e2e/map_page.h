#pragma once
// The map page (mapcomponent.html) of a web view in the running program,
// asked through scripts run in it: what it shows, where its controls are.

#include <QString>

class PageDriver;
class QObject;

namespace e2e {

// How long a loaded machine may take to start the web engine and load the
// page.
constexpr int mapPageLoadMs = 60000;

// Runs the script in the web view's page and returns what it leaves as the
// page's title ("" when it leaves nothing within the time).
QString evaluateIn(PageDriver& pages, QObject* view, const QString& script);

// Polls the script in the view until it answers "true" (each evaluation
// runs the event loop itself). The page's script names velmoraMap before it
// connects its channel, so the page is asked once it is ready: a loaded
// machine may take long to load it.
bool becomesTrue(PageDriver& pages, QObject* view, const QString& script);

}  // namespace e2e
