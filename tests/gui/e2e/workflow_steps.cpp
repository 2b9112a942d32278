/*
 * Drives the application's pages as a user would and reports each outcome as a bool or a text.
 * Test tile sets come from external programs and are read back through SQLite. The page steps
 * chain clicks with waits, stop at the first failure, and build on shown(), textOf() and
 * chooseTask(). File dialogs are answered through the chooser, whose answers must be set before
 * the click that opens the dialog. Colour checks count matching pixels in pictures of the window.
 */
#include "e2e/workflow_steps.h"

#include <iostream>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include "e2e/raster_colour.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace e2e {

namespace {

constexpr int workflowStepTimeoutMs = 60000;
constexpr int layoutMs = 300;
constexpr int mapDrawMs = 2000;
constexpr int drawTimeoutMs = 180000;  // a loaded machine draws the first tiles late

// True only for a normal exit with code 0 within two minutes. A program that cannot be started
// also ends here as a failure, since waitForFinished() then returns false. The program's own
// output goes straight to the test's.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    std::cerr << "e2e: " << program.toStdString() << " failed\n";
    return false;
}

// One round of the add dialog, until the loader has ended.
bool addTileset(PageDriver& pages, ListedChooser& chooser, const QString& path)
{
    QObject* loading = pages.windowObject("loading");
    // Connected before the click so that a quick load is not missed. Two changes are one full
    // round, loading on and off again; testing isLoading alone would succeed at once, before the
    // load had begun.
    SignalCounter loads(loading, SIGNAL(isLoadingChanged(bool, bool)));
    chooser.answers = {path};
    if (!pages.click(QStringLiteral("addTilesetButton"))) return false;
    return pages.waitFor([&] { return loads.count() >= 2 && !loading->property("isLoading").toBool(); },
                         workflowStepTimeoutMs);
}

// An object that is not there reads as an empty text, so callers can poll for one that is created
// later.
QString textOf(PageDriver& pages, const QString& objectName)
{
    QObject* object = pages.find(objectName);
    return object ? object->property("text").toString() : QString();
}

}  // namespace

bool chooseTask(PageDriver& pages, int row)
{
    if (!pages.click(QStringLiteral("taskRow%1").arg(row))) return false;
    pages.settle(layoutMs);  // the task's actions appear and are laid out
    return true;
}

QString makeTileset(const QString& engine, const QString& folder, const QString& name, int value,
                    const QStringList& ullr, const QString& zooms)
{
    const QDir dir(folder);
    const QString tif = dir.filePath(name + QStringLiteral(".tif"));
    const QString mbtiles = dir.filePath(name + QStringLiteral(".mbtiles"));
    // Leftovers of an earlier run go first, so a file found afterwards was made by this call.
    QFile::remove(tif);
    QFile::remove(mbtiles);
    // The four corners in `ullr` must directly follow -a_ullr, and the output path comes last.
    const QStringList create = QStringList{QStringLiteral("-q"), QStringLiteral("-outsize"), QStringLiteral("64"),
                                           QStringLiteral("64"), QStringLiteral("-bands"), QStringLiteral("3"),
                                           QStringLiteral("-burn"), QString::number(value),
                                           QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"),
                                           QStringLiteral("-a_ullr")}
                               + ullr + QStringList{tif};
    if (!run(QStringLiteral("gdal_create"), create)) return QString();
    QStringList render{QStringLiteral("-zoom")};
    // The zooms become separate arguments: "0 3" gives -zoom 0 3. Exactly one space must part
    // them, as a second one would add an empty argument.
    render << zooms.split(QLatin1Char(' ')) << QStringLiteral("-o") << mbtiles << tif;
    if (!run(engine, render)) return QString();
    return mbtiles;
}

// A file that cannot be opened or queried gives an empty set, the same as one without tiles. Rows
// are returned as stored, which in MBTiles means counted from the south.
std::set<std::tuple<int, int, int>> tileKeys(const QString& mbtiles)
{
    const DriverFileScope driver;  // the scenario's own files
    std::set<std::tuple<int, int, int>> keys;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(mbtiles.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT zoom_level, tile_column, tile_row FROM tiles", -1, &statement,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                keys.emplace(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                             sqlite3_column_int(statement, 2));
        }
        // Finalized before the close, because a connection with a live statement is not closed.
        // Both calls accept null, and the close is needed even after a failed open, which can
        // still leave a handle.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return keys;
}

bool shown(PageDriver& pages, const QString& objectName, int timeoutMs)
{
    const bool visible = pages.waitFor([&] {
        // Looked up anew on each try, since the item may be created only during the wait.
        // isVisible() is also false while a parent is hidden.
        auto* item = qobject_cast<QQuickItem*>(pages.find(objectName));
        return item && item->isVisible();
    }, timeoutMs);
    if (!visible) std::cerr << "e2e: " << objectName.toStdString() << " is not shown\n";
    return visible;
}

namespace {

// The map, as the window shows it, comes to show `colour` over at least a
// quarter of its area: it is fitted to a source of that colour. Its picture
// is left as "<map>.png".
bool mapFittedTo(PageDriver& pages, const QString& map, const QColor& colour)
{
    QQuickItem* item = pages.item(map);
    if (!item) {
        std::cerr << "e2e: no map " << map.toStdString() << '\n';
        return false;
    }
    int found = 0;
    const auto fills = [&](const QImage& picture) {
        const QRect area = item->mapRectToScene(item->boundingRect()).toAlignedRect();
        found = pixelsOfColour(picture.copy(area), colour);
        // A map of 400 x 300 needs 30000 matching pixels. `found` keeps the count of the last
        // picture tested, for the line printed below.
        return found >= area.width() * area.height() / 4;
    };
    // The result is kept rather than returned at once, so that the picture and the pixel count are
    // left for a failed fit too.
    const bool fitted = pages.waitForPicture(pages.window(), fills, workflowStepTimeoutMs);
    const QString file = QDir(artifactsFolder()).filePath(map + QStringLiteral(".png"));
    {
        const DriverFileScope driver;
        pages.window()->grabWindow().copy(item->mapRectToScene(item->boundingRect()).toAlignedRect()).save(file);
    }
    std::cout << "map: " << file.toStdString() << ": " << found << " pixel(s) of " << colour.name().toStdString()
              << std::endl;
    if (!fitted) std::cerr << "e2e: " << map.toStdString() << " is not fitted to its tile set\n";
    return fitted;
}

}  // namespace

bool queueMerge(PageDriver& pages, ListedChooser& chooser, const QString& output, const QStringList& inputs,
                bool screenshots, const QColor& fittedColour)
{
    if (!shown(pages, QStringLiteral("mergeTilesButton")) || !pages.click(QStringLiteral("mergeTilesButton")) ||
        !shown(pages, QStringLiteral("MergeInputPage")))
        return false;
    // One input at a time: each round replaces the chooser's answer and waits for the load to end
    // before the next click.
    for (const QString& input : inputs)
        if (!addTileset(pages, chooser, input)) return false;
    if (fittedColour.isValid() && !mapFittedTo(pages, QStringLiteral("mergeInputMap"), fittedColour)) return false;
    if (screenshots) {
        pages.settle(mapDrawMs);  // the chosen tile set's map loads its tiles
        if (!screenshotPage(pages, QStringLiteral("MergeInputPage"))) return false;
    }
    if (!pages.click(QStringLiteral("mergeInputNextButton")) || !shown(pages, QStringLiteral("MergeSettingsPage")))
        return false;
    if (screenshots && !screenshotPage(pages, QStringLiteral("MergeSettingsPage"))) return false;
    // Set only now, because the rounds above left the last input's path as the answer.
    chooser.answers = {output};
    return pages.click(QStringLiteral("mergeSettingsNextButton")) && shown(pages, QStringLiteral("TasksPage"));
}

// The text must match exactly. Any other status, a failed task's included, does not end the wait
// early; the row's text is read again for the message.
bool statusReached(PageDriver& pages, int row, const QString& status, int timeoutMs)
{
    const QString name = QStringLiteral("taskStatus%1").arg(row);
    if (pages.waitFor([&] { return textOf(pages, name) == status; }, timeoutMs)) return true;
    std::cerr << "e2e: task row " << row << " shows \"" << textOf(pages, name).toStdString() << "\", not \""
              << status.toStdString() << "\"\n";
    return false;
}

bool screenshotWithColour(PageDriver& pages, const QString& page, const QColor& colour, int pixels)
{
    if (!shown(pages, page)) return false;
    // The outcome of this wait is ignored on purpose: the count in the saved picture decides, and
    // a screenshot is left even when the colour never came.
    pages.waitForPicture(pages.window(), [&](const QImage& shown) { return pixelsOfColour(shown, colour) >= pixels; },
                         drawTimeoutMs);
    if (!screenshotPage(pages, page)) return false;
    const DriverFileScope driver;
    const QImage saved(QDir(artifactsFolder()).filePath(page + QStringLiteral(".png")));
    const int found = pixelsOfColour(saved, colour);
    std::cout << "colour: " << page.toStdString() << ": " << found << " pixel(s) of " << colour.name().toStdString()
              << std::endl;
    if (found >= pixels) return true;
    std::cerr << "e2e: " << page.toStdString() << " does not show " << colour.name().toStdString() << '\n';
    return false;
}

// The row is chosen first because the button belongs to the chosen task's actions.
bool viewResult(PageDriver& pages, int row, const QString& page)
{
    const QString button = QStringLiteral("viewResultButton");
    return chooseTask(pages, row) && shown(pages, button) && pages.click(button) && shown(pages, page);
}

bool resultRefused(PageDriver& pages, int row, const QString& page, const QString& line, const QString& output)
{
    // The line's object is named after its page: page "X" with line "Missing" gives "XMissing",
    // which also names the screenshot.
    const QString label = page + line;
    if (!viewResult(pages, row, page) || !shown(pages, label)) return false;
    const QString text = textOf(pages, label);
    std::cout << "refused: " << label.toStdString() << ": " << text.toStdString() << std::endl;
    QObject* shownPage = pages.find(page);
    QObject* preview = pages.find(page + QStringLiteral("Preview"));
    // The three checks below all run, so one pass reports every mismatch. After a mismatch the
    // function returns before BACK is clicked and the completion page stays open.
    bool refused = true;
    if (!text.contains(output)) refused = check(false, label + QStringLiteral(" does not name ") + output);
    // A missing preview object counts as a failure, so a renamed one cannot pass for a map that
    // was not built. Both its item and its source must be empty.
    if (!preview || preview->property("item").value<QObject*>() || !preview->property("source").toUrl().isEmpty())
        refused = check(false, page + QStringLiteral(" builds a map for ") + output);
    if (!shownPage || shownPage->property("folderPreview").value<QObject*>())
        refused = check(false, page + QStringLiteral(" asks the tile server for a preview of ") + output);
    return refused && screenshotPage(pages, label) && pages.click(page + QStringLiteral("BackButton")) &&
           shown(pages, QStringLiteral("TasksPage"));
}

QString reportOf(PageDriver& pages, int row)
{
    const QString button = QStringLiteral("taskReportButton");
    if (!chooseTask(pages, row) || !shown(pages, button) || !pages.click(button)) return QString();
    QObject* dialog = pages.find(QStringLiteral("taskReportDialog"));
    if (!dialog || !pages.waitFor([&] { return dialog->property("opened").toBool(); }, workflowStepTimeoutMs)) return QString();
    const QString text = textOf(pages, QStringLiteral("taskReportText"));
    QMetaObject::invokeMethod(dialog, "close");
    // Waits until the dialog is gone, so that it does not cover the next step's click. The text is
    // already read, so a slow close does not change the result.
    pages.waitFor([&] { return !dialog->property("visible").toBool(); }, workflowStepTimeoutMs);
    return text;
}

}  // namespace e2e
