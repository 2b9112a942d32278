/*
 * Holds one constant row per job option with its words, level, default and integer check. Rows are
 * found by position: the enum value of an option is its index, so a lookup needs no search. A
 * compile-time check ties the row order to the enum, which means that a new option needs its enum
 * entry and its row at the same place. The three small range checks at the top each serve a single
 * row; the other checks come from the included headers.
 */
#include "job/job_options.h"

#include "job/validators.h"

namespace {

// The command line sets 0 for -xyz, 1 for -tms, 2 for -zyx and 3 for -quadkey. A further naming
// needs the upper bound raised here too, or a setter that applies the table's check refuses it.
bool isTileNaming(int naming) { return naming >= 0 && naming <= 3; }
// 0 is near and 1 is average, the two codes that -overviews_resampling produces. The codes of
// -resampling have a check of their own.
bool isOverviewResampling(int kind) { return kind == 0 || kind == 1; }
// Accepts the codes 0 to 3, so -1 and 4 are refused; a further profile code needs the upper bound
// raised.
bool isProfile(int profile) { return profile >= 0 && profile <= 3; }

using O = JobOption;
// Values of the applicationLevel column. A kApp option outlives clearing the job or parsing new
// arguments, as -P and -work_dir do; a kTask option such as -o belongs to one task. The wrong
// choice makes a setting leak into the next task or get lost between two.
constexpr bool kApp = true;
constexpr bool kTask = false;

// id, word, negated word, description, application level, default, validator
constexpr std::array<JobOptionInfo, kJobOptionCount> kTable = {{
    {O::OutputPath, "-o", nullptr, "output folder or file", kTask, 0, nullptr},
    {O::WorkDirectory, "-work_dir", nullptr, "folder for temporary files", kApp, 0, nullptr},
    {O::StoreKind, "-store", nullptr, "output kind: dir, mbtiles, sqlite, cloud, mobile, geopackage", kTask, 0, nullptr},
    {O::Name, "-name", nullptr, "tile-set name", kTask, 0, nullptr},
    {O::Description, "-description", nullptr, "tile-set description", kTask, 0, nullptr},
    {O::Legend, "-legend", nullptr, "tile-set legend", kTask, 0, nullptr},
    {O::Attribution, "-attribution", nullptr, "tile-set attribution", kTask, 0, nullptr},
    {O::GoogleMapsApiKey, nullptr, nullptr, "maps key of the generated viewer", kApp, 0, nullptr},
    {O::MbtilesCompatible, "-mbtiles_compatible", "-no_mbtiles_compatible", "MBTiles-compatible GeoPackage", kApp, 0, nullptr},
    {O::SrsEpsg, "-srs_epsg", "-no_srs_epsg", "write coordinate systems as EPSG codes", kApp, 1, nullptr},
    {O::Sparse, "-sparse", "-no_sparse", "skip empty tiles", kApp, 0, nullptr},
    {O::TileNaming, nullptr, nullptr, "tile naming: -xyz, -tms, -zyx, -quadkey", kApp, 0, isTileNaming},
    {O::ThreadCount, "-P", nullptr, "number of worker threads", kApp, 0, isValidThreadCount},
    {O::TileFormat, "-f", nullptr, "tile format", kTask, 0, nullptr},
    {O::BackgroundColor, "-bg", nullptr, "background colour r g b", kTask, 0, nullptr},
    {O::JpegQuality, "-jpeg_quality", nullptr, "JPEG quality 10..95", kTask, 85, isValidJpegQuality},
    {O::QuantQuality, "-quant_quality", nullptr, "quantisation quality 1..100", kTask, 100, isValidQuantQuality},
    {O::QuantSpeed, "-quant_speed", nullptr, "quantisation speed 1..10", kTask, 10, isValidQuantSpeed},
    {O::WebpQuality, "-webp_quality", nullptr, "WebP quality 0..100", kTask, 75, isValidWebpQuality},
    {O::WebpAlphaQuality, "-webp_alpha_quality", nullptr, "WebP alpha quality 0..100", kTask, 100, isValidWebpQuality},
    {O::WebpMethod, "-webp_method", nullptr, "WebP method 0..6", kTask, 1, isValidWebpMethod},
    {O::WebpLossless, "-webp_lossless", "-webp_lossy", "lossless WebP", kTask, 0, nullptr},
    {O::WebpPreset, "-webp_preset", nullptr, "WebP preset", kTask, 0, nullptr},
    {O::JpegAllowLarge, "-jpeg_allow_large", "-no_jpeg_allow_large", "allow large JPEG memory use", kApp, 0, nullptr},
    {O::EcwMaxMemoryPercent, "-ecw_maxmem", nullptr, "ECW cache, percent of memory", kApp, 80, isValidPercent},
    {O::Resampling, "-resampling", nullptr, "resampling: near, bilinear, cubic, cubic_spline, average, mode", kApp, 0, isResamplingSupported},
    {O::OverviewResampling, "-overviews_resampling", nullptr, "overview resampling: near, average", kApp, 1, isOverviewResampling},
    {O::Srs, "-srs", nullptr, "coordinate system of all inputs", kTask, 0, nullptr},
    {O::Nodata, "-nodata", nullptr, "transparent colour r g b of all inputs", kTask, 0, nullptr},
    {O::IgnoreAlpha, "-ignore_alpha", nullptr, "ignore the inputs' alpha", kTask, 0, nullptr},
    {O::ZoomRange, "-zoom", nullptr, "zoom range min max", kTask, 0, nullptr},
    {O::WarpOptions, "-wo", nullptr, "warp option NAME=VALUE", kTask, 0, nullptr},
    {O::TransformOrder, "-order", nullptr, "transform order (-tps: thin plate spline)", kTask, 0, isValidGcpTransformKind},
    {O::Cutline, "-cutline_proj", nullptr, "projected cutline of all inputs", kTask, 0, nullptr},
    {O::CutlineBlending, "-cutline_blending", nullptr, "cutline blend distance", kTask, 0, nullptr},
    {O::Profile, nullptr, nullptr, "tiling profile: -mercator, -gearth, -custom, -raster", kTask, 0, isProfile},
    {O::Garmin, "-garmin", nullptr, "Garmin tiles", kTask, 0, nullptr},
    {O::Scale, "-scale", nullptr, "tile scale", kTask, 0, nullptr},
    {O::TileSize, "-tile_size", nullptr, "tile size width height", kTask, 0, nullptr},
    {O::TilingBounds, "-tiling_bbox", nullptr, "custom grid bounds", kTask, 0, nullptr},
    {O::TilingResolution, "-tiling_resolution", nullptr, "custom grid resolution", kTask, 0, nullptr},
    {O::TilingCentered, "-tiling_centered", nullptr, "custom grid numbered from its centre", kTask, 0, nullptr},
    {O::TilingSrs, "-tiling_srs", nullptr, "custom grid coordinate system", kTask, 0, nullptr},
    {O::Preset, "-preset", nullptr, "preset grid", kTask, 0, nullptr},
    {O::PresetVariant, nullptr, nullptr, "preset zoom group", kTask, 0, nullptr},
    {O::GroupBase, "-group_base", nullptr, "render group base", kTask, 64, isValidGroupBase},
    {O::GroupIncrement, "-group_increment", nullptr, "render group increment", kTask, 32, isValidGroupIncrement},
    {O::ClusterJob, "-cluster_job", nullptr, "cluster job z/x/y", kTask, 0, nullptr},
    {O::ClusterTopTile, "-cluster_toptile", nullptr, "top-tile GeoTIFF path", kTask, 0, nullptr},
    {O::WatermarkImage, "-watermark", nullptr, "watermark image", kApp, 0, nullptr},
    {O::WatermarkText, "-watermark_text", nullptr, "watermark text", kApp, 0, nullptr},
    {O::WatermarkOpacity, "-watermark_opacity", nullptr, "watermark opacity 1..100", kApp, 100, isValidPercent},
    {O::ColorGamma, "-color_gamma", nullptr, "gamma r g b", kTask, 0, nullptr},
    {O::ColorContrast, "-color_contrast", nullptr, "contrast and bias", kTask, 0, nullptr},
    {O::ColorSaturation, "-color_saturation", nullptr, "saturation", kTask, 0, nullptr},
    {O::ColorVrt, "-color_vrt", nullptr, "colour correction through a virtual dataset", kTask, 0, nullptr},
    {O::MergeSparse, nullptr, nullptr, "merge leaves gaps (merger: -no_sparse fills them)", kTask, 1, nullptr},
    {O::MergeReencode, "-reencode", nullptr, "merge re-encodes tiles", kTask, 0, nullptr},
    {O::Kml, "-kml", nullptr, "KML super-overlay", kTask, 0, nullptr},
    {O::KmlClampToSeaFloor, "-kml_clamp_to_sea_floor", nullptr, "KML clamped to the sea floor", kTask, 0, nullptr},
    {O::VectorTileSize, "-vector_tile_size", nullptr, "vector tile extent", kTask, 4096, isValidVectorTileExtent},
    {O::VectorCompress, "-vector_compress", "-vector_no_compress", "compressed vector tiles", kTask, 0, nullptr},
    {O::WmtsUrl, "-wmts", nullptr, "WMTS capabilities address", kTask, 0, nullptr},
    {O::WmtsBbox, "-wmts_bbox", nullptr, "WMTS bounds in WGS 84", kTask, 0, nullptr},
    {O::InputKind, nullptr, nullptr, "kind of the inputs", kTask, 0, nullptr},
    {O::InputList, nullptr, nullptr, "the input list", kTask, 0, nullptr},
}};

// Compares the id of each row with its own position. A swapped pair fails at its first row: with
// StoreKind and Name exchanged, index 2 would hold id 3. A forgotten row fails too, because the
// rows after it move up by one and the last element, left zero-filled, carries id 0.
constexpr bool tableIsInEnumOrder()
{
    for (std::size_t i = 0; i < kJobOptionCount; ++i) {
        // The cast is needed because a scoped enum does not convert to a number by itself.
        if (static_cast<std::size_t>(kTable[i].id) != i) return false;
    }
    return true;
}
// Without this check a misplaced row would still compile, and jobOptionInfo would return the
// words, default and validator of another option.
static_assert(tableIsInEnumOrder(), "the option table must follow the JobOption order");

}  // namespace

// Serves code that walks all options. The table has static storage, so callers may keep the
// reference, or pointers to its rows, for the life of the program.
const std::array<JobOptionInfo, kJobOptionCount>& jobOptionTable()
{
    static_assert(kTable.size() == kJobOptionCount);
    return kTable;
}

// Indexes directly, which is right only because of the order check above. The id must name a real
// option: JobOption::Count is one past the last row and must not be passed. For StoreKind, value
// 2, the result is the third row, with the word -store.
const JobOptionInfo& jobOptionInfo(JobOption id)
{
    return kTable[static_cast<std::size_t>(id)];
}
