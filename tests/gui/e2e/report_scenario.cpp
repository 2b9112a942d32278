// report-held-input: a new task with two inputs, a GeoTIFF and a raster of
// the tests' slow driver whose gate is closed once both are listed, as a
// file on a share that stopped answering would be. Help → Submit a report
// then opens and the window keeps answering: on the INPUT tab the held input
// shows the busy sign and no text, the GeoTIFF its description, and CLOSE
// closes the form at once. A watchdog lets the gate go should the window
// stop answering, so that the run fails instead of hanging.

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QUrl>

#include "e2e/input_files.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "e2e/workflow_steps.h"
#include "guitestkit/slow_read_gate.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "support/reports/report_service.h"
#include "testkit/fixtures.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

// Far longer than the window's thread is ever held between two events: a
// read of the held input on it would hold it until the gate opens.
constexpr int reportAnswerBoundMs = 90000;

// Both inputs listed on the Input page of a new task, their previews made.
bool listed(PageDriver& pages, const QList<QUrl>& inputs)
{
    if (!e2e::shown(pages, QStringLiteral("createTilesButton")) || !pages.click(QStringLiteral("createTilesButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")) || !pages.drop(QStringLiteral("inputDropArea"), inputs))
        return false;
    auto* sources = qobject_cast<SourceService*>(pages.windowObject("sources"));
    QObject* loading = pages.windowObject("loading");
    const auto previewsMade = [&] {
        for (int row = 0; row < sources->rowCount(); ++row)
            if (sources->getSource(row)->previewLoading()) return false;
        return true;
    };
    return check(pages.waitFor([&] { return sources && sources->rowCount() == inputs.size() &&
                                            !loading->property("isLoading").toBool() && previewsMade(); },
                               e2e::stepTimeoutMs),
                 QStringLiteral("both inputs are listed"));
}

// The report window shown on the screen: the form has taken the task by then.
bool formShown(PageDriver& pages)
{
    return e2e::waitShown(pages, QStringLiteral("reportWindow")) &&
           check(pages.waitFor([&] {
               auto* window = qobject_cast<QQuickWindow*>(pages.find(QStringLiteral("reportWindow")));
               return window && window->isExposed();
           }, e2e::stepTimeoutMs), QStringLiteral("the report window is on the screen"));
}

int rowNamed(const QAbstractItemModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name) return row;
    return -1;
}

// The INPUT tab with each input chosen: the held one shows the busy sign
// and no text, the GeoTIFF its own description.
bool inputTabAnswers(PageDriver& pages, ReportService* report)
{
    const int held = rowNamed(report, QStringLiteral("held.slowread"));
    const int tiff = rowNamed(report, QStringLiteral("world.tif"));
    if (!check(held >= 0 && tiff >= 0, QStringLiteral("the form lists both inputs")) ||
        !pages.click(QStringLiteral("reportTabInput")))
        return false;
    QObject* text = pages.find(QStringLiteral("reportFileInfo"));
    QObject* busy = pages.find(QStringLiteral("reportFileInfoIndicator"));
    if (!check(text && busy, QStringLiteral("the INPUT tab has its text and its busy sign"))) return false;
    const auto shownText = [text] { return text->property("text").toString(); };
    const auto busyShown = [busy] { return busy->property("visible").toBool(); };
    report->setProperty("selected", held);
    bool ok = check(pages.waitFor([&] { return busyShown() && shownText().isEmpty(); }, e2e::stepTimeoutMs),
                    QStringLiteral("the held input shows the busy sign and no text"));
    report->setProperty("selected", tiff);
    ok = check(pages.waitFor([&] { return !busyShown() && shownText().startsWith(QStringLiteral("Driver: GTiff/GeoTIFF\n")) &&
                                          shownText().contains(QStringLiteral("world.tif")); },
                             e2e::stepTimeoutMs),
               QStringLiteral("the GeoTIFF's description is shown")) && ok;
    ok = e2e::screenshotPage(pages, QStringLiteral("reportWindow")) && ok;
    report->setProperty("selected", held);
    return check(pages.waitFor([&] { return busyShown() && shownText().isEmpty(); }, e2e::stepTimeoutMs),
                 QStringLiteral("the held input still shows the busy sign")) && ok;
}

bool reportAnswersWithHeldInput(PageDriver& pages)
{
    guitest::loadSlowReadDriver();
    const QDir folder(e2e::artifactsFolder(QStringLiteral("report")));
    const QString tiff = folder.filePath(QStringLiteral("world.tif"));
    const QString held = folder.filePath(QStringLiteral("held.slowread"));
    const QString gate = folder.filePath(QStringLiteral("gate"));
    {
        const DriverFileScope driver;  // the scenario's own files
        fixtures::writeRaster(tiff.toStdString(), 64, 64, 3);
    }
    e2e::writeHeldRaster(held, gate);
    MessageAnswers messages(pages, false);
    if (!listed(pages, {QUrl::fromLocalFile(tiff), QUrl::fromLocalFile(held)})) return false;
    auto* report = qobject_cast<ReportService*>(pages.contextObject("report"));
    e2e::closeGate(gate);
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({}, reportAnswerBoundMs, [gate] { e2e::openGate(gate); });
        ok = e2e::trigger(pages, QStringLiteral("submitReportAction")) && formShown(pages) &&
             inputTabAnswers(pages, report);
        // The form does not wait for the held description to close.
        ok = ok && pages.click(QStringLiteral("reportCloseButton")) &&
             check(e2e::waitShown(pages, QStringLiteral("reportWindow"), false), QStringLiteral("CLOSE closes the form"));
        ok = check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok;
    }
    e2e::openGate(gate);
    return ok;
}

const CommandRegistration reportHeldInputScenario({QStringLiteral("report-held-input"), QString(),
    [](PageDriver& pages, const QStringList&) { return reportAnswersWithHeldInput(pages) ? 0 : 1; }});

}  // namespace
