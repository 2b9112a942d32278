/*
 * Supplies the SQL text and fixed rows that set up a GeoPackage and its vector tile extension, and
 * the scripts that put a resumed store back in order. The two insert functions expect their tables
 * to exist: the core tables before the reference systems, the extension table before the extension
 * rows. Each runs one prepared statement over its rows, stops at the first failure and returns
 * that SQLite code, or SQLITE_OK. Neither opens a transaction, so undoing the rows before a
 * failure is up to the caller.
 */
#include "render/sqlite/tile_store_schema.h"

#include <array>
#include <string>
#include <vector>

#include "job/schemes/tiling_preset.h"

namespace tile_store_sql {

// The standard's own definitions, defaults spelt as validators expect them.
const char kGeoPackageCoreTables[] =
    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER NOT NULL PRIMARY KEY, "
    "organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, "
    "description TEXT);"
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, "
    "identifier TEXT UNIQUE, description TEXT DEFAULT '', "
    "last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), "
    "min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER, "
    "CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));"
    "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
    "geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL, "
    "CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name), "
    "CONSTRAINT uk_gc_table_name UNIQUE (table_name), "
    "CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name), "
    "CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id));"
    "CREATE TABLE gpkg_tile_matrix_set (table_name TEXT NOT NULL PRIMARY KEY, srs_id INTEGER NOT NULL, "
    "min_x DOUBLE NOT NULL, min_y DOUBLE NOT NULL, max_x DOUBLE NOT NULL, max_y DOUBLE NOT NULL, "
    "CONSTRAINT fk_gtms_table_name FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name), "
    "CONSTRAINT fk_gtms_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id));"
    "CREATE TABLE gpkg_tile_matrix (table_name TEXT NOT NULL, zoom_level INTEGER NOT NULL, "
    "matrix_width INTEGER NOT NULL, matrix_height INTEGER NOT NULL, tile_width INTEGER NOT NULL, "
    "tile_height INTEGER NOT NULL, pixel_x_size DOUBLE NOT NULL, pixel_y_size DOUBLE NOT NULL, "
    "CONSTRAINT pk_ttm PRIMARY KEY (table_name, zoom_level), "
    "CONSTRAINT fk_tmm_table_name FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name));"
    "CREATE TABLE gpkg_metadata (id INTEGER CONSTRAINT m_pk PRIMARY KEY ASC NOT NULL UNIQUE, "
    "md_scope TEXT NOT NULL DEFAULT 'dataset', md_standard_uri TEXT NOT NULL, "
    "mime_type TEXT NOT NULL DEFAULT 'text/xml', metadata TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE gpkg_metadata_reference (reference_scope TEXT NOT NULL, table_name TEXT, column_name TEXT, "
    "row_id_value INTEGER, "
    "timestamp DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), "
    "md_file_id INTEGER NOT NULL, md_parent_id INTEGER, "
    "CONSTRAINT crmr_mfi_fk FOREIGN KEY (md_file_id) REFERENCES gpkg_metadata(id), "
    "CONSTRAINT crmr_mpi_fk FOREIGN KEY (md_parent_id) REFERENCES gpkg_metadata(id));";

// IF NOT EXISTS lets this run on a file that already has the table and keeps its rows.
const char kVectorExtensionTable[] =
    "CREATE TABLE IF NOT EXISTS gpkg_extensions (   table_name TEXT,   column_name TEXT,   extension_name TEXT NOT "
    "NULL,   definition TEXT NOT NULL,   scope TEXT NOT NULL,   CONSTRAINT ge_tce UNIQUE (table_name, column_name, "
    "extension_name));";

// The id is what gpkgext_vt_fields.layer_id points to. Description and zoom range may be NULL, the
// names may not.
const char kVectorLayersTable[] =
    "CREATE TABLE IF NOT EXISTS gpkgext_vt_layers (  id INTEGER CONSTRAINT vtl_pk PRIMARY KEY ASC NOT NULL UNIQUE,"
    "  table_name TEXT NOT NULL,  name TEXT NOT NULL,  description TEXT,  minzoom INTEGER,  maxzoom INTEGER);";

// Each field belongs to a layer through layer_id, so with foreign keys enforced the layer rows
// have to be inserted first and deleted last.
const char kVectorFieldsTable[] =
    "CREATE TABLE IF NOT EXISTS gpkgext_vt_fields (   id INTEGER CONSTRAINT vtf_pk PRIMARY KEY ASC NOT NULL UNIQUE,"
    "   layer_id INTEGER NOT NULL,   name TEXT NOT NULL,   type TEXT NOT NULL DEFAULT 'String',   CONSTRAINT "
    "fk_gvl_i FOREIGN KEY (layer_id) REFERENCES gpkgext_vt_layers(id));";

// The order matters. Duplicates go before each unique index, which could not be created over them;
// the highest rowid survives, so of rows 4 and 9 with one tile_id, 9 stays. Map rows are thinned
// by address before those without an image are dropped, and images no map row uses go last. An
// address removed here counts as missing and can be written again. The final subquery leaves out
// NULL because NOT IN over a list holding NULL is never true.
const char kResumeRepair[] =
    "DELETE FROM images WHERE rowid NOT IN (SELECT max(rowid) FROM images GROUP BY tile_id);"
    "CREATE UNIQUE INDEX IF NOT EXISTS images_index ON images (tile_id);"
    "DELETE FROM map WHERE rowid NOT IN (SELECT max(rowid) FROM map GROUP BY zoom_level, tile_column, tile_row);"
    "DELETE FROM map WHERE tile_id IS NULL OR tile_id NOT IN (SELECT tile_id FROM images);"
    "CREATE UNIQUE INDEX IF NOT EXISTS map_index ON map (zoom_level,tile_column,tile_row);"
    "DELETE FROM images WHERE tile_id IS NULL OR tile_id NOT IN "
    "(SELECT tile_id FROM map WHERE tile_id IS NOT NULL);";

// Runs after kResumeRepair, which has removed images without a tile_id; a NULL among them would
// keep the NOT IN test from ever being true. It also drops the markers of images that script
// deleted.
const char kResumeTransparencyRepair[] =
    "DELETE FROM images_transparency WHERE rowid NOT IN "
    "(SELECT max(rowid) FROM images_transparency GROUP BY tile_id);"
    "DELETE FROM images_transparency WHERE tile_id IS NULL OR tile_id NOT IN (SELECT tile_id FROM images);"
    "CREATE UNIQUE INDEX IF NOT EXISTS images_transparency_index ON images_transparency (tile_id);";

namespace {

struct SpatialReferenceRow {
    const char* name;
    int id;
    const char* organization;
    // A std::string, unlike the other texts, because some definitions are taken from the preset
    // table or built at run time.
    std::string definition;
};

std::vector<SpatialReferenceRow> defaultSpatialReferenceRows()
{
    // Built once, on the first call. The rows returned below hold copies of its texts.
    static const std::vector<TilingPreset> presets = buildPresetTable();
    // These are positions in the table buildPresetTable returns. They must follow any change to
    // its order, or a system would be stored with another one's definition.
    constexpr int kGeodeticRow = 1;
    constexpr int kPseudoMercatorRow = 5;
    return {
        // The GeoPackage standard spells the definition of these two rows
        // in lower case; validators check it.
        {"Undefined Cartesian", -1, "NONE", "undefined"},
        {"Undefined Geographic", 0, "NONE", "undefined"},
        {"WGS 84 / Pseudo-Mercator", 3857, "epsg", presets[kPseudoMercatorRow].srsWkt},
        {"WGS 84", 4326, "epsg", presets[kGeodeticRow].srsWkt},
        {"Google Maps Global Mercator", 900913, "epsg", webMercatorWkt()},
    };
}

struct ExtensionRow {
    const char* table;
    const char* column;  // nullptr: NULL
    const char* extension;
    const char* definition;
};

constexpr char kVectorTilesClause[] = "https://docs.ogc.org/per/18-074.html#_vector_tiles_extension";
constexpr char kMapboxClause[] = "https://docs.ogc.org/per/18-074.html#_mapbox_vector_tiles_extension";

// The first two rows register whole tables and so have no column; the third registers the
// tile_data column. The array size must grow with the list.
constexpr std::array<ExtensionRow, 3> kExtensionRows{{
    {"gpkgext_vt_layers", nullptr, "im_vector_tiles", kVectorTilesClause},
    {"gpkgext_vt_fields", nullptr, "im_vector_tiles", kVectorTilesClause},
    {"package_tiles", "tile_data", "im_vector_tiles_mapbox", kMapboxClause},
}};

}  // namespace

int insertDefaultSpatialReferenceSystems(SqliteDatabase& database)
{
    SqliteStatement insert;
    // REPLACE works on the primary key srs_id, so a second run overwrites these rows. No columns
    // are named, so the values must keep the column order of kGeoPackageCoreTables, with the
    // description last as NULL.
    int result = insert.prepare(database.get(), "REPLACE INTO gpkg_spatial_ref_sys VALUES (?, ?, ?, ?, ?, NULL);");
    for (const SpatialReferenceRow& row : defaultSpatialReferenceRows()) {
        // Also catches a failed prepare: the loop then ends before anything is bound, and the
        // prepare code is returned.
        if (result != SQLITE_OK) break;
        insert.bind(1, std::string(row.name));
        insert.bind(2, row.id);
        insert.bind(3, std::string(row.organization));
        insert.bind(4, row.id);
        insert.bind(5, row.definition);
        result = insert.step();
        insert.reset();
        // A finished insert reports SQLITE_DONE. Turning it into SQLITE_OK lets the loop go on and
        // leaves callers a single success code.
        if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    return result;
}

int insertVectorExtensionRows(SqliteDatabase& database)
{
    SqliteStatement insert;
    int result = insert.prepare(database.get(),
                                "INSERT OR IGNORE INTO gpkg_extensions (table_name, column_name, extension_name, "
                                "definition, scope) VALUES (?, ?, ?, ?, 'read-write');");
    for (const ExtensionRow& row : kExtensionRows) {
        if (result != SQLITE_OK) break;
        insert.bind(1, std::string(row.table));
        // A parameter that was never bound is NULL in SQLite, which is how a missing column is
        // stored. SQLite's own reset keeps earlier bindings, so in kExtensionRows the rows without
        // a column stand before the one that has it.
        if (row.column) insert.bind(2, std::string(row.column));
        insert.bind(3, std::string(row.extension));
        insert.bind(4, std::string(row.definition));
        result = insert.step();
        insert.reset();
        if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    return result;
}

}  // namespace tile_store_sql
