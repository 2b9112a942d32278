/*
 * Reads one tile for the scheme through its request's wait and hands the outcome to a callback.
 * The source is held only for the read itself; inflating happens after it is released.
 */
#include "preview/server/scheme_tile_read.h"

#include "preview/server/gdal_tile_address.h"
#include "preview/server/tile_wait.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/viewer_source.h"

namespace {

SchemeTileRead readNow(const std::shared_ptr<SourceGuard>& guard, int z, int x, int y, int requestNumber)
{
    SourceUse use(guard);
    // An empty result keeps the default outcome, Gone.
    if (!use) return {};
    const std::unique_ptr<QByteArray> read(use->readTile(z, x, y, requestNumber));
    // Must be asked before the source is released below; the inflating afterwards needs only this
    // flag and the bytes.
    const bool vector = use->isVector();
    use = SourceUse();  // the source may go once its read is done
    if (!read) return {SchemeTileRead::Unreadable, {}};
    if (!vector || read->size() < 4) return {SchemeTileRead::Read, *read};
    const std::optional<QByteArray> inflated = inflateVectorTile(*read);
    if (!inflated) return {SchemeTileRead::TooLarge, {}};
    return {SchemeTileRead::Read, *inflated};
}

}  // namespace

void readSchemeTile(const std::shared_ptr<TileWait>& wait, int z, int x, int y, int requestNumber,
                    std::function<void(SchemeTileRead)> done)
{
    // Both the read and the drop callback need `done`, so they share one copy.
    auto finish = std::make_shared<std::function<void(SchemeTileRead)>>(std::move(done));
    wait->post([guard = wait->source(), z, x, y, requestNumber,
                finish] { (*finish)(readNow(guard, z, x, y, requestNumber)); },
               [finish] { (*finish)(SchemeTileRead{}); });
}
