// Global options: every option allowed before the first input path.

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "job/cutlines/cutline_loader.h"
#include "job/georef/srs_functions.h"
#include "job/job_callbacks.h"
#include "job/options/console_output.h"
#include "job/options/option_parser.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/validators.h"
#include "job/watermark_image.h"

namespace {

// What one call of parseGlobalOptions remembers between options.
struct GlobalParse {
    GlobalParse(ArgumentCursor& argumentCursor, TilingJob& parsedJob, ErrorInfo* errorRecord)
        : cursor(argumentCursor), job(parsedJob), error(errorRecord)
    {
    }

    ArgumentCursor& cursor;
    TilingJob& job;
    ErrorInfo* error;
    // Collects the values of repeated -wo options in the order given. parseGlobalOptions hands
    // them to the job in one call after the last option, because the setter takes the whole list.
    std::vector<std::string> warpOptions;
    bool warpOptionsGiven = false;
    // This flag and orderGiven make -tps and -order exclude each other whichever comes first: each
    // handler tests the other's flag and sets its own.
    bool tpsGiven = false;
    bool orderGiven = false;
    // Set by the bounds, resolution and coordinate system options of a custom grid. It only feeds
    // a warning at the end, since the profile may be chosen later on the command line.
    bool tilingOptionGiven = false;
    // Filled by parseProfileOptions and read by printCombinationWarnings, which treats an empty
    // word as nothing to report.
    DeprecatedPresetNote deprecated;
};

// Fills the error record with the general message for a bad option and returns -1, so a handler
// can fail in one return statement.
int invalid(GlobalParse& p, const char* word)
{
    setError(p.error, 2, 0, word);
    return -1;
}

// Same pattern as invalid, with the catalogue message used for an option whose value is absent.
int missing(GlobalParse& p, const char* word)
{
    setError(p.error, 2, 2, word);
    return -1;
}

// ---- options driven by the option table ----------------------------------

// On/off options: the table's word sets 1, its negated word (when any) 0.
constexpr std::array<JobOption, 9> kFlagOptions = {
    JobOption::Kml,       JobOption::KmlClampToSeaFloor, JobOption::TilingCentered,
    JobOption::IgnoreAlpha, JobOption::Sparse,          JobOption::SrsEpsg,
    JobOption::MbtilesCompatible, JobOption::JpegAllowLarge, JobOption::VectorCompress,
};

void setFlag(TilingJob& job, JobOption id, int value)
{
    if (id == JobOption::JpegAllowLarge) job.setJpegAllowLarge(value);  // also sets GDAL's option
    else job.setIntOption(id, value);
}

// Tries each flag's word and then its negated word: -sparse stores 1 and -no_sparse stores 0. A
// flag without a negated word, such as -kml, can only be switched on here. Options added to
// kFlagOptions need a word in the table, since a null word never matches.
int parseFlagOption(GlobalParse& p)
{
    for (JobOption id : kFlagOptions) {
        const JobOptionInfo& info = jobOptionInfo(id);
        if (p.cursor.match(info.word)) {
            setFlag(p.job, id, 1);
            return 1;
        }
        if (info.negatedWord && p.cursor.match(info.negatedWord)) {
            setFlag(p.job, id, 0);
            return 1;
        }
    }
    return 0;
}

// Integer options checked by the table's validator; the catalogue codes for
// a missing and for a refused number.
struct IntegerOption {
    JobOption id;
    int missingCode;
    int refusedCode;
};

constexpr std::array<IntegerOption, 6> kIntegerOptions = {{
    {JobOption::ThreadCount, 0, 0},
    {JobOption::WatermarkOpacity, 0, 0},
    {JobOption::VectorTileSize, 2, 0},
    {JobOption::EcwMaxMemoryPercent, 2, 0},
    {JobOption::GroupBase, 35, 35},
    {JobOption::GroupIncrement, 36, 36},
}};

// The word comes from the option table, so it is spelled in one place. Text that is no integer
// gets missingCode, and a number that the setter refuses gets refusedCode: -vector_tile_size abc
// reports code 2, while an integer outside the accepted range reports code 0. The result is 0 only
// when no word matched, with the cursor unmoved.
int parseIntegerOption(GlobalParse& p)
{
    for (const IntegerOption& option : kIntegerOptions) {
        const char* word = jobOptionInfo(option.id).word;
        if (!p.cursor.match(word)) continue;
        int value = 0;
        if (!p.cursor.nextInt(&value)) {
            setError(p.error, 2, option.missingCode, word);
            return -1;
        }
        if (p.job.setIntOption(option.id, value) != 0) {
            setError(p.error, 2, option.refusedCode, word);
            return -1;
        }
        return 1;
    }
    return 0;
}

// ---- options with their own handling ---------------------------------------

using Handler = int (*)(GlobalParse&);

// Ties a word to the function that reads its values. The word is already consumed when handle
// runs, so a handler starts at the first value.
struct GlobalOption {
    const char* word;
    const char* alias;  // a second word, or null
    Handler handle;     // 1, or -1 with the error filled
};

// Takes the next argument whatever it looks like, even one that starts with a dash: -name -o
// stores -o as the name. It fails only when no argument is left.
int parseText(GlobalParse& p, const char* word, void (TilingJob::*setter)(const std::string&))
{
    std::string text;
    if (!p.cursor.nextString(&text)) return invalid(p, word);
    (p.job.*setter)(text);
    return 1;
}

// Compares the exact lower-case words. geopackage and gpkg are two spellings of the same kind, and
// a missing word fails like an unknown one because match returns 0 at the end.
int parseStore(GlobalParse& p)
{
    static constexpr std::pair<const char*, int> kWords[] = {
        {"dir", kStoreFolder},   {"mbtiles", kStoreMbtiles},       {"sqlite", kStoreSqlite},
        {"cloud", kStoreCloud},  {"mobile", kStoreMobile},         {"geopackage", kStoreGeopackage},
        {"gpkg", kStoreGeopackage},
    };
    for (const auto& [word, kind] : kWords) {
        if (p.cursor.match(word)) {
            p.job.setStoreKind(kind);
            return 1;
        }
    }
    return invalid(p, "-store");
}

// The messages of a refused -tile_size or -tiling_resolution say what is accepted.
int invalidTileSize(GlobalParse& p)
{
    setError(p.error, 2, 40, kMinTileSide, kMaxTileSide);
    return -1;
}

int invalidTilingResolution(GlobalParse& p)
{
    setError(p.error, 2, 41, 0, kMaxZoom);
    return -1;
}

// Accepts from_input, from_output, or a zoom followed by a resolution. The keywords are tried
// first because match consumes nothing when it fails, which leaves the argument for nextInt. With
// 10 and 0.5, zoom becomes 10 and resolution 0.5; a zoom without a number after it is refused.
int parseTilingResolution(GlobalParse& p)
{
    TilingResolution resolution;
    if (p.cursor.match("from_input")) {
        resolution.kind = kResolutionFromInput;
    } else if (p.cursor.match("from_output")) {
        resolution.kind = kResolutionFromOutput;
    } else if (!p.cursor.nextInt(&resolution.zoom) || !p.cursor.nextDouble(&resolution.resolution)) {
        return invalidTilingResolution(p);
    }
    if (p.job.setTilingResolution(resolution) != 0) return invalidTilingResolution(p);
    p.tilingOptionGiven = true;
    return 1;
}

int parseTilingSrs(GlobalParse& p)
{
    std::string wkt, code;
    if (!parseSrsText(p.cursor, &wkt)) return invalid(p, "-tiling_srs");
    // The result is not checked: code is passed on as this call leaves it, and the WKT alone is
    // enough for the option to be accepted.
    identifyEpsgCode(wkt, &code);
    p.job.setTilingSrs(wkt, code);
    p.tilingOptionGiven = true;
    return 1;
}

int parseWatermark(GlobalParse& p)
{
    std::string path;
    if (!p.cursor.nextString(&path)) return invalid(p, "-watermark");
    // Loading comes before any change to the job, so a file that cannot be loaded leaves an
    // earlier watermark, image or text, in place.
    std::shared_ptr<WatermarkImage> image = loadWatermarkImage(path, "", p.error);
    if (!image) return p.job.frontEnd() ? 1 : -1;  // the graphical program goes on
    // An image and a text exclude each other in the job: each handler removes the other kind, so
    // the later option on the command line wins.
    p.job.unsetWatermarkText();
    p.job.setWatermarkImage(std::move(image));
    return 1;
}

int parseWatermarkText(GlobalParse& p)
{
    std::string text;
    if (!p.cursor.nextString(&text)) return invalid(p, "-watermark_text");
    p.job.unsetWatermarkImage();
    p.job.setWatermarkText(text);
    if (!p.job.frontEnd()) {
        printToConsole("\nWarning: The console tiler does not draw a text watermark; "
                       "-watermark_text is kept for task files only. Use -watermark with an image.\n");
    }
    return 1;
}

int parseOrder(GlobalParse& p)
{
    if (p.tpsGiven) {
        setError(p.error, 2, 8);
        return -1;
    }
    int order = 0;
    if (!p.cursor.nextInt(&order)) return missing(p, "-order");
    p.orderGiven = true;
    // The job uses transform order 3 for the thin plate spline, as parseTps shows. A literal
    // -order 3 has to be changed to 2 before the setter sees it, or it would silently select the
    // spline.
    if (order == 3) {
        printToConsole("\nWarning: Order 3 is not supported. Reverted to order 2.\n");
        order = 2;
    }
    if (p.job.setTransformOrder(order) != 0) return invalid(p, "-order");
    return 1;
}

int parseTps(GlobalParse& p)
{
    if (p.orderGiven) {
        setError(p.error, 2, 8);
        return -1;
    }
    p.tpsGiven = true;
    // The result needs no test for a user's mistake, as the value is fixed: 3 is the code for the
    // thin plate spline.
    p.job.setTransformOrder(3);
    return 1;
}

int parseProjectedCutline(GlobalParse& p)
{
    std::string path;
    if (!p.cursor.nextString(&path)) return missing(p, "-cutline_proj");
    std::unique_ptr<Cutline> cutline;
    // The loader writes to a record of its own, so that p.error is replaced only when the loader
    // has something to say and the fallback message below can fill the gap when it has not.
    ErrorInfo loaderError;
    // A zero return with no cutline counts as a failure too, so the setter below gets an object in
    // any case.
    if (loadCutline(path, nullptr, 1, &cutline, &loaderError) != 0 || !cutline) {
        if (hasError(&loaderError)) swapError(p.error, &loaderError);
        else setError(p.error, 2, 6, path, "cutline");
        return -1;
    }
    // Parsing goes on and returns 1 although the error record is now filled; the return value, not
    // the record, tells whether the option failed.
    if (hasError(&loaderError)) swapError(p.error, &loaderError);  // a loader's warning
    p.job.setCutline(std::move(cutline));
    return 1;
}

int parseClusterTopTile(GlobalParse& p)
{
    std::string path;
    std::error_code ignored;
    // The error_code overload keeps exists from throwing. If the test itself fails, exists returns
    // false and the path is accepted.
    if (!p.cursor.nextString(&path) || std::filesystem::exists(path, ignored)) {
        return invalid(p, "'-cluster_toptile path/to/tile.tif': please select a non existing file");
    }
    p.job.setClusterTopTile(path);
    return 1;
}

int parseWmts(GlobalParse& p)
{
    std::string url;
    // An empty address fails with the same message as a missing one.
    if (!p.cursor.nextString(&url) || url.empty()) {
        setError(p.error, 2, 37);
        return -1;
    }
    p.job.setWmtsUrl(url);
    return 1;
}

// Builds the table on the first call and keeps it for later ones. Words are compared whole, so
// -tiling_bbox cannot be mistaken for -bbox and the order of entries matters only if a word
// appears twice.
const std::vector<GlobalOption>& globalOptions()
{
    static const std::vector<GlobalOption> options = {
        {"-report", nullptr, [](GlobalParse& p) {
             p.job.runFlags().report = 1;
             p.job.runFlags().reportStatistics = 1;
             return 1;
         }},
        {"-progress", nullptr, [](GlobalParse& p) {
             p.job.runFlags().progress = 1;
             return 1;
         }},
        {"-keep_unfinished", nullptr, [](GlobalParse& p) {
             p.job.runFlags().keepUnfinished = 1;
             return 1;
         }},
        {"-resume", nullptr, [](GlobalParse& p) {
             // Resuming also switches on keepUnfinished, so -resume does not need -keep_unfinished
             // beside it.
             p.job.runFlags().resume = 1;
             p.job.runFlags().keepUnfinished = 1;
             return 1;
         }},
        {"-scale", nullptr, [](GlobalParse& p) {
             double scale = 0;
             // The short circuit keeps the setter from running on a value that was not read.
             if (!p.cursor.nextDouble(&scale) || p.job.setScale(scale) != 0) return invalid(p, "-scale");
             return 1;
         }},
        {"-o", nullptr, [](GlobalParse& p) { return parseText(p, "-o", &TilingJob::setOutputPath); }},
        {"-store", nullptr, parseStore},
        {"-tile_size", nullptr, [](GlobalParse& p) {
             int width = 0, height = 0;
             // Needs two integers, width first. A single number, as in -tile_size 512 before an
             // input path, fails on the second read, and the message then gives the accepted
             // limits.
             if (!p.cursor.nextInt(&width) || !p.cursor.nextInt(&height) || p.job.setTileSize(width, height) != 0) {
                 return invalidTileSize(p);
             }
             return 1;
         }},
        {"-tiling_bbox", nullptr, [](GlobalParse& p) {
             Bounds bounds;
             if (!parseBounds(p.cursor, &bounds) || p.job.setTilingBounds(bounds) != 0) return invalid(p, "-tiling_bbox");
             p.tilingOptionGiven = true;
             return 1;
         }},
        {"-tiling_resolution", nullptr, parseTilingResolution},
        {"-tiling_srs", nullptr, parseTilingSrs},
        {"-xyz", "-zxy", [](GlobalParse& p) { return p.job.setTileNaming(0), 1; }},
        {"-zyx", nullptr, [](GlobalParse& p) { return p.job.setTileNaming(2), 1; }},
        {"-tms", nullptr, [](GlobalParse& p) { return p.job.setTileNaming(1), 1; }},
        {"-quadkey", nullptr, [](GlobalParse& p) { return p.job.setTileNaming(3), 1; }},
        {"-work_dir", nullptr, [](GlobalParse& p) { return parseText(p, "-work_dir", &TilingJob::setWorkDirectory); }},
        {"-resampling", "-alg", [](GlobalParse& p) {
             int kind = 0;
             if (!parseResamplingName(p.cursor, &kind) || p.job.setResampling(kind) != 0) return invalid(p, "-resampling");
             return 1;
         }},
        {"-overviews_resampling", "-downsampling", [](GlobalParse& p) {
             // A failed match consumes nothing, so the second word can be tried on the same
             // argument. Only 0 or 1 gets past the next line, which is the range the option table
             // allows.
             const int kind = p.cursor.match("near") ? 0 : p.cursor.match("average") ? 1 : -1;
             if (kind < 0) return invalid(p, "-overviews_resampling");
             p.job.setOverviewResampling(kind);
             return 1;
         }},
        {"-nodata", nullptr, [](GlobalParse& p) {
             RgbColor color;
             if (!p.cursor.nextInt(&color.r) || !p.cursor.nextInt(&color.g) || !p.cursor.nextInt(&color.b) ||
                 p.job.setNodata(color) != 0) {
                 return invalid(p, "-nodata");
             }
             return 1;
         }},
        {"-srs", nullptr, [](GlobalParse& p) {
             std::string wkt;
             if (!parseSrsText(p.cursor, &wkt)) return invalid(p, "-srs");
             p.job.setSrs(wkt);
             return 1;
         }},
        {"-zoom", nullptr, [](GlobalParse& p) {
             ZoomRange range;
             // The range is checked here, before the setter, because the setter's result is not
             // looked at below.
             if (!parseZoomRange(p.cursor, &range) || !isValidZoomRange(range)) return invalid(p, "-zoom");
             p.job.setZoomRange(range);
             return 1;
         }},
        {"-watermark", nullptr, parseWatermark},
        {"-watermark_text", nullptr, parseWatermarkText},
        {"-wo", nullptr, [](GlobalParse& p) {
             std::string option;
             if (!p.cursor.nextString(&option)) return missing(p, "-wo");
             // Each -wo adds one NAME=VALUE text; nothing reaches the job until parseGlobalOptions
             // has read the last global option.
             p.warpOptions.push_back(option);
             p.warpOptionsGiven = true;
             return 1;
         }},
        {"-name", nullptr, [](GlobalParse& p) { return parseText(p, "-name", &TilingJob::setName); }},
        {"-description", nullptr, [](GlobalParse& p) { return parseText(p, "-description", &TilingJob::setDescription); }},
        {"-legend", nullptr, [](GlobalParse& p) { return parseText(p, "-legend", &TilingJob::setLegend); }},
        {"-attribution", nullptr, [](GlobalParse& p) { return parseText(p, "-attribution", &TilingJob::setAttribution); }},
        {"-tps", nullptr, parseTps},
        {"-order", nullptr, parseOrder},
        {"-cutline_proj", nullptr, parseProjectedCutline},
        {"-cutline_blending", nullptr, [](GlobalParse& p) {
             double distance = 0;
             // nextDouble returns 0 both at the end and for text that is no number, so the end is
             // tested first to give a missing value its own message.
             if (p.cursor.atEnd()) return missing(p, "-cutline_blending");
             if (!p.cursor.nextDouble(&distance)) return invalid(p, "-cutline_blending");
             if (p.job.setCutlineBlending(distance) != 0) return invalid(p, "-cutline_blending");
             return 1;
         }},
        {"-cluster_job", nullptr, [](GlobalParse& p) {
             TileAddress tile;
             if (!p.cursor.nextTileAddress(&tile.z, &tile.x, &tile.y) || p.job.setClusterJob(tile) != 0) {
                 return invalid(p, "-cluster_job z/x/y");
             }
             return 1;
         }},
        {"-cluster_toptile", nullptr, parseClusterTopTile},
        {"-wmts", nullptr, parseWmts},
        {"-wmts_bbox", nullptr, [](GlobalParse& p) {
             Bounds bounds;
             if (!parseBounds(p.cursor, &bounds) || p.job.setWmtsBbox(bounds) != 0) {
                 setError(p.error, 2, 39);
                 return -1;
             }
             return 1;
         }},
        {"-cutline", nullptr, [](GlobalParse& p) {
             // Recognised only to stop with a specific message. Without this entry, and the one
             // for -bbox below, the word would match nothing and be taken for the first input
             // path.
             setError(p.error, 2, 10);
             return -1;
         }},
        {"-bbox", nullptr, [](GlobalParse& p) {
             setError(p.error, 2, 11);
             return -1;
         }},
    };
    return options;
}

// One global option: 1 consumed, 0 not a global option, -1 error.
int parseOneGlobalOption(GlobalParse& p)
{
    // The unary plus turns each lambda into a plain function pointer, which gives the list one
    // common type. A sub-parser that returns 0 must leave the cursor where it was, because the
    // next one tries the same argument.
    for (auto subParser : {+[](GlobalParse& q) { return parseProfileOptions(q.cursor, q.job, &q.deprecated, q.error); },
                           +[](GlobalParse& q) { return parseFormatOptions(q.cursor, q.job, q.error); },
                           +[](GlobalParse& q) { return parseColorOptions(q.cursor, q.job, nullptr, 1, q.error); },
                           +parseFlagOption, +parseIntegerOption}) {
        // Both 1 and -1 end the search, so an error in one group is not hidden by a later group.
        if (const int result = subParser(p); result != 0) return result;
    }
    for (const GlobalOption& option : globalOptions()) {
        if (p.cursor.match(option.word) || (option.alias && p.cursor.match(option.alias))) {
            return option.handle(p);
        }
    }
    return 0;
}

// Runs after the last option because the settings may come in any order: -tiling_bbox before
// -custom is fine and must not warn. These are warnings only and change neither the job nor the
// result.
void printCombinationWarnings(const GlobalParse& p)
{
    const TilingJob& job = p.job;
    // Both tests are needed: a preset grid can share the custom profile, and the tiling options
    // have no effect on it.
    const bool customGrid = job.profile() == kProfileCustom && job.preset() == kCustomPresetId;
    if (p.tilingOptionGiven && !customGrid) {
        printToConsole("\nWarning: Tiling options are only in effect with -custom tiling.\n");
    }
    if (!p.deprecated.word.empty()) {
        // Writes the job's current profile in today's words, so the user can copy the replacement
        // from the message.
        std::string profile;
        TilingProfile::toArguments(profile, job);
        printToConsole(formatText("\nWarning: Using old deprecated custom preset: %s.\n  Change to: \n%s\n",
                                  p.deprecated.word.c_str(), profile.c_str()));
    }
    if (job.storeKind() == kStoreMbtiles && job.profile() != kProfileMercator) {
        printToConsole("\nWarning: MBTiles output format should be used only for Mercator profile!\n");
    }
    // A zero return means that a colour was set explicitly; null is passed because the colour
    // itself is not needed.
    if (job.explicitBackgroundColor(nullptr) == 0 && job.tileFormat().kind == TileFormatSelection::Transparent) {
        printToConsole("\nWarning: Using explicit background color in combination with transparent format!\n");
    }
    // The Mercator grid keeps its zoom-0 pixel size: other tile sizes cover
    // other areas than the web map tiles of the same address.
    TileSize size;
    // size is read only after explicitTileSize has returned 0 and filled it. -tile_size 512 512
    // warns, while 256 256 or no -tile_size at all does not.
    if (job.profile() == kProfileMercator && job.explicitTileSize(&size) == 0 && (size.width != 256 || size.height != 256)) {
        printToConsole("\nWarning: -tile_size other than 256 256 with the Mercator profile gives tiles that do not "
                       "fit the web map grid viewers expect. Use -scale 2 (or -mercator@2x) for 512-pixel tiles.\n");
    }
}

}  // namespace

int parseJobOptionAfterAnInput(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error)
{
    // Options of the whole job that the usage text lists among an input's.
    static constexpr std::string_view kWords[] = {"-vector_tile_size", "-vector_compress", "-vector_no_compress",
                                                  "-overviews_resampling", "-downsampling"};
    // Null at the end of the arguments, which the next line tests before it compares the word with
    // the list.
    const char* word = cursor.current();
    if (!word || std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) return 0;
    // A new GlobalParse is enough because none of the words listed above uses the state kept
    // between options. A word that does, such as -wo, would lose its value here, since only
    // parseGlobalOptions hands the collected list to the job.
    GlobalParse p(cursor, job, error);
    return parseOneGlobalOption(p);
}

// Reads options until the first argument that none of the parsers knows and leaves the cursor on
// it for the caller. Options before a failing one have already changed the job when -1 is
// returned.
int parseGlobalOptions(TilingJob& job, ArgumentCursor& cursor, ErrorInfo* error)
{
    GlobalParse p(cursor, job, error);
    while (!cursor.atEnd()) {
        // Cancelling returns 0 like a normal end, before the collected warp options are handed
        // over; a caller that must tell the two apart asks isCancelled itself.
        if (isCancelled(job)) return 0;
        // Progress counts arguments, not options: with -tile_size 512 512 in.tif it reports 0 of 4
        // and then 3 of 4.
        reportProgress(job, kStageOpening, cursor.index(), cursor.count());
        const int result = parseOneGlobalOption(p);
        if (result < 0) return -1;
        if (result == 0) break;  // the first input path
    }
    // The setter is called only when -wo was given, so a command line without it leaves the job's
    // warp options untouched.
    if (p.warpOptionsGiven) job.setWarpOptions(p.warpOptions);
    printCombinationWarnings(p);
    return 0;
}
