#pragma once
// Steps the merge, create-tiles and task-list scenarios share: tile sets made
// by the console tiler, the merge pages from the start page to the queued
// task, waits on the pages and on the task list, and the finished task's
// result on its completion page.

#include <set>
#include <tuple>

#include <QColor>
#include <QString>
#include <QStringList>

#include "e2e/steps.h"

class ListedChooser;
class PageDriver;

namespace e2e {

// An MBTiles file `folder/NAME.mbtiles` of one colour made by the console
// tiler `engine` from a GeoTIFF over the corners `ullr` (west north east
// south, EPSG:4326) for the zoom levels "MIN MAX"; its path, or empty with a
// line on stderr.
QString makeTileset(const QString& engine, const QString& folder, const QString& name, int value,
                    const QStringList& ullr, const QString& zooms);

// The (zoom, column, row) of every tile of an MBTiles file.
std::set<std::tuple<int, int, int>> tileKeys(const QString& mbtiles);

// True once the page (a WizardPage.Pages enumerator) or control is shown.
bool shown(PageDriver& pages, const QString& objectName, int timeoutMs = stepTimeoutMs);

// From the start page along the merge pages: MERGE TILES, each input in its
// own round of the add dialog, NEXT, the output dialog answered with
// `output`, NEXT; true once the task list shows the queued task. With
// `screenshots`, each merge page leaves its picture. With `fittedColour`,
// the map of the input added last (the chosen one) must be fitted to it:
// that colour (its tiles') fills at least a quarter of the map.
bool queueMerge(PageDriver& pages, ListedChooser& chooser, const QString& output, const QStringList& inputs,
                bool screenshots, const QColor& fittedColour = QColor());

// True once the task list's row shows that status text.
bool statusReached(PageDriver& pages, int row, const QString& status, int timeoutMs);

// Chooses the row in the task list and lets its actions be laid out.
bool chooseTask(PageDriver& pages, int row);

// The page's screenshot once the main window shows at least `pixels`
// pixels of `colour` (its map has drawn the tiles); the saved picture must
// show them too. False, with a line on stderr, otherwise.
bool screenshotWithColour(PageDriver& pages, const QString& page, const QColor& colour, int pixels = 2000);

// Chooses the finished task in that row of the task list and opens its
// result with "View result"; true once the completion page `page` shows.
bool viewResult(PageDriver& pages, int row, const QString& page);

// "View result" of the finished task in that row, whose output `output` was
// moved away or spoilt since: the completion page `page` shows its line
// `line` ("Missing", "Unreadable") naming the output, and builds no map (so
// no tile is asked for) and asks for no folder preview. The picture is left
// as "<page><line>.png"; BACK returns to the task list.
bool resultRefused(PageDriver& pages, int row, const QString& page, const QString& line, const QString& output);

// Chooses the row in the task list, opens its report and returns the text
// the report window shows (empty when it does not open), then closes it.
QString reportOf(PageDriver& pages, int row);

}  // namespace e2e
