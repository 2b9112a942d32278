// special-files ENGINE: FIFOs where the program expects tile sets. A FIFO
// added to the merge list beside two MBTiles made by the console tiler
// (ENGINE) is refused with a message naming it, and the two are merged; with
// a FIFO in the merged file's place, "View result" says the output can't be
// shown, naming it; a FIFO added on the upload page is refused with a
// message naming it and is not taken. Then a tile set whose journal is a
// FIFO is refused, naming the journal, at the merge list, at "View result"
// (the journal of a finished merge's output) and on the upload page; a task
// file naming a FIFO as its input, a GeoTIFF whose ".aux.xml" is a FIFO and
// a VRT whose source is a FIFO (also through an inner VRT named ".xml" or a
// "vrt://" name) are refused naming the FIFO, and the loading ends by
// itself; a cutline whose source is a FIFO, chosen in the bands dialog,
// shows as loading and CANCEL is taken. All the while the window must keep
// answering: a watchdog
// thread sees it if the window's thread waits in the open of a FIFO, frees
// it and fails the run.

#include <sys/stat.h>

#include <iostream>
#include <optional>

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QUrl>

#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "e2e/workflow_steps.h"
#include "testkit/fixtures.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

constexpr int specialMergeTimeoutMs = 120000;
// The window's thread answers between two events; a loaded machine may
// hold it for seconds, never for this long.
constexpr int windowAnswerBoundMs = 90000;

bool makeFifo(const QString& path)
{
    QFile::remove(path);
    return e2e::check(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0,
                      QStringLiteral("the FIFO ") + path + QStringLiteral(" is made"));
}

// A message naming `path` was shown since `before` messages.
bool messageNames(PageDriver& pages, const MessageAnswers& messages, int before, const QString& path,
                  const QString& where)
{
    const bool named = pages.waitFor([&] {
        const QStringList& seen = messages.seen();
        for (int i = before; i < seen.size(); ++i)
            if (seen.at(i).contains(path)) return true;
        return false;
    }, e2e::stepTimeoutMs);
    return e2e::check(named, where + QStringLiteral(": a message names ") + path);
}

// Two tile sets merged, the FIFO refused on the way.
bool mergeRefusesFifo(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages, const QString& engine,
                      const QString& folder, const QString& fifo, const QString& merged)
{
    const QString a = e2e::makeTileset(engine, folder, QStringLiteral("a"), 90,
                                       {QStringLiteral("1"), QStringLiteral("39"), QStringLiteral("39"), QStringLiteral("1")},
                                       QStringLiteral("0 2"));
    const QString b = e2e::makeTileset(engine, folder, QStringLiteral("b"), 200,
                                       {QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("10")},
                                       QStringLiteral("1 3"));
    if (a.isEmpty() || b.isEmpty()) return false;
    QFile::remove(merged);
    const int before = messages.seen().size();
    if (!e2e::queueMerge(pages, chooser, merged, {fifo, a, b}, false)) return false;
    const bool named = messageNames(pages, messages, before, fifo, QStringLiteral("merge page"));
    return e2e::statusReached(pages, 0, QStringLiteral("Finished"), specialMergeTimeoutMs) && named;
}

// A FIFO in the finished output's place: "View result" refuses it.
bool viewResultRefusesFifo(PageDriver& pages, const QString& merged)
{
    return makeFifo(merged) &&
           e2e::resultRefused(pages, 0, QStringLiteral("CompletePagePackage"), QStringLiteral("Unreadable"), merged);
}

// A FIFO named f.mbtiles through ADD TILESET of the upload page; the
// message names `refused` (the file itself unless told).
bool uploadRefusesFifo(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages, const QString& fifo,
                       QString refused = QString())
{
    if (refused.isEmpty()) refused = fifo;
    if (!pages.click(QStringLiteral("addNewTaskButton")) || !e2e::shown(pages, QStringLiteral("CreateTilesPage")) ||
        !pages.click(QStringLiteral("uploadTilesButton")) || !e2e::shown(pages, QStringLiteral("UploadInputPage")))
        return false;
    const int before = messages.seen().size();
    chooser.answers = {fifo};
    if (!pages.click(QStringLiteral("uploadAddButton"))) return false;
    QObject* sources = pages.windowObject("sources");
    return messageNames(pages, messages, before, refused, QStringLiteral("upload page")) &&
           e2e::check(sources && !sources->property("outputFile").value<QObject*>(),
                      QStringLiteral("the upload page takes no tile set"));
}

// The loading of the active task ends by itself. When it does not (it waits
// in the open of a FIFO), the FIFOs are freed until it does, so that the run
// goes on to fail instead of hanging when the program closes.
bool loadingEnds(PageDriver& pages, const QStringList& fifos, const QString& where)
{
    const auto ended = [&] { return !pages.windowObject("loading")->property("isLoading").toBool(); };
    const bool byItself = pages.waitFor(ended, e2e::stepTimeoutMs);
    if (!byItself) {
        pages.waitFor([&] {
            e2e::freeFifoReaders(fifos);
            return ended();
        }, e2e::stepTimeoutMs);
    }
    return e2e::check(byItself, where + QStringLiteral(": the loading ends by itself"));
}

// A new task from the task list, whatever page is shown.
bool newTask(PageDriver& pages)
{
    QMetaObject::invokeMethod(pages.window(), "showTasks");
    return e2e::shown(pages, QStringLiteral("TasksPage")) && pages.click(QStringLiteral("addNewTaskButton")) &&
           e2e::shown(pages, QStringLiteral("CreateTilesPage"));
}

// A task file naming a FIFO as its input, opened from the menu in a new task:
// refused, naming the FIFO, and the loading ends.
bool taskFileRefusesFifoInput(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages,
                              const QString& task, const QString& fifoInput)
{
    {
        const DriverFileScope driver;  // the scenario's own file
        QFile file(task);
        if (!e2e::check(file.open(QIODevice::WriteOnly) && file.write(("\"" + fifoInput + "\"\n").toUtf8()) > 0,
                        QStringLiteral("the task file is written")))
            return false;
    }
    if (!newTask(pages)) return false;
    const int before = messages.seen().size();
    chooser.answers = {task};
    if (!e2e::trigger(pages, QStringLiteral("openTaskAction"))) return false;
    const QString where = QStringLiteral("a task file naming a FIFO input");
    const bool ended = loadingEnds(pages, {fifoInput}, where);
    return messageNames(pages, messages, before, fifoInput, where) && ended;
}

// `dropped` dropped on the Input page of a new task: refused, naming
// `fifo`; the loading ends and adds no input.
bool inputDropRefuses(PageDriver& pages, MessageAnswers& messages, const QString& dropped, const QString& fifo,
                      const QString& where)
{
    if (!newTask(pages) || !pages.click(QStringLiteral("createTilesButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")))
        return false;
    const int before = messages.seen().size();
    if (!pages.drop(QStringLiteral("inputDropArea"), {QUrl::fromLocalFile(dropped)})) return false;
    const bool ended = loadingEnds(pages, {fifo}, where);
    auto* sources = qobject_cast<QAbstractItemModel*>(pages.windowObject("sources"));
    return messageNames(pages, messages, before, fifo, where) && ended &&
           e2e::check(sources && sources->rowCount() == 0, where + QStringLiteral(": no input is added"));
}

// A GeoTIFF whose ".aux.xml" is a FIFO.
bool inputRefusesFifoBeside(PageDriver& pages, MessageAnswers& messages, const QString& raster)
{
    const QString aux = raster + QStringLiteral(".aux.xml");
    return makeFifo(aux) &&
           inputDropRefuses(pages, messages, raster, aux, QStringLiteral("a GeoTIFF with a FIFO .aux.xml"));
}

// A VRT whose source, in another folder, is a FIFO: GDAL opens the VRT
// without its source, and the preview's first read would wait for good.
bool inputRefusesVrtOfFifo(PageDriver& pages, MessageAnswers& messages, const QString& vrt, const QString& source)
{
    return makeFifo(source) &&
           inputDropRefuses(pages, messages, vrt, source, QStringLiteral("a VRT whose source is a FIFO"));
}

// A cutline whose read waits (an OGR VRT whose source is a FIFO, which no
// name shows) chosen in the bands dialog of an input: the dialog shows it
// loading while the window answers, and takes CANCEL at once.
bool cutlineDialogAnswers(PageDriver& pages, ListedChooser& chooser, const QString& raster, const QString& cutline,
                          const QString& fifo)
{
    const QString where = QStringLiteral("a cutline whose source is a FIFO");
    if (!newTask(pages) || !pages.click(QStringLiteral("createTilesButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")) ||
        !pages.drop(QStringLiteral("inputDropArea"), {QUrl::fromLocalFile(raster)}) || !loadingEnds(pages, {}, where) ||
        !pages.click(QStringLiteral("inputRow0")) || !pages.click(QStringLiteral("transparencyEditButton")) ||
        !e2e::shown(pages, QStringLiteral("cutlineButton")))
        return false;
    chooser.answers = {cutline};
    bool ok = pages.click(QStringLiteral("cutlineButton"));
    ok = ok && e2e::check(e2e::waitShown(pages, QStringLiteral("cutlineLoadingRow")), where + QStringLiteral(": shown loading"));
    ok = ok && pages.click(QStringLiteral("cutlineCancelButton")) &&
         e2e::check(e2e::waitShown(pages, QStringLiteral("cutlineLoadingRow"), false),
                    where + QStringLiteral(": CANCEL is taken"));
    QMetaObject::invokeMethod(pages.find(QStringLiteral("bandsDialog")), "close");
    // The read still waits; freed, it ends and its result is dropped.
    e2e::freeFifoReaders({fifo});
    return ok;
}

// A VRT over an inner VRT named ".xml", one over a "vrt://" name, and a
// warped VRT, each reading a FIFO: a VRT is known by its content, the file a
// "vrt://" name reads is looked at like any source, and a warped VRT, whose
// open opens its source, is looked into before anything opens it.
bool inputRefusesNestedVrtsOfFifos(PageDriver& pages, MessageAnswers& messages, const QDir& folder,
                                   const QString& sources)
{
    const auto vrt = [](const QString& path, const QString& source) {
        const DriverFileScope driver;  // the scenario's own files
        return QString::fromStdString(fixtures::writeVrt(path.toStdString(), source.toStdString(), 64, 64));
    };
    const QString innerSource = sources + QStringLiteral("/inner-source.tif");
    const QString inner = vrt(sources + QStringLiteral("/inner.xml"), innerSource);
    const QString overInner = vrt(folder.filePath(QStringLiteral("over-inner.vrt")), inner);
    const QString named = sources + QStringLiteral("/named.tif");
    const QString overNamed =
        vrt(folder.filePath(QStringLiteral("over-named.vrt")), QStringLiteral("vrt://") + named + QStringLiteral("?bands=1"));
    const QString warpedSource = sources + QStringLiteral("/warped-source.tif");
    const QString warped = [&] {
        const DriverFileScope driver;
        return QString::fromStdString(fixtures::writeWarpedVrt(folder.filePath(QStringLiteral("warped.vrt")).toStdString(),
                                                               "sources/warped-source.tif"));
    }();
    const bool ok = makeFifo(innerSource) && makeFifo(named) && makeFifo(warpedSource) &&
                    inputDropRefuses(pages, messages, overInner, innerSource,
                                     QStringLiteral("a VRT over an inner VRT named .xml over a FIFO")) &&
                    inputDropRefuses(pages, messages, overNamed, named,
                                     QStringLiteral("a VRT over a vrt:// name of a FIFO")) &&
                    inputDropRefuses(pages, messages, warped, warpedSource,
                                     QStringLiteral("a warped VRT over a FIFO"));
    for (const QString& path : {innerSource, inner, overInner, named, overNamed, warpedSource, warped})
        QFile::remove(path);
    return ok;
}

// The doors through which inputs are opened, each with a FIFO behind it,
// watched on their own.
bool inputDoorsRefuseFifos(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages, const QDir& folder)
{
    const QString fifoInput = folder.filePath(QStringLiteral("input-fifo.tif"));
    const QString task = folder.filePath(QStringLiteral("names-fifo.vlp"));
    std::optional<DriverFileScope> driver(std::in_place);  // the scenario's own files, up to the FIFOs
    const QString raster = QString::fromStdString(
        fixtures::writeRaster(folder.filePath(QStringLiteral("beside.tif")).toStdString(), 64, 64, 3));
    const QString aux = raster + QStringLiteral(".aux.xml");
    const QString sources = folder.filePath(QStringLiteral("sources"));
    const QString source = sources + QStringLiteral("/source.tif");
    const QString vrt = QString::fromStdString(fixtures::writeVrt(
        folder.filePath(QStringLiteral("reads-fifo.vrt")).toStdString(), source.toStdString(), 64, 64));
    const QString cutRaster = QString::fromStdString(
        fixtures::writeRaster(folder.filePath(QStringLiteral("cut-input.tif")).toStdString(), 64, 64, 3));
    const QString cutSource = folder.filePath(QStringLiteral("cut-source.geojson"));
    const QString cutline = folder.filePath(QStringLiteral("cut.vrt"));
    QFile cutlineFile(cutline);
    if (!e2e::check(cutlineFile.open(QIODevice::WriteOnly) &&
                        cutlineFile.write(("<OGRVRTDataSource><OGRVRTLayer name=\"cut\"><SrcDataSource>" + cutSource +
                                           "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n")
                                              .toUtf8()) > 0,
                    QStringLiteral("the cutline VRT is written")))
        return false;
    cutlineFile.close();
    driver.reset();
    if (!makeFifo(fifoInput) || !makeFifo(cutSource) ||
        !e2e::check(QDir().mkpath(sources), sources + QStringLiteral(" is made")))
        return false;
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({fifoInput, aux, source, cutSource, sources + QStringLiteral("/inner-source.tif"),
                                      sources + QStringLiteral("/named.tif"), sources + QStringLiteral("/warped-source.tif")},
                                     windowAnswerBoundMs);
        ok = taskFileRefusesFifoInput(pages, chooser, messages, task, fifoInput);
        ok = inputRefusesFifoBeside(pages, messages, raster) && ok;
        ok = inputRefusesVrtOfFifo(pages, messages, vrt, source) && ok;
        ok = inputRefusesNestedVrtsOfFifos(pages, messages, folder, sources) && ok;
        ok = cutlineDialogAnswers(pages, chooser, cutRaster, cutline, cutSource) && ok;
        ok = e2e::check(!watchdog.frozen(), QStringLiteral("the window kept answering at the input doors")) && ok;
    }
    for (const QString& path : {fifoInput, task, raster, aux, vrt, source, cutRaster, cutSource, cutline})
        QFile::remove(path);
    QDir().rmdir(sources);
    return ok;
}

// From the upload page, where the steps above end, back to the start page.
bool backToStart(PageDriver& pages)
{
    return pages.click(QStringLiteral("uploadInputBackButton")) && e2e::shown(pages, QStringLiteral("mergeTilesButton"));
}

// A tile set whose journal (SQLite opens "<file>-journal" to look for a hot
// journal) is a FIFO, added to the merge list beside a good one: refused
// with a message naming the journal, and the good one merged into `merged`.
bool mergeRefusesJournal(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages, const QString& engine,
                         const QString& folder, const QString& journaled, const QString& merged)
{
    const QString good = e2e::makeTileset(engine, folder, QStringLiteral("c"), 150,
                                          {QStringLiteral("5"), QStringLiteral("35"), QStringLiteral("35"), QStringLiteral("5")},
                                          QStringLiteral("0 2"));
    if (good.isEmpty()) return false;
    QFile::remove(merged);
    const int before = messages.seen().size();
    if (!backToStart(pages) || !e2e::queueMerge(pages, chooser, merged, {journaled, good}, false)) return false;
    const QString journal = journaled + QStringLiteral("-journal");
    const bool named = messageNames(pages, messages, before, journal, QStringLiteral("merge page, journal"));
    return e2e::statusReached(pages, 0, QStringLiteral("Finished"), specialMergeTimeoutMs) && named;
}

// A FIFO made the journal of the finished merge's output: "View result"
// says the output can't be shown, naming the journal.
bool viewResultRefusesJournal(PageDriver& pages, const QString& merged)
{
    const QString journal = merged + QStringLiteral("-journal");
    return makeFifo(journal) && e2e::resultRefused(pages, 0, QStringLiteral("CompletePagePackage"),
                                                   QStringLiteral("Unreadable"), journal);
}

// The tile set with the FIFO journal through ADD TILESET of the upload page.
bool uploadRefusesJournal(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages,
                          const QString& journaled)
{
    return uploadRefusesFifo(pages, chooser, messages, journaled, journaled + QStringLiteral("-journal"));
}

// The three places a tile set is opened, each with a FIFO as its journal,
// watched by a watchdog of their own.
bool tileSetJournals(PageDriver& pages, ListedChooser& chooser, MessageAnswers& messages, const QString& engine,
                     const QDir& folder)
{
    const QString journaled = e2e::makeTileset(engine, folder.path(), QStringLiteral("j"), 60,
                                               {QStringLiteral("0"), QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("0")},
                                               QStringLiteral("0 2"));
    const QString merged = folder.filePath(QStringLiteral("journal-merged.mbtiles"));
    const QStringList journals{journaled + QStringLiteral("-journal"), merged + QStringLiteral("-journal")};
    if (journaled.isEmpty() || !makeFifo(journals.first())) return false;
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog(journals, windowAnswerBoundMs);
        ok = mergeRefusesJournal(pages, chooser, messages, engine, folder.path(), journaled, merged);
        ok = viewResultRefusesJournal(pages, merged) && ok;
        ok = uploadRefusesJournal(pages, chooser, messages, journaled) && ok;
        ok = e2e::check(!watchdog.frozen(), QStringLiteral("the window kept answering at the journals")) && ok;
    }
    for (const QString& file : journals + QStringList{journaled, merged}) QFile::remove(file);
    return ok;
}

bool specialFiles(PageDriver& pages, const QString& engine)
{
    const QDir folder(e2e::artifactsFolder(QStringLiteral("special")));
    const QString fifo = folder.filePath(QStringLiteral("f.mbtiles"));
    const QString merged = folder.filePath(QStringLiteral("merged.mbtiles"));
    if (!makeFifo(fifo)) return false;
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({fifo, merged}, windowAnswerBoundMs);
        // Each step is tried even after one failed, so that every freeze shows.
        ok = mergeRefusesFifo(pages, chooser, messages, engine, folder.path(), fifo, merged);
        ok = viewResultRefusesFifo(pages, merged) && ok;
        ok = uploadRefusesFifo(pages, chooser, messages, fifo) && ok;
        ok = e2e::check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok;
    }
    ok = tileSetJournals(pages, chooser, messages, engine, folder) && ok;
    ok = inputDoorsRefuseFifos(pages, chooser, messages, folder) && ok;
    QFile::remove(fifo);
    QFile::remove(merged);
    return ok;
}

const CommandRegistration specialFilesScenario({QStringLiteral("special-files"), QStringLiteral("ENGINE"),
    [](PageDriver& pages, const QStringList& arguments) {
        if (arguments.size() != 1) return 2;
        return specialFiles(pages, arguments.first()) ? 0 : 1;
    }});

}  // namespace
