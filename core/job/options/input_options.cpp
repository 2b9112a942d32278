// The options that follow one input path.

#include <array>
#include <memory>
#include <vector>

#include <gdal.h>

#include "job/cutlines/cutline_loader.h"
#include "job/georef/georeference_file.h"
#include "job/inputs/input.h"
#include "job/job_callbacks.h"
#include "job/options/console_output.h"
#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "job/validators.h"

namespace {

// Reads the options behind one input path and applies them to that input, stopping at the first
// argument that is no option, which the caller takes as the next path. parseInputOptions loops
// over parseOneInputOption, whose handlers return 1 or -1 and share one InputParse. Most values go
// to the input at once, but ground control points, warp options and checks that depend on several
// options wait for finishInput. Handlers read their values before they use the input, so the
// cursor also moves past the options of a skipped input.
enum CountedOption { kCountSrs, kCountNodata, kCountResampling, kCountZoom, kCountWo, kCountedOptions };

// Indexed by CountedOption, so the order here must match the enum; a swapped pair would count one
// option under another's name.
constexpr std::array<int32_t InputOptionCounters::*, kCountedOptions> kCounterFields = {
    &InputOptionCounters::srs, &InputOptionCounters::nodata, &InputOptionCounters::resampling,
    &InputOptionCounters::zoom, &InputOptionCounters::wo};

// What the parse of one input remembers between its options.
struct InputParse {
    InputParse(TilingJob& parsedJob, Input* parsedInput, ArgumentCursor& argumentCursor,
               InputOptionCounters& optionCounters, ErrorInfo* errorRecord)
        : job(parsedJob), input(parsedInput), cursor(argumentCursor), counters(optionCounters),
          error(parsedInput ? errorRecord : nullptr), path(parsedInput ? parsedInput->path() : std::string())
    {
    }

    // Options such as -report change the job itself, even when they stand behind a skipped input.
    TilingJob& job;
    Input* input;  // null: a skipped input, nothing is applied
    ArgumentCursor& cursor;
    InputOptionCounters& counters;
    ErrorInfo* error;  // null for a skipped input
    std::string path;
    // Collected until the options end, because attachGcps needs the full list and the final
    // georeference.
    std::vector<GDAL_GCP> gcps;
    std::vector<std::string> warpOptions;
    bool warpOptionsGiven = false;
    // Set by a georeference read from a file and by -gt without an SRS. Later -gcp and -corners
    // options are then refused. -bbox and -gt with an SRS leave it false, so points may still
    // follow them.
    bool nonGcpGeoreference = false;
    bool cornersGiven = false;
    bool tpsGiven = false;
    bool orderGiven = false;
    bool bandsGiven = false;
    bool bandDescriptionsGiven = false;
    bool dataScaleGiven = false;
    // Marks what this input has already added to the shared counters.
    std::array<bool, kCountedOptions> counted{};
};

// Counts inputs, not occurrences: "-wo A -wo B" behind one input adds 1. The warning about options
// set only for the last input relies on this, as it looks for a counter of exactly 1.
void countOption(InputParse& p, CountedOption which)
{
    if (!p.input || p.counted[which]) return;
    p.counted[which] = true;
    ++(p.counters.*kCounterFields[which]);
}

// Returns -1 so that a handler can record the error and stop in one return statement;
// missingArgument and fail work the same way with other codes.
int invalidArgument(InputParse& p, const std::string& word)
{
    setError(p.error, 2, 1, p.path, word);
    return -1;
}

int missingArgument(InputParse& p, const char* word)
{
    setError(p.error, 2, 4, p.path, word);
    return -1;
}

int fail(InputParse& p, int code)
{
    setError(p.error, 2, code, p.path);
    return -1;
}

// Returns 1 on success and 0 on failure. It stops at the first argument that is not a number, and
// the numbers before it stay consumed.
int readInputNumbers(ArgumentCursor& cursor, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!cursor.nextDouble(&values[i])) return 0;
    }
    return 1;
}

// Tells an SRS from a number without consuming it: "EPSG:4326" starts with a letter, "-180" and
// ".5" do not. Only ASCII letters count, and a null text gives false.
bool startsWithLetter(const char* text)
{
    return text && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// ---- georeferencing ---------------------------------------------------------

int parseBbox(InputParse& p)
{
    Bounds bounds;
    if (!parseBounds(p.cursor, &bounds)) return invalidArgument(p, "-bbox");
    if (!p.input) return 1;
    auto georeference = std::make_unique<Georeference>();
    Georeference::fromBounds(bounds, georeference.get());
    p.input->setGeoreference(std::move(georeference));
    return 1;
}

int parseGeoreferenceFile(InputParse& p)
{
    // Points given earlier rule out this option even if the file turns out to hold only an SRS.
    if (!p.gcps.empty()) return fail(p, 12);
    std::string file;
    if (!p.cursor.nextString(&file)) return missingArgument(p, "-georeference");
    if (!p.input) return 1;
    GeoreferenceFile found;
    if (loadGeoreferenceFile(&found, file) != 0) {
        setError(p.error, 2, 6, file, "georeference");
        return -1;
    }
    // The file may supply an SRS, a georeference or both. With an SRS alone the flag below stays
    // false, so -gcp can still follow.
    if (found.srsFound) p.input->setSrs(found.srsWkt);
    if (found.georeferenceFound) {
        p.input->setGeoreference(std::make_unique<Georeference>(*found.georeference));
        p.nonGcpGeoreference = true;
    }
    return 1;
}

// "-gt [srs] posX scaleX rotX posY rotY scaleY"
int parseGeoTransform(InputParse& p)
{
    std::string srsWkt;
    // Must be decided before parseSrsText moves the cursor, since the choice also governs the
    // conflict check and how the georeference is built.
    const bool withSrs = startsWithLetter(p.cursor.current());
    if (withSrs && !parseSrsText(p.cursor, &srsWkt)) return invalidArgument(p, "-geotransform");
    GeoTransform transform{};
    if (!readInputNumbers(p.cursor, transform.data(), 6)) return invalidArgument(p, "-geotransform");
    // Points can be combined only with a geotransform that brings its own SRS; attachGcps later
    // joins the two.
    if (!withSrs && !p.gcps.empty()) return fail(p, 13);

    auto georeference = std::make_unique<Georeference>();
    if (withSrs) {
        Georeference::createGeoTransform(georeference.get());
        // The georeference is built before the input is looked at, so a bad geotransform ends the
        // parse of a skipped input as well.
        if (Georeference::fromGeoTransformWithSrs(transform, srsWkt, georeference.get()) != 0) {
            return invalidArgument(p, "-geotransform");
        }
    } else {
        if (Georeference::fromGeoTransform(transform, georeference.get()) != 0) {
            return invalidArgument(p, "-geotransform");
        }
        p.nonGcpGeoreference = true;
    }
    if (p.input) p.input->setGeoreference(std::move(georeference));
    return 1;
}

int parseGcp(InputParse& p)
{
    if (p.nonGcpGeoreference) return fail(p, 14);
    double values[4] = {};
    if (!readInputNumbers(p.cursor, values, 4)) return invalidArgument(p, "-gcp");
    // Zeroed first, so the id and info pointers are null and the elevation starts at 0.
    GDAL_GCP point{};
    point.dfGCPPixel = values[0];
    point.dfGCPLine = values[1];
    point.dfGCPX = values[2];
    point.dfGCPY = values[3];
    // The result is ignored on purpose: in "-gcp 0 0 10 50 -gcp ..." the fifth argument is no
    // number, and the point is kept without an elevation.
    p.cursor.nextDouble(&point.dfGCPZ);  // the elevation is optional
    p.gcps.push_back(point);
    return 1;
}

int parseCorners(InputParse& p)
{
    // Only earlier options are checked here. Points that come after -corners are accepted and
    // settled in attachGcps.
    if (!p.gcps.empty() || p.nonGcpGeoreference) return fail(p, 15);
    std::array<double, 6> corners{};
    if (!readInputNumbers(p.cursor, corners.data(), 6)) return invalidArgument(p, "-corners");
    // Lets finishInput supply a default SRS, which cannot be decided yet because -srs may still
    // follow.
    p.cornersGiven = true;
    if (!p.input) return 1;
    auto georeference = std::make_unique<Georeference>();
    if (Georeference::fromCorners(corners, p.input->width(), p.input->height(), georeference.get()) != 0) {
        return invalidArgument(p, "-corners");
    }
    p.input->setGeoreference(std::move(georeference));
    return 1;
}

// ---- cutlines ---------------------------------------------------------------------

int parseCutlineFile(InputParse& p, int projected, const char* word)
{
    std::string file;
    if (!p.cursor.nextString(&file)) return missingArgument(p, word);
    // Only these two spellings are keywords; "Ignore" would be opened as a file.
    if (file == "ignore" || file == "IGNORE") {
        if (p.input) p.input->setApplyCutline(0);
        return 1;
    }
    if (!p.input) return 1;
    std::unique_ptr<Cutline> cutline;
    ErrorInfo loaderError;
    // A loader that reports success but delivers no cutline is treated as a failure too.
    if (loadCutline(file, p.input, projected, &cutline, &loaderError) != 0 || !cutline) {
        // The loader's own error is preferred because it is more specific; the general one only
        // fills the gap when it left none.
        if (hasError(&loaderError)) swapError(p.error, &loaderError);
        else setError(p.error, 2, 6, file, "cutline");
        return -1;
    }
    // An error record filled on success is a warning. It is printed here and kept out of p.error,
    // so parsing goes on.
    if (hasError(&loaderError)) {
        printToConsole(formatText("\nWarning: File %s: %s\n", p.path.c_str(), errorMessage(&loaderError)));
    }
    p.input->setCutline(std::move(cutline));
    return 1;
}

int parseCutlineWkt(InputParse& p)
{
    std::string wkt;
    if (!p.cursor.nextString(&wkt)) return missingArgument(p, "-cutline_wkt");
    if (!p.input) return 1;
    std::unique_ptr<Cutline> cutline;
    ErrorInfo loaderError;
    if (cutlineFromWkt(wkt, 0, &cutline, &loaderError) != 0 || !cutline) {
        // The loader's message is not passed on; the error names the input and quotes the WKT
        // instead.
        setError(p.error, 2, 7, p.path, "WKT cutline", wkt);
        return -1;
    }
    p.input->setCutline(std::move(cutline));
    return 1;
}

// ---- values shared with the global options ----------------------------------------

int parseResampling(InputParse& p)
{
    int kind = 0;
    if (!parseResamplingName(p.cursor, &kind)) return invalidArgument(p, "-resampling");
    if (p.input && p.input->setResampling(kind) != 0) return invalidArgument(p, "-resampling");
    // Reached only once the value is accepted, so a refused one is not counted.
    countOption(p, kCountResampling);
    return 1;
}

// "embedded" 1, "global" 0, or -1 (nothing consumed) for anything else.
int parseEmbeddedOrGlobal(ArgumentCursor& cursor)
{
    if (cursor.match("embedded")) return 1;
    if (cursor.match("global")) return 0;
    return -1;
}

int parseNodata(InputParse& p)
{
    // Tried first because the keywords and the colour share one position. The result, 1 or 0, is
    // passed straight to the setter.
    if (const int embedded = parseEmbeddedOrGlobal(p.cursor); embedded >= 0) {
        if (p.input) p.input->setNodataEmbedded(embedded);
    } else {
        RgbColor color;
        // All three components are required: "-nodata 0 0 0" is complete, while a single grey
        // value fails.
        if (!p.cursor.nextInt(&color.r) || !p.cursor.nextInt(&color.g) || !p.cursor.nextInt(&color.b)) {
            return invalidArgument(p, "-nodata");
        }
        if (p.input && p.input->setNodata(color) != 0) return invalidArgument(p, "-nodata");
    }
    countOption(p, kCountNodata);
    return 1;
}

int parseSrs(InputParse& p)
{
    if (const int embedded = parseEmbeddedOrGlobal(p.cursor); embedded >= 0) {
        if (p.input) p.input->setSrsEmbedded(embedded);
        // Returns before countOption, so these keywords do not count as an SRS given for the
        // input; -nodata counts its keywords.
        return 1;
    }
    std::string wkt;
    if (!parseSrsText(p.cursor, &wkt)) return invalidArgument(p, "-srs");
    if (p.input) p.input->setSrs(wkt);
    countOption(p, kCountSrs);
    return 1;
}

int parseWarpOption(InputParse& p)
{
    std::string option;
    if (!p.cursor.nextString(&option)) return missingArgument(p, "-wo");
    // Options add up over repeated -wo and are handed over as one list in finishInput.
    p.warpOptions.push_back(option);
    p.warpOptionsGiven = true;
    countOption(p, kCountWo);
    return 1;
}

int parseInputZoom(InputParse& p)
{
    ZoomRange range;
    if (!parseZoomRange(p.cursor, &range) || !isValidZoomRange(range)) return invalidArgument(p, "-zoom");
    if (p.input) p.input->setZoomRange(range);
    countOption(p, kCountZoom);
    return 1;
}

int parseInputTps(InputParse& p)
{
    // -tps and -order exclude each other in either sequence; parseInputOrder holds the matching
    // check.
    if (p.orderGiven) return fail(p, 9);
    p.tpsGiven = true;
    if (p.input) p.input->setTransformOrder(3);
    return 1;
}

int parseInputOrder(InputParse& p)
{
    if (p.tpsGiven) return fail(p, 9);
    int order = 0;
    if (!p.cursor.nextInt(&order)) return missingArgument(p, "-order");
    p.orderGiven = true;
    if (!isValidGcpTransformKind(order)) return invalidArgument(p, "-order");
    if (!p.input) return 1;
    // The value 3 is what -tps passes to setTransformOrder, so an order of 3 left as it is would
    // select that transform instead of a polynomial.
    if (order == 3) {
        printToConsole(formatText("\n%s: Warning: Order 3 is not supported. Reverted to order 2.\n", p.path.c_str()));
        order = 2;
    }
    p.input->setTransformOrder(order);
    return 1;
}

// ---- bands ------------------------------------------------------------------------

int parseBand(InputParse& p)
{
    // Bands are chosen by number or by description, never both; parseBandDescription refuses the
    // reverse case.
    if (p.bandDescriptionsGiven) return fail(p, 16);
    int band = 0;
    if (!p.cursor.nextInt(&band)) return missingArgument(p, "-b");
    p.bandsGiven = true;
    // Channels are added in the order given, so "-b 3 -b 2 -b 1" adds band 3 first.
    if (p.input && p.input->addChannelBand(band) != 0) return invalidArgument(p, "-b");
    return 1;
}

int parseBandDescription(InputParse& p)
{
    if (p.bandsGiven) return fail(p, 16);
    std::string text;
    if (!p.cursor.nextString(&text)) return missingArgument(p, "-band_desc");
    p.bandDescriptionsGiven = true;
    if (p.input && p.input->addBandByDescription(text) != 0) {
        return invalidArgument(p, formatText("-band_desc %s - description not found", text.c_str()));
    }
    return 1;
}

// "-data_scale [min] max"
int parseDataScale(InputParse& p)
{
    DataRange range{0.0, 0.0};
    if (!p.cursor.nextDouble(&range.max)) return missingArgument(p, "-data_scale [min] max");
    double second = 0.0;
    // The first number is taken as the maximum until a second one follows. "-data_scale 4000"
    // gives 0 to 4000; "-data_scale 100 4000" first stores 100 as the maximum, then moves it to
    // the minimum and gives 100 to 4000.
    if (p.cursor.nextDouble(&second)) range = {range.max, second};
    p.dataScaleGiven = true;
    if (p.input && p.input->addBandDataScale(range) != 0) return invalidArgument(p, "-data_scale [min] max");
    return 1;
}

// ---- the option table -------------------------------------------------------------

using InputHandler = int (*)(InputParse&);

struct InputOption {
    const char* word;
    const char* alias;  // a second word, or null
    InputHandler handle;     // 1, or -1 with the error filled
};

// Handlers start at the option's first value, as the word itself has been matched. The lambdas
// capture nothing, which lets them convert to plain function pointers.
constexpr InputOption kInputOptions[] = {
    {"-bbox", nullptr, parseBbox},
    {"-cutline", nullptr, [](InputParse& p) { return parseCutlineFile(p, 0, "-cutline"); }},
    {"-cutline_proj", nullptr, [](InputParse& p) { return parseCutlineFile(p, 1, "-cutline_proj"); }},
    {"-cutline_wkt", nullptr, parseCutlineWkt},
    {"-georeference", nullptr, parseGeoreferenceFile},
    {"-gt", "-geotransform", parseGeoTransform},
    {"-resampling", "-alg", parseResampling},
    {"-nodata", nullptr, parseNodata},
    {"-ignore_alpha", nullptr, [](InputParse& p) {
         if (p.input) p.input->setIgnoreAlpha(1);
         return 1;
     }},
    {"-srs", nullptr, parseSrs},
    {"-wo", nullptr, parseWarpOption},
    {"-zoom", nullptr, parseInputZoom},
    {"-gcp", nullptr, parseGcp},
    {"-tps", nullptr, parseInputTps},
    {"-order", nullptr, parseInputOrder},
    {"-corners", nullptr, parseCorners},
    {"-b", nullptr, parseBand},
    {"-band_desc", nullptr, parseBandDescription},
    {"-data_scale", nullptr, parseDataScale},
};

// One option of the input: 1 consumed, 0 not an input option, -1 error.
int parseOneInputOption(InputParse& p)
{
    if (p.cursor.match("-report")) {
        p.job.runFlags().report = 1;
        p.job.runFlags().reportStatistics = 1;
        return 1;
    }
    // Any result but 0 is final, whether consumed or failed; 0 passes the same argument on to the
    // next group.
    if (const int result = parseVectorLayerOptions(p.cursor, p.job, p.input, p.error); result != 0) return result;
    if (const int result = parseColorOptions(p.cursor, p.job, p.input, p.input != nullptr, p.error); result != 0) {
        return result;
    }
    for (const InputOption& option : kInputOptions) {
        if (p.cursor.match(option.word) || (option.alias && p.cursor.match(option.alias))) return option.handle(p);
    }
    // Tried last, so the input's own meaning of a word wins. A 0 from here ends the options of
    // this input.
    return parseJobOptionAfterAnInput(p.job, p.cursor, p.error);
}

// ---- end of the input's options ------------------------------------------------------

int attachGcps(InputParse& p)
{
    if (p.gcps.empty()) return 0;
    // One or two points are an error, not a reason to fall back to another georeference.
    if (p.gcps.size() < 3) return fail(p, 17);
    GcpList list;
    GcpList::create(static_cast<int>(p.gcps.size()), p.gcps.data(), &list);
    const Georeference* explicitGeoreference = p.input->explicitGeoreference();
    if (!explicitGeoreference) {
        auto georeference = std::make_unique<Georeference>();
        Georeference::fromGcps(std::move(list), georeference.get());
        p.input->setGeoreference(std::move(georeference));
        return 0;
    }
    // Points go with a geotransform that has its own SRS; other explicit
    // georeferences ("-bbox", "-corners") take precedence over them.
    auto combined = std::make_unique<Georeference>(explicitGeoreference->clone());
    // Works on a clone, so a georeference that refuses the points leaves the input as it was. The
    // refusal is no error: the points are dropped.
    if (combined->setGcps(std::move(list)) == 0) p.input->setGeoreference(std::move(combined));
    return 0;
}

void completeDataScales(InputParse& p)
{
    Input& input = *p.input;
    if (!input.needsScaling()) setError(p.error, 2, 18, p.path);  // a warning: parsing goes on
    DataRange range;
    // One range for a single band or channel is added twice more, giving three like the red, green
    // and blue channels. Several ranges, or one range for several channels, stay as given.
    if (input.dataScaleCount() == 1 && (input.bandCount() == 1 || input.channelCount() == 1) &&
        input.explicitDataScale(0, &range) == 0) {
        input.addBandDataScale(range);
        input.addBandDataScale(range);
    }
}

int completeBands(InputParse& p)
{
    Input& input = *p.input;
    if (p.bandsGiven) {
        // "-b 2" alone becomes bands 2, 2, 2. Two bands are not extended and fail the check below.
        if (input.channelCount() == 1) {  // a grey band shown as red, green and blue
            const int band = input.sourceBandForChannel(0);
            input.addChannelBand(band);
            input.addChannelBand(band);
        }
        if (input.channelCount() < 3) return fail(p, 19);
    }
    // Descriptions are not repeated the way a single band number is, so at least three must be
    // given.
    if (p.bandDescriptionsGiven && input.bandDescriptionCount() < 3) return fail(p, 20);
    return 0;
}

int finishInput(InputParse& p)
{
    Input& input = *p.input;
    // Runs after the last option, so an -srs on either side of -corners prevents the default.
    if (p.cornersGiven && input.srs(nullptr) < 0) {
        printToConsole(formatText("\n%s: Warning: Missing -srs. Automatically set WGS84 (EPSG:4326).\n", p.path.c_str()));
        input.setSrs(p.job.presetTable()[1].srsWkt);
        countOption(p, kCountSrs);
    }
    if (p.warpOptionsGiven) input.setWarpOptions(p.warpOptions);
    if (attachGcps(p) != 0) return -1;
    // Must run before completeBands. With "-b 2 -data_scale 4000" on a four-band image there is
    // one channel now, so the range is tripled; after completeBands there would be three channels
    // and the range would stay single.
    if (p.dataScaleGiven) completeDataScales(p);
    return completeBands(p);
}

}  // namespace

// Returns 0 when the options end or the job is cancelled, and -1 on an error, after which the
// caller removes the input.
int parseInputOptions(TilingJob& job, Input* input, ArgumentCursor& cursor, InputOptionCounters& counters,
                      ErrorInfo* error)
{
    InputParse p(job, input, cursor, counters, error);
    while (!cursor.atEnd()) {
        // Leaves without finishInput, so collected points and warp options are not applied to a
        // cancelled job.
        if (isCancelled(job)) return 0;
        reportProgress(job, kStageOpening, cursor.index(), cursor.count());
        const int result = parseOneInputOption(p);
        if (result < 0) return -1;
        // The cursor still stands on the unmatched argument, which the caller reads as a path.
        if (result == 0) break;  // the next input path
    }
    // finishInput dereferences the input, so a skipped one must not reach it.
    return input ? finishInput(p) : 0;
}
