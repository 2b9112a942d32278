#pragma once
// Steps the merge and task-list scenarios share: tile sets made by the
// console tiler, the merge pages from the start page to the queued task, and
// waits on the pages and on the task list.

#include <set>
#include <tuple>

#include <QString>
#include <QStringList>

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
bool shown(PageDriver& pages, const QString& objectName, int timeoutMs = 30000);

// From the start page along the merge pages: MERGE TILES, each input in its
// own round of the add dialog, NEXT, the output dialog answered with
// `output`, NEXT; true once the task list shows the queued task. With
// `screenshots`, each merge page leaves its picture.
bool queueMerge(PageDriver& pages, ListedChooser& chooser, const QString& output, const QStringList& inputs,
                bool screenshots);

// True once the task list's row shows that status text.
bool statusReached(PageDriver& pages, int row, const QString& status, int timeoutMs);

// Chooses the row in the task list and lets its actions be laid out.
bool chooseTask(PageDriver& pages, int row);

// Chooses the row in the task list, opens its report and returns the text
// the report window shows (empty when it does not open), then closes it.
QString reportOf(PageDriver& pages, int row);

}  // namespace e2e
