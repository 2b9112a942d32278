// The layer and field rows of a vector GeoPackage (gpkgext_vt_layers and
// gpkgext_vt_fields), which readers use to know the layers inside the tiles.

#include "job/vector/vector_layer.h"
#include "render/sqlite/store_connection.h"
#include "render/sqlite/tile_store.h"
#include "render/sqlite/tile_store_schema.h"

namespace {

const std::string kTileTable = tile_store_sql::kGeoPackageTilesTable;

// Rows of an earlier run into the same tile table would collide with the
// new layer ids.
constexpr char kRemoveEarlierRows[] =
    "DELETE FROM gpkgext_vt_fields WHERE layer_id IN (SELECT id FROM gpkgext_vt_layers WHERE table_name = "
    "'package_tiles'); DELETE FROM gpkgext_vt_layers WHERE table_name = 'package_tiles';";
constexpr char kInsertLayer[] =
    "INSERT INTO gpkgext_vt_layers (id, table_name, name, description, minzoom, maxzoom) VALUES (?, ?, ?, ?, ?, ?);";
constexpr char kInsertField[] = "INSERT INTO gpkgext_vt_fields (layer_id, name, type) VALUES (?, ?, ?);";

}  // namespace

// The mutex is taken before the transaction starts and held until it ends, so another holder of
// this lock cannot slip in between the removal of the old rows and the writing of the new ones.
int TileStore::insertVectorLayers(std::span<const VectorLayer* const> layers, ErrorInfo* error)
{
    std::lock_guard lock(shared_->mutex());
    return shared_->inTransaction([&] { return writeVectorLayerRows(layers, error); }, 16, error);
}

// Takes neither the lock nor a transaction itself, so it must run inside insertVectorLayers. A
// failed prepare, removal or layer row returns -1, while a failed field row is reported and the
// loop goes on.
int TileStore::writeVectorLayerRows(std::span<const VectorLayer* const> layers, ErrorInfo* error)
{
    SqliteDatabase& database = shared_->database();
    SqliteStatement insertLayer, insertField;
    // Both statements are prepared before anything is deleted. Preparing fails when its table is
    // missing, so such a store is reported with its old rows still in place.
    if (insertLayer.prepare(database.get(), kInsertLayer) != SQLITE_OK) {
        setError(error, 15, 38, database.errorMessage());
        return -1;
    }
    if (insertField.prepare(database.get(), kInsertField) != SQLITE_OK) {
        setError(error, 15, 39, database.errorMessage());
        return -1;
    }
    const int removed = shared_->executeBounded(kRemoveEarlierRows);
    if (removed != SQLITE_OK) {
        shared_->reportFailure(error, removed, 16, removed, database.errorMessage());
        return -1;
    }
    // Ids restart at 1 on each call and follow the order of the span: three layers get 1, 2 and 3,
    // and their field rows point back through layer_id.
    int layerId = 0;
    for (const VectorLayer* layer : layers) {
        ++layerId;
        insertLayer.bind(1, layerId);
        insertLayer.bind(2, kTileTable);
        insertLayer.bind(3, layer->name());
        insertLayer.bind(4, layer->description());
        insertLayer.bind(5, layer->prepared().minZoom);
        insertLayer.bind(6, layer->prepared().maxZoom);
        const int result = shared_->stepBounded(insertLayer);
        // SQLite refuses new bindings on a stepped statement until it is reset, so the reset comes
        // on success and failure alike, before the saved result is judged.
        insertLayer.reset();
        if (result != SQLITE_DONE) {
            shared_->reportFailure(error, result, 16, result, database.errorMessage());
            return -1;
        }
        for (const VectorField* field : layer->describedFields()) {
            insertField.bind(1, layerId);
            insertField.bind(2, field->name);
            insertField.bind(3, std::string(VectorLayer::fieldTypeText(field->type)));
            const int stored = shared_->stepBounded(insertField);
            insertField.reset();
            // A missing field row costs a reader one attribute, not the layer.
            if (stored != SQLITE_DONE) shared_->reportFailure(error, stored, 17, stored, database.errorMessage());
        }
    }
    return 0;
}
