/*
 * Fills the holes of a merged tile set with map rows that share one background image. For each
 * zoom in the metadata's range it reads the extreme columns and rows, looks up the addresses in
 * that rectangle and adds a row where none exists. The background image is stored at the first
 * hole if the base lacks it, so a set without holes gains nothing. Errors and cancels both return
 * -1, but a cancel sets no error; rows already written are not undone here.
 */
#include "render/merge/tile_merge_gaps.h"

#include <vector>

#include "job/tiling_job.h"
#include "render/encode/tile_encoder.h"
#include "render/pixels/tile_compositing.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tile_store.h"

namespace {

// Addresses looked at between two cancel checks: each costs a lookup, a gap
// also a write, a few microseconds together.
constexpr int kAddressesPerCancelCheck = 1024;

// Prepared once and rebound for each zoom or address, which spares parsing the SQL again for every
// lookup.
struct GapQueries {
    SqliteStatement columns;
    SqliteStatement rows;
    SqliteStatement lookup;
};

int prepareGapQueries(TileStore& base, GapQueries& queries, ErrorInfo* error)
{
    sqlite3* connection = base.connection();
    if (queries.columns.prepare(connection, "SELECT MIN(tile_column), MAX(tile_column) FROM map WHERE zoom_level = ?;") !=
            SQLITE_OK ||
        queries.rows.prepare(connection, "SELECT MIN(tile_row), MAX(tile_row) FROM map WHERE zoom_level = ?;") !=
            SQLITE_OK ||
        queries.lookup.prepare(connection,
                               "SELECT tile_id FROM map WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?;") !=
            SQLITE_OK) {
        setError(error, 12, 5, std::string(sqlite3_errmsg(connection)));
        return -1;
    }
    return 0;
}

// The smallest and largest value of one column at the zoom; false when the
// zoom has no tiles (or the query fails, with `failed` set).
bool readRange(SqliteStatement& query, int zoom, int* first, int* last, bool* failed)
{
    query.bind(1, zoom);
    const int step = query.step();
    // MIN and MAX without GROUP BY return one row even when nothing matches, with NULL in it. A
    // zoom without tiles therefore shows as a null column, and a missing row means the query
    // failed.
    const bool found = step == SQLITE_ROW && !query.isNull(0);
    if (found) {
        *first = query.columnInt(0);
        *last = query.columnInt(1);
    }
    *failed = step != SQLITE_ROW;
    // The statement must be reset before it can be bound for the next zoom.
    query.reset();
    return found;
}

bool hasMapRow(SqliteStatement& lookup, int zoom, int column, int row)
{
    lookup.bind(1, zoom);
    lookup.bind(2, column);
    lookup.bind(3, row);
    const bool found = lookup.step() == SQLITE_ROW;
    lookup.reset();
    return found;
}

// Stores the background image as a render does: the job's background
// colour, fully transparent, encoded in the job's format.
int storeBackgroundImage(const TilingJob& job, TileStore& base, TileSize tileSize, ErrorInfo* error)
{
    TileEncoder encoder(job, tileSize.width, tileSize.height);
    TileBuffer tile(tileSize.width, tileSize.height);
    fillBackground(job, tile);
    std::vector<uint8_t> bytes;
    if (encoder.encode(tile, &bytes, error) != 0) return -1;
    // The record borrows the encoded bytes, so the vector has to live until both writes below are
    // done.
    const TileRecord background{kBackgroundTileId, 0, 0, 0, bytes, 1};
    if (base.writeImage(background, 0, error) != 0) return -1;
    return base.setTransparency(background, error);
}

// prepare() must succeed before fillZoom() is called. One object serves all zooms, so the
// background is checked and stored at most once per run.
class GapFiller {
public:
    GapFiller(TilingJob& job, TileStore& base, TileSize tileSize, ErrorInfo* error)
        : job_(job), base_(base), tileSize_(tileSize), error_(error)
    {
    }

    int prepare() { return prepareGapQueries(base_, queries_, error_); }

    int fillZoom(int zoom)
    {
        int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
        bool failed = false;
        // A zoom without tiles has no rectangle to fill and counts as success. Codes 6 and 7 tell
        // a failed column query from a failed row query.
        if (!readRange(queries_.columns, zoom, &firstColumn, &lastColumn, &failed)) return failed ? fail(6) : 0;
        if (!readRange(queries_.rows, zoom, &firstRow, &lastRow, &failed)) return failed ? fail(7) : 0;
        // The box between a zoom's extreme tiles may hold millions of
        // addresses: a stop request is heard within a few milliseconds.
        int sinceCheck = 0;
        // Columns 3 to 5 and rows 7 to 8 give six lookups. The bounds are read beforehand, and
        // added rows lie inside them, so filling never widens the rectangle.
        for (int column = firstColumn; column <= lastColumn; ++column) {
            for (int row = firstRow; row <= lastRow; ++row) {
                // The counter runs on across columns, so narrow rectangles with few rows per
                // column are still checked every 1024 addresses.
                if (++sinceCheck == kAddressesPerCancelCheck) {
                    sinceCheck = 0;
                    if (job_.isCancelled()) return -1;
                }
                if (!hasMapRow(queries_.lookup, zoom, column, row) && fillGap(zoom, column, row) != 0) return -1;
            }
        }
        return 0;
    }

private:
    int fail(int code)
    {
        setError(error_, 12, code, base_.path());
        return -1;
    }

    int fillGap(int zoom, int column, int row)
    {
        // Deferred to the first hole. The flag is set only after the image is known to be present
        // or has been stored, so map rows don't point at a missing image.
        if (!backgroundReady_) {
            if (base_.imageExists(kBackgroundTileId) != 1 && storeBackgroundImage(job_, base_, tileSize_, error_) != 0)
                return -1;
            backgroundReady_ = true;
        }
        // Carries no image bytes: the row merely points the address at the shared background id.
        const TileRecord gap{kBackgroundTileId, zoom, column, row, {}, 2};
        return base_.writeMapRow(gap, 0, 0, error_);
    }

    TilingJob& job_;
    TileStore& base_;
    TileSize tileSize_;
    ErrorInfo* error_;
    GapQueries queries_;
    bool backgroundReady_ = false;
};

}  // namespace

int fillMergeGaps(TilingJob& job, TileStore& base, const TilesetMetadata& record, TileSize tileSize, int stage,
                  ErrorInfo* error)
{
    // One step per zoom plus a final one: zooms 3 to 5 give a total of 4, reported as 0, 1, 2, 3
    // and 4. A zoom's step is reported before it is filled, so the total appears only once the
    // last zoom is done.
    const double total = (record.maxZoom - record.minZoom + 1) + 1;
    job.reportProgress(stage, 0, total);
    GapFiller filler(job, base, tileSize, error);
    if (filler.prepare() != 0) return -1;
    int done = 0;
    for (int zoom = record.minZoom; zoom <= record.maxZoom; ++zoom) {
        if (job.isCancelled()) return -1;
        job.reportProgress(stage, ++done, total);
        if (filler.fillZoom(zoom) != 0) return -1;
    }
    job.reportProgress(stage, total, total);
    return 0;
}
