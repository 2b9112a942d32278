// Inputs whose files stop answering while the Input page shows them (rasters
// of the tests' slow driver, their gates closed):
// - remove-held-inputs: eight inputs, each clicked once so that the page's
//   map shows it and reads its tiles, which wait; SELECT ALL + REMOVE empties
//   the list while the window answers every call posted to it, and once the
//   files answer their reads free the previews they held.
// - quit-overview-held: BUILD OVERVIEWS on an input whose file then stops
//   answering, then the menu's quit: the program waits for the build, within
//   its bound on quitting, and ends without tearing its services down under
//   it.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

#include "app/framework/waiting_work.h"
#include "app/registry/service_manager.h"
#include "e2e/input_files.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "guitestkit/slow_read_gate.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

constexpr int kHeldInputs = 8;
// Each input removed once held the window for the guard's whole bound, the
// eight of them twice as long as this.
constexpr int removeAnswerBoundMs = 4 * SourceGuard::retireBoundMs;

SourceService* heldInputList(PageDriver& pages) { return qobject_cast<SourceService*>(pages.windowObject("sources")); }

// CREATE TILES, the files dropped on the Input page; true once each is
// listed with its preview.
bool heldInputsListed(PageDriver& pages, const QStringList& files)
{
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    if (!e2e::waitShown(pages, QStringLiteral("createTilesButton")) || !pages.click(QStringLiteral("createTilesButton")) ||
        !e2e::waitShown(pages, QStringLiteral("InputPage")) || !pages.drop(QStringLiteral("inputDropArea"), urls))
        return false;
    SourceService* sources = heldInputList(pages);
    QObject* loading = pages.windowObject("loading");
    // What the loading says is printed and answered.
    const MessageAnswers answers(pages, false);
    return check(pages.waitFor([&] {
        if (!sources || sources->rowCount() != files.size() || loading->property("isLoading").toBool()) return false;
        for (int row = 0; row < sources->rowCount(); ++row)
            if (!sources->getSource(row) || !sources->getSource(row)->viewerSource()) return false;
        return true;
    }, PageDriver::loadTimeoutMs), QStringLiteral("the inputs are listed with their previews"));
}

// Waits for `test` while deleting what was handed to deleteLater at this
// level: a removal that ran inside the click's own event processing posts its
// deletions at the scenario's level, which a nested wait never reaches, where
// the program's own loop deletes them as soon as it is back.
bool waitForDeleted(PageDriver& pages, const std::function<bool()>& test, int timeoutMs)
{
    constexpr int sliceMs = 100;
    for (int waited = 0;; waited += sliceMs) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (test()) return true;
        if (waited >= timeoutMs) return false;
        pages.waitFor(test, sliceMs);
    }
}

// A click on the row, brought into the list's view first.
bool clickInputRow(PageDriver& pages, int row)
{
    QQuickItem* list = pages.item(QStringLiteral("inputFileList"));
    if (!list) return false;
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 2 /* ListView.Contain */));
    pages.settle(100);
    return pages.click(QStringLiteral("inputRow%1").arg(row));
}

bool removeHeldInputs(PageDriver& pages)
{
    guitest::loadSlowReadDriver();
    const QDir folder(e2e::artifactsFolder(QStringLiteral("remove-held")));
    QStringList files;
    QHash<QString, QString> gateOf;
    for (int i = 0; i < kHeldInputs; ++i) {
        const QString file = folder.filePath(QStringLiteral("held%1.slowread").arg(i));
        const QString gate = folder.filePath(QStringLiteral("gate%1").arg(i));
        e2e::openGate(gate);
        {
            const DriverFileScope driver;  // the scenario's own files
            QFile::remove(gate + QStringLiteral(".reached"));
        }
        e2e::writeHeldRaster(file, gate);
        files << file;
        gateOf.insert(QFileInfo(file).fileName(), gate);
    }
    const auto openGates = [gates = gateOf.values()] {
        for (const QString& gate : gates) e2e::openGate(gate);
    };
    if (!heldInputsListed(pages, files)) return false;
    SourceService* sources = heldInputList(pages);
    std::vector<QPointer<Source>> rows;
    std::vector<QPointer<ViewerSource>> previews;
    for (int row = 0; row < sources->rowCount(); ++row) {
        rows.emplace_back(sources->getSource(row));
        previews.emplace_back(sources->getSource(row)->viewerSource());
    }
    for (const QString& gate : gateOf) e2e::closeGate(gate);

    bool ok = true;
    // Each input shown once: the page's map asks for its tiles, whose read
    // waits in the file.
    for (int row = 0; ok && row < kHeldInputs; ++row) {
        const QString gate = gateOf.value(rows[row]->fileInfo().fileName());
        ok = clickInputRow(pages, row) &&
             check(pages.waitFor([&] { return e2e::gateReached(gate); }, PageDriver::loadTimeoutMs),
                   QStringLiteral("the map reads the tiles of row %1").arg(row));
    }
    if (ok) {
        e2e::WindowWatchdog watchdog({}, removeAnswerBoundMs, openGates);
        ok = pages.click(QStringLiteral("inputSelectAllButton")) &&
             check(pages.waitFor([&] { return sources->property("numSelected").toInt() == kHeldInputs; },
                                 e2e::stepTimeoutMs), QStringLiteral("SELECT ALL selects every input")) &&
             pages.click(QStringLiteral("inputRemoveButton")) &&
             check(waitForDeleted(pages, [&] {
                 return std::all_of(rows.begin(), rows.end(), [](const QPointer<Source>& row) { return row.isNull(); });
             }, e2e::stepTimeoutMs), QStringLiteral("REMOVE removes every input"));
        ok = check(sources->rowCount() == 0, QStringLiteral("the list is empty")) && ok;
        // A few more calls after the removal.
        pages.settle(1000);
        std::cout << "longest wait of the window during REMOVE: " << watchdog.longestAnswerMs() << " ms" << std::endl;
        ok = check(!watchdog.frozen(), QStringLiteral("the window answered while the inputs went")) && ok;
        ok = check(std::none_of(previews.begin(), previews.end(),
                                [](const QPointer<ViewerSource>& preview) { return preview.isNull(); }),
                   QStringLiteral("the previews stay while their reads wait")) && ok;
    }
    openGates();
    ok = check(waitForDeleted(pages, [&] {
        return std::all_of(previews.begin(), previews.end(),
                           [](const QPointer<ViewerSource>& preview) { return preview.isNull(); });
    }, e2e::stepTimeoutMs), QStringLiteral("the reads free their previews once the files answer")) && ok;
    ok = check(waitingWorkEnded(e2e::stepTimeoutMs), QStringLiteral("the reads end")) && ok;
    if (ok) std::cout << "REMOVE of inputs whose reads wait leaves the window answering" << std::endl;
    return ok;
}

// More than 30 megapixels in a driver of no known compression: the preview
// asks for overviews first.
constexpr int kOverviewWidth = 8000;
constexpr int kOverviewHeight = 4000;

bool quitOverviewHeld(PageDriver& pages)
{
    guitest::loadSlowReadDriver();
    // In the run's own temporary folder: the gate stays closed to the end.
    const QDir folder(QDir::temp().filePath(QStringLiteral("quit-overview-held")));
    const QString file = folder.filePath(QStringLiteral("large.slowread"));
    const QString gate = folder.filePath(QStringLiteral("gate"));
    {
        const DriverFileScope driver;  // the scenario's own files
        folder.mkpath(QStringLiteral("."));
    }
    e2e::writeHeldRaster(file, gate, kOverviewWidth, kOverviewHeight);
    if (!heldInputsListed(pages, {file})) return false;
    ViewerSource* preview = heldInputList(pages)->getSource(0)->viewerSource();
    if (!check(preview->needsOverview(), QStringLiteral("the input needs overviews")) || !clickInputRow(pages, 0) ||
        !check(pages.waitFor([&] {
            auto* build = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("mapBuildOverviewsButton")));
            return build && build->isVisible() && build->isEnabled();
        }, e2e::stepTimeoutMs), QStringLiteral("BUILD OVERVIEWS is offered")))
        return false;
    e2e::closeGate(gate);
    if (!pages.click(QStringLiteral("mapBuildOverviewsButton")) ||
        !check(pages.waitFor([&] { return e2e::gateReached(gate); }, e2e::stepTimeoutMs),
               QStringLiteral("the build reads the file")))
        return false;

    // The teardown frees the services: none may go while the build still
    // reads the file (its gate is still closed).
    auto* server = ServiceManager::instance()->get<TileServer>();
    QObject::connect(server, &QObject::destroyed, [gate] {
        const DriverFileScope driver;  // the scenario's own file
        if (!QFile::exists(gate)) return;
        std::cerr << "FAIL: the services were torn down while the overview build still read its file" << std::endl;
        std::_Exit(1);
    });
    MessageAnswers answers(pages, false);
    if (!e2e::trigger(pages, QStringLiteral("quitAction"))) return false;
    const bool quitting = pages.waitFor([&] { return pages.window()->property("quitting").toBool(); },
                                        e2e::stepTimeoutMs);
    if (quitting) std::cout << "quitting while the overview build waits" << std::endl;
    return check(quitting, QStringLiteral("the quit sequence runs"));
}

const CommandRegistration removeHeldInputsScenario({QStringLiteral("remove-held-inputs"), QString(),
    [](PageDriver& pages, const QStringList&) { return removeHeldInputs(pages) ? 0 : 1; }});
const CommandRegistration quitOverviewHeldScenario({QStringLiteral("quit-overview-held"), QString(),
    [](PageDriver& pages, const QStringList&) { return quitOverviewHeld(pages) ? 0 : 1; }});

}  // namespace
