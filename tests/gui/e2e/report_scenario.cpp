// report-held-input: a new task with two inputs, a GeoTIFF and a raster of
// the tests' slow driver whose gate is closed once both are listed, as a
// file on a share that stopped answering would be. Help → Submit a report
// then opens and the window keeps answering: on the INPUT tab the held input
// shows the busy sign and no text, the GeoTIFF its description, and CLOSE
// closes the form at once. A watchdog lets the gate go should the window
// stop answering, so that the run fails instead of hanging.
//
// report-inputs: a new task with one GeoTIFF. Help → Submit a report opens,
// the GeoTIFF's description comes while the REPORT tab shows, and the INPUT
// tab then shows it on the screen from its first line without a touch; the
// description is wider and taller than its view, as a file's coordinate
// system and corners make it (the view kept its size as the tab came up and
// stayed blank until scrolled). The form closed, a second GeoTIFF added and
// the form opened again, the INPUT tab lists both, the first still chosen,
// and a click on the second's row shows its description.

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "e2e/input_files.h"
#include "e2e/screen_picture.h"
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

// The inputs dropped on the Input page, listed with the task's others
// (`listed` in all), their previews made.
bool dropped(PageDriver& pages, const QList<QUrl>& inputs, int listed)
{
    if (!pages.drop(QStringLiteral("inputDropArea"), inputs)) return false;
    auto* sources = qobject_cast<SourceService*>(pages.windowObject("sources"));
    QObject* loading = pages.windowObject("loading");
    const auto previewsMade = [&] {
        for (int row = 0; row < sources->rowCount(); ++row)
            if (sources->getSource(row)->previewLoading()) return false;
        return true;
    };
    return check(pages.waitFor([&] { return sources && sources->rowCount() == listed &&
                                            !loading->property("isLoading").toBool() && previewsMade(); },
                               e2e::stepTimeoutMs),
                 QStringLiteral("%1 inputs are listed").arg(listed));
}

// The inputs listed on the Input page of a new task, their previews made.
bool listed(PageDriver& pages, const QList<QUrl>& inputs)
{
    return e2e::shown(pages, QStringLiteral("createTilesButton")) && pages.click(QStringLiteral("createTilesButton")) &&
           e2e::shown(pages, QStringLiteral("InputPage")) && dropped(pages, inputs, inputs.size());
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

// The screen shows text (dark pixels on the light page) where the item stands.
bool textOnScreen(PageDriver& pages, const QString& objectName, const QString& what)
{
    const auto* item = qobject_cast<QQuickItem*>(pages.find(objectName));
    constexpr int pictureGapMs = 250;
    const bool drawn = item && pages.waitFor([&] {
        pages.settle(pictureGapMs);
        const QImage screen = e2e::screenPicture(
            QRect(item->mapToGlobal(QPointF(0, 0)).toPoint(), item->size().toSize()));
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (qGray(screen.pixel(x, y)) < 100) return true;
        return false;
    }, e2e::stepTimeoutMs);
    return check(drawn, what);
}

// Where the text item draws the characters from..to of its text, on the
// screen: the box of one line, from the first one's left to the last one's.
QRect charactersOnScreen(QQuickItem* text, int from, int to)
{
    QRectF first;
    QRectF last;
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, from));
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, last), Q_ARG(int, to));
    return QRectF(text->mapToGlobal(first.topLeft()), text->mapToGlobal(QPointF(last.left(), first.bottom())))
        .toAlignedRect();
}

// The first line of the description ("Driver: GTiff/GeoTIFF") is drawn
// where it belongs, within the area: dark pixels between its first and its
// last character on the screen, with no click or scroll. A view scrolled
// past it, or one that shows nothing, fails.
bool firstLineOnScreen(PageDriver& pages, const QString& file)
{
    auto* text = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("reportFileInfo")));
    const auto* view = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("reportFileInfoView")));
    constexpr int pictureGapMs = 250;
    constexpr int lineInk = 20;  // far fewer than 21 characters' strokes
    int ink = 0;
    QRect line;
    const bool drawn = text && view && pages.waitFor([&] {
        pages.settle(pictureGapMs);
        line = charactersOnScreen(text, 0, int(text->property("text").toString().indexOf(QLatin1Char('\n'))));
        const QRect area(view->mapToGlobal(QPointF(0, 0)).toPoint(), view->size().toSize());
        if (line.isEmpty() || !area.contains(line)) return false;
        const QImage screen = e2e::screenPicture(line);
        ink = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) ink += qGray(screen.pixel(x, y)) < 100;
        return ink >= lineInk;
    }, e2e::stepTimeoutMs);
    return check(drawn, QStringLiteral("the screen shows the first line of the description of %1 (%2 dark pixels "
                                       "in its place, %3,%4 %5x%6)")
                            .arg(file).arg(ink).arg(line.x()).arg(line.y()).arg(line.width()).arg(line.height()));
}

bool overflowsTheView(PageDriver& pages)
{
    const QObject* view = pages.find(QStringLiteral("reportFileInfoView"));
    return view && view->property("contentWidth").toReal() > view->property("width").toReal() &&
           view->property("contentHeight").toReal() > view->property("height").toReal();
}

// The INPUT tab shows the description of the file: its text and its
// drawing on the screen from its first line.
bool descriptionShown(PageDriver& pages, const QString& file)
{
    QObject* text = pages.find(QStringLiteral("reportFileInfo"));
    const bool given = text && pages.waitFor([&] {
        const QString shown = text->property("text").toString();
        return shown.startsWith(QStringLiteral("Driver: GTiff/GeoTIFF\n")) && shown.contains(QLatin1Char('/') + file + ' ');
    }, e2e::stepTimeoutMs);
    return check(given, QStringLiteral("the INPUT tab holds the description of ") + file) &&
           firstLineOnScreen(pages, file);
}

bool reportShowsEveryInput(PageDriver& pages)
{
    const QDir folder(e2e::artifactsFolder(QStringLiteral("report-inputs")));
    const QString first = folder.filePath(QStringLiteral("first.tif"));
    const QString second = folder.filePath(QStringLiteral("second.tif"));
    {
        const DriverFileScope driver;  // the scenario's own files
        fixtures::writeRaster(first.toStdString(), 64, 64, 3);
        fixtures::writeRaster(second.toStdString(), 64, 64, 3);
    }
    MessageAnswers messages(pages, false);
    if (!listed(pages, {QUrl::fromLocalFile(first)})) return false;
    auto* report = qobject_cast<ReportService*>(pages.contextObject("report"));
    // The description comes while the REPORT tab shows.
    bool ok = e2e::trigger(pages, QStringLiteral("submitReportAction")) && formShown(pages) &&
              check(pages.waitFor([&] { return !report->describing() && !report->fileInfo().isEmpty(); },
                                  e2e::stepTimeoutMs),
                    QStringLiteral("the input's description came")) &&
              pages.click(QStringLiteral("reportTabInput")) && descriptionShown(pages, QStringLiteral("first.tif")) &&
              check(overflowsTheView(pages), QStringLiteral("the description is wider and taller than its view"));
    ok = ok && pages.click(QStringLiteral("reportCloseButton")) &&
         e2e::waitShown(pages, QStringLiteral("reportWindow"), false) &&
         dropped(pages, {QUrl::fromLocalFile(second)}, 2) && e2e::trigger(pages, QStringLiteral("submitReportAction")) &&
         formShown(pages) && pages.click(QStringLiteral("reportTabInput")) &&
         descriptionShown(pages, QStringLiteral("first.tif"));
    const auto rowOf = [&](const QString& file) -> QQuickItem* {
        const auto* list = pages.item(QStringLiteral("reportFileList"));
        const auto* rows = list ? qvariant_cast<QQuickItem*>(list->property("contentItem")) : nullptr;
        for (QQuickItem* row : rows ? rows->childItems() : QList<QQuickItem*>())
            if (row->isVisible() && row->property("text").toString() == file) return row;
        return nullptr;
    };
    ok = ok && check(rowOf(QStringLiteral("first.tif")) && rowOf(QStringLiteral("second.tif")),
                     QStringLiteral("the INPUT tab lists both inputs")) &&
         textOnScreen(pages, QStringLiteral("reportFileList"), QStringLiteral("the screen shows the list")) &&
         pages.click(rowOf(QStringLiteral("second.tif"))) && descriptionShown(pages, QStringLiteral("second.tif"));
    ok = e2e::screenshotPage(pages, QStringLiteral("reportWindow")) && ok;
    return pages.click(QStringLiteral("reportCloseButton")) && ok;
}

const CommandRegistration reportInputsScenario({QStringLiteral("report-inputs"), QString(),
    [](PageDriver& pages, const QStringList&) { return reportShowsEveryInput(pages) ? 0 : 1; }});

const CommandRegistration reportHeldInputScenario({QStringLiteral("report-held-input"), QString(),
    [](PageDriver& pages, const QStringList&) { return reportAnswersWithHeldInput(pages) ? 0 : 1; }});

}  // namespace
