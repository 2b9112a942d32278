// preparation-fifo: a GeoJSON dropped on the Input page of a new task goes
// along the vector pages to the Vector Output Settings page, where its
// layer shows once the job's preparation came. The file is then replaced by
// a FIFO and NEXT pressed twice: each time the preparation refuses it with a
// message naming it, the page stays, and all the while the window keeps
// answering (a watchdog thread frees a reader that waits in the FIFO's open
// and fails the run).

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>

#include "e2e/input_files.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "e2e/workflow_steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

// Far longer than the window's thread is ever held between two events.
constexpr int preparationAnswerBoundMs = 90000;

// The GeoJSON listed on the Input page of a new task and taken to the Vector
// Output Settings page, whose NEXT waits for the job's preparation.
bool toVectorSettings(PageDriver& pages, const QString& geojson)
{
    if (!e2e::listedOnNewTask(pages, geojson) || !pages.click(QStringLiteral("inputNextButton")) ||
        !e2e::shown(pages, QStringLiteral("OutputVectorTilesPage")) ||
        !pages.click(QStringLiteral("outputVectorTilesNextButton")) || !e2e::shown(pages, QStringLiteral("VectorOutputSettingsPage")))
        return false;
    auto* next = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("vectorSettingsNextButton")));
    return e2e::check(pages.waitFor([&] { return next && next->isEnabled(); }, e2e::stepTimeoutMs),
                      QStringLiteral("NEXT is offered once the job was prepared")) &&
           e2e::screenshotPage(pages, QStringLiteral("VectorOutputSettingsPage"));
}

// NEXT with the input's file now a FIFO: a message names it and the page stays.
bool nextRefusesFifo(PageDriver& pages, const MessageAnswers& messages, const QString& fifo, int round)
{
    const int before = messages.seen().size();
    const QString where = QStringLiteral("NEXT %1").arg(round);
    auto* next = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("vectorSettingsNextButton")));
    if (!e2e::check(pages.waitFor([&] { return next && next->isEnabled(); }, e2e::stepTimeoutMs),
                    where + QStringLiteral(": NEXT is offered")) ||
        !pages.click(next))
        return false;
    const bool named = pages.waitFor([&] {
        for (int i = before; i < messages.seen().size(); ++i)
            if (messages.seen().at(i).contains(fifo + QStringLiteral(": Not a regular file."))) return true;
        return false;
    }, e2e::stepTimeoutMs);
    auto* page = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("VectorOutputSettingsPage")));
    return e2e::check(named, where + QStringLiteral(": a message names ") + fifo) &&
           e2e::check(page && page->isVisible(), where + QStringLiteral(": the page stays"));
}

bool preparationRefusesFifo(PageDriver& pages)
{
    const QDir folder(e2e::artifactsFolder(QStringLiteral("preparation")));
    const QString geojson = folder.filePath(QStringLiteral("springs.geojson"));
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!e2e::check(e2e::writePoints(geojson), QStringLiteral("the GeoJSON is written")) || !toVectorSettings(pages, geojson))
        return false;
    QFile::remove(geojson);
    if (!e2e::check(::mkfifo(QFile::encodeName(geojson).constData(), 0600) == 0, QStringLiteral("the FIFO is made")))
        return false;
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({geojson}, preparationAnswerBoundMs);
        ok = nextRefusesFifo(pages, messages, geojson, 1);
        ok = nextRefusesFifo(pages, messages, geojson, 2) && ok;
        ok = e2e::check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok;
    }
    QFile::remove(geojson);
    return ok;
}

const CommandRegistration preparationFifoScenario({QStringLiteral("preparation-fifo"), QString(),
    [](PageDriver& pages, const QStringList&) { return preparationRefusesFifo(pages) ? 0 : 1; }});

}  // namespace
