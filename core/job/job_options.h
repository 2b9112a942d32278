#pragma once
// The global options of a tiling job, declared once.
//
// Every option has a slot in the job (value and marker). The table below gives
// each option its command-line word(s), a short description, whether it is an
// application-level option (kept when a job is cleared or re-parsed), and for
// plain integer options the default and the validator its setter applies.
// Job reset, the change-count sum, generic accessors and the task-file writer
// walk this one table.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "job/option_marker.h"
#include "job/options/option_types.h"
#include "job/schemes/bounds.h"
#include "job/schemes/tiling_resolution.h"

enum class JobOption : int {
    // output and metadata
    OutputPath,
    WorkDirectory,
    StoreKind,
    Name,
    Description,
    Legend,
    Attribution,
    GoogleMapsApiKey,
    MbtilesCompatible,
    SrsEpsg,
    Sparse,
    TileNaming,
    ThreadCount,
    // tile format and encoder quality
    TileFormat,
    BackgroundColor,
    JpegQuality,
    QuantQuality,
    QuantSpeed,
    WebpQuality,
    WebpAlphaQuality,
    WebpMethod,
    WebpLossless,
    WebpPreset,
    JpegAllowLarge,
    EcwMaxMemoryPercent,
    // processing of all inputs
    Resampling,
    OverviewResampling,
    Srs,
    Nodata,
    IgnoreAlpha,
    ZoomRange,
    WarpOptions,
    TransformOrder,
    Cutline,
    CutlineBlending,
    // tiling scheme
    Profile,
    Garmin,
    Scale,
    TileSize,
    TilingBounds,
    TilingResolution,
    TilingCentered,
    TilingSrs,
    Preset,
    PresetVariant,
    // render organisation and cluster jobs
    GroupBase,
    GroupIncrement,
    ClusterJob,
    ClusterTopTile,
    // watermark
    WatermarkImage,
    WatermarkText,
    WatermarkOpacity,
    // colour correction of all inputs
    ColorGamma,
    ColorContrast,
    ColorSaturation,
    ColorVrt,
    // merging
    MergeSparse,
    MergeReencode,
    // KML, vector tiles, WMTS
    Kml,
    KmlClampToSeaFloor,
    VectorTileSize,
    VectorCompress,
    WmtsUrl,
    WmtsBbox,
    // bookkeeping markers: the kind of the inputs and the input list itself
    InputKind,
    InputList,
    Count
};

constexpr std::size_t kJobOptionCount = static_cast<std::size_t>(JobOption::Count);

using IntValidator = bool (*)(int);

struct JobOptionInfo {
    JobOption id;
    const char* word;         // command-line word, null when the option has none
    const char* negatedWord;  // the word that sets 0 for on/off pairs, else null
    const char* description;
    bool applicationLevel;    // survives TilingJob::clear and parseArguments
    int defaultInt;           // effective value of an unset integer option
    IntValidator validator;   // integer setters refuse what this refuses (null: any)
};

// The table, indexed by JobOption.
const std::array<JobOptionInfo, kJobOptionCount>& jobOptionTable();
const JobOptionInfo& jobOptionInfo(JobOption id);

// The value held in one option slot.
using JobOptionValue =
    std::variant<std::monostate, int, double, std::string, std::vector<std::string>, RgbColor,
                 TileSize, ZoomRange, Bounds, TileFormatSelection, TilingResolution, TilingSrs,
                 TileAddress, ColorGamma, ColorContrast>;

struct JobOptionSlot {
    OptionMarker marker;
    JobOptionValue value;
};
