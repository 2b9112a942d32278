/*
 * Sets up GDAL for the process and holds the settings and inputs of one tiling job. Each option
 * sits in a slot with a value and a marker: setters check and store, and many getters return the
 * explicit value or else work one out from the profile, output path or inputs. Inputs are owned by
 * a list that a separate drawing order refers to by index, so removal must renumber both. The
 * markers' change counts add up to one sum that shows whether the job has changed since it was
 * last prepared. GDAL setup and the front-end flag come before the first job.
 */
#include "job/tiling_job.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "job/base/gdal_messages.h"
#include "job/base/utilities.h"
#include "job/base/waiting_files.h"
#include "job/color/color_correction.h"
#include "job/color/color_vrt.h"
#include "job/georef/srs_functions.h"
#include "job/inputs/wmts_memory_files.h"
#include "job/options/option_parser.h"
#include "job/tasks/task_file.h"
#include "job/validators.h"
#include "render/platform/platform.h"
#include "render/platform/sqlite_value_limit.h"
#include "velmora_config.h"

namespace {

// Copied into each job by reset(), so a change reaches an existing job only at its next clear().
// Atomic, because jobs may be built on other threads than the one that sets it.
std::atomic<bool> graphicalFrontEnd{false};

// A value of at least two characters counts as given; one character is
// treated as absent.
bool environmentValueGiven(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::strlen(value) >= 2;
}

void setDefaultUnlessGiven(const char* name, const char* value)
{
    // A value set through CPLSetConfigOption wins over the environment variable of the same name,
    // so the environment has to be looked at first.
    if (!environmentValueGiven(name)) CPLSetConfigOption(name, value);
}

// GDAL's MEM driver opens "MEM:::DATAPOINTER=address,..." as a raster at
// whatever address the name gives: a VRT naming one would have the program
// read any memory (a crash, or its own memory drawn into tiles). Only the
// driver's creation of datasets in memory is used.
void withdrawMemoryAddressOpening()
{
    if (GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM")) memory->pfnOpen = nullptr;
}

std::string trailingSlashRemoved(std::string path)
{
    // A lone "/" is kept, since removing it would turn the root into an empty path. One separator
    // goes at most: "/out/alps/" becomes "/out/alps".
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

std::string baseName(const std::string& path)
{
    // Folder and extension are both dropped: "/maps/alps.tif" gives "alps". The returned text lies
    // in a buffer that GDAL reuses, so it is copied into the string at once.
    return CPLGetBasename(path.c_str());
}

}  // namespace

void setGraphicalFrontEnd(bool graphical) { graphicalFrontEnd = graphical; }
bool isGraphicalFrontEnd() { return graphicalFrontEnd; }

int availableThreadCount()
{
    return std::max(1, processorCount());
}

// Run once before any job opens data. The steps depend on their order: the SQLite limit precedes
// every database, configuration options precede the drivers that may read them, and the MEM driver
// can be changed only once registration has created it. Returns -1 with the error filled when the
// GDAL data can't be set up; nothing is registered then.
int initGdalEnvironment(ErrorInfo* error)
{
    // Before GDAL or PROJ opens any database.
    limitSqliteValueLength();
    if (setupGdalData() != 0) {
        setError(error, 1, 0, "Can't get path to the executable");
        return -1;
    }
    setDefaultUnlessGiven("JP2KAK_THREADS", "0");
    setDefaultUnlessGiven("ECW_CACHE_MAXOPEN", "1");
    // Coordinates are taken as longitude, latitude even for systems whose authority lists latitude
    // first. Unlike the two defaults above, this replaces a value from the environment, because x
    // and y would otherwise change places.
    CPLSetConfigOption("OSR_DEFAULT_AXIS_MAPPING_STRATEGY", "TRADITIONAL_GIS_ORDER");
    GDALAllRegister();
    withdrawMemoryAddressOpening();
    initColorCorrection();
    // The quiet handler only stops the printing: GDAL still records the last error, which can be
    // read after a failed call.
    CPLSetErrorHandler(gdalMessagesWanted() ? CPLDefaultErrorHandler : CPLQuietErrorHandler);
    cpuCount();
    return 0;
}

std::string defaultAttribution(bool plain)
{
    if (plain) return std::string("Rendered with Velmora Engine <") + VELMORA_WEB_URL + ">";
    return std::string("<a href=\"") + VELMORA_WEB_URL + "\">Rendered with Velmora Engine</a>";
}

// --- life cycle ------------------------------------------------------------------

TilingJob::TilingJob()
{
    // Nothing is kept here: application-level options start empty too, unlike in clear().
    reset(false);
}

TilingJob::~TilingJob()
{
    removeTemporaryFolder();
    releaseContents(false);
    releaseWmtsInput(this);
}

// Makes the job ready for another use. Contents are released before the options are reset, and
// both steps keep what belongs to the application: its options, the hosting key, the two hooks and
// the watermark image.
void TilingJob::clear()
{
    releaseContents(true);
    reset(true);
}

int TilingJob::parseArguments(int count, const char* const* arguments, ErrorInfo* error)
{
    // The leading :: is needed: inside the class the member's name hides the free function of the
    // same name.
    return ::parseArguments(*this, count, arguments, error);
}

int TilingJob::writeTaskFile(const char* path, ErrorInfo* error) const
{
    return ::writeTaskFile(*this, path, error);
}

void TilingJob::releaseContents(bool keepApplicationOptions)
{
    invalidInputPaths_.clear();
    inputs_.clear();  // frees the links that read the inputs' layers
    outputLayers_.clear();
    drawingOrder_.clear();
    cutline_.reset();
    if (!keepApplicationOptions) watermarkImage_.reset();
}

void TilingJob::reset(bool keepApplicationOptions)
{
    // Fixed until the next reset. storeKind() and setWmtsUrl() read this copy, so a job doesn't
    // change its behaviour halfway when the global flag does.
    frontEnd_ = isGraphicalFrontEnd();
    if (!keepApplicationOptions) {
        loadingInterrupt_ = nullptr;
        inputCheck_ = nullptr;
        hostingKey_.clear();
    }
    for (const JobOptionInfo& info : jobOptionTable()) {
        // Application-level slots keep both value and marker, so their change counts also remain
        // in the sum.
        if (keepApplicationOptions && info.applicationLevel) continue;
        JobOptionSlot& s = slot(info.id);
        s.marker.reset();
        // With the value emptied as well as the marker, no earlier setting can show through and
        // the getters fall back to their defaults.
        s.value = std::monostate{};
    }
    inputKind_ = 0;
    wmtsTileTemplate_.clear();
    wmtsTileExtension_.clear();
    wmtsZooms_.clear();
    outputLayersMarker_.reset();
    colorOptionCount_ = 0;
    // Cleared together with the count; a flag left true would keep countColorOption() from
    // counting that option again.
    std::fill(std::begin(colorOptionCounted_), std::end(colorOptionCounted_), false);
    runFlags_ = RunFlags{};
    initError(&error_);
    presets_ = buildPresetTable();
    selectedPresetRow_ = -1;
    gridPrepared_ = false;
    plan_ = Plan{};
    // Markers start again from zero: forget the last preparation so that an
    // equal sum can never pass for an unchanged job.
    recordedChangeCount_ = -1;
}

void TilingJob::copyApplicationOptions(const TilingJob& from)
{
    for (const JobOptionInfo& info : jobOptionTable()) {
        // The whole slot is assigned, marker included, so an option not set in the source becomes
        // not set here as well.
        if (info.applicationLevel) slot(info.id) = from.slot(info.id);
    }
    hostingKey_ = from.hostingKey_;
    loadingInterrupt_ = from.loadingInterrupt_;
    inputCheck_ = from.inputCheck_;
}

// Compared with the sum recorded at the last preparation, so between resets it must never return
// to an earlier value. Suppose it is 10 and an input contributing 4 is removed: eraseInput() adds
// 4 + 1 to the retired count, giving 10 - 4 + 5 = 11 before the marker of the input list is
// counted.
int64_t TilingJob::changeCountSum() const
{
    int64_t sum = retiredChangeCount_;
    for (const JobOptionSlot& s : slots_) sum += s.marker.changeCount;
    for (const auto& input : inputs_) sum += input->changeCountSum();
    return sum + outputLayersChangeCount();
}

// --- generic integer options ---------------------------------------------------------

int TilingJob::intOption(JobOption id) const
{
    // The pointer is null when the option isn't set; the default then comes from the option table,
    // so it is kept in one place for all integer options.
    const int* value = valueIfSet<int>(id);
    return value ? *value : jobOptionInfo(id).defaultInt;
}

int TilingJob::setIntOption(JobOption id, int value)
{
    const IntValidator valid = jobOptionInfo(id).validator;
    // An option without a validator takes any integer. A refused value leaves the earlier value
    // and its marker as they were.
    if (valid && !valid(value)) return -1;
    storeValue(id, value);
    return 0;
}

// --- inputs ----------------------------------------------------------------------------

Input* TilingJob::input(int index) const
{
    if (index < 0 || index >= inputCount()) return nullptr;
    return inputs_[static_cast<size_t>(index)].get();
}

int TilingJob::inputKind() const
{
    // The marker decides, not the field: after the last input is removed inputKind_ still holds
    // the old kind. 1 stands for raster, 2 for vector and 0 for no kind yet.
    return isOptionSet(JobOption::InputKind) ? inputKind_ : 0;
}

int TilingJob::invalidInputPaths(std::vector<std::string>* out) const
{
    // Returns 1 when there are such paths and 0 when there are none, in which case out isn't
    // touched.
    if (invalidInputPaths_.empty()) return 0;
    if (out) *out = invalidInputPaths_;
    return 1;
}

// A failed open leaves the list of inputs as it was. The returned pointer is borrowed: the job
// owns the input until it is removed, taken or cleared.
Input* TilingJob::addInput(const std::string& path, ErrorInfo* error)
{
    std::unique_ptr<Input> input = openInput(path, error);
    return input ? appendInput(std::move(input)) : nullptr;
}

// Opens an input without adding it to the list; appendInput() does that. The tests run from cheap
// to costly, and those for waiting files and the application's check must precede the opens, which
// read the file. With a WMTS URL set the path need not be a local file, so these file tests are
// skipped.
std::unique_ptr<Input> TilingJob::openInput(const std::string& path, ErrorInfo* error)
{
    if (profile() == kProfileRaster && !inputs_.empty()) {
        setError(error, 10, 0);
        return nullptr;
    }
    // A folder can be one dataset (a folder of Shapefiles): the opens below
    // decide, and say so when neither can read it.
    if (!fileExists(path, "") && !isFolder(path) && !isOptionSet(JobOption::WmtsUrl)) {
        setError(error, 3, 0, path);
        return nullptr;
    }

    // GDAL and OGR would wait for good in the open of a FIFO named, or of
    // one beside it that they open with it.
    if (!isOptionSet(JobOption::WmtsUrl) && refuseWaitingFiles(path, error) != 0) return nullptr;
    // A result other than 0 refuses the input. No error is set here, so the caller sees what the
    // check itself wrote.
    if (!isOptionSet(JobOption::WmtsUrl) && inputCheck_ && inputCheck_(path, error) != 0) return nullptr;

    const int kind = inputKind();
    auto input = std::make_unique<Input>();
    // Each attempt gets its own error, because the choice of message below weighs both and the
    // second attempt would otherwise overwrite the first.
    ErrorInfo rasterError, vectorError;
    bool opened = false;
    // The kind of the inputs already held limits the attempts: with 1 only the raster open is
    // tried, with 2 only the vector open, with 0 raster first and then vector.
    if (kind != 2) opened = input->open(this, path, &rasterError) == 0;
    // A file the raster reads would wait or was refused by the check (a
    // VRT's source), or a VRT could not be looked into: said as it is, and
    // the vector open is not tried.
    if (!opened && input->filesRefused()) {
        swapError(error, &rasterError);
        return nullptr;
    }
    if (!opened && kind != 1) opened = input->openVector(this, path, &vectorError) == 0;

    if (!opened) {
        // These two flags mean that a side simply didn't recognise the file. Any other error
        // carries a reason worth passing on.
        const bool rasterRefused = rasterError.domain == 4 && rasterError.code == 0;
        const bool vectorRefused = hasError(&vectorError) && vectorError.code == 1 &&
                                   (vectorError.domain == 5 || vectorError.domain == 3);
        // When the job already has a kind, only that side was tried, and its refusal gives code 2.
        // Code 1, with the path, needs a refusal from both sides.
        if (kind == 2 && vectorRefused) {
            setError(error, 3, 2);
        } else if (kind == 1 && rasterRefused) {
            setError(error, 3, 2);
        } else if (kind == 0 && rasterRefused && vectorRefused) {
            setError(error, 3, 1, path);
        } else {
            // A file that opened as vector data but was refused (a profile
            // other than Mercator, a broken layer) is explained by the
            // vector side, not by the raster open that could not read it.
            const bool vectorSaysWhy = hasError(&vectorError) && !vectorRefused;
            // The raster message is used unless the vector side has a reason of its own. With
            // raster error 4/0 and a vector error of code 7, the vector text is kept; with another
            // raster error and a vector refusal of 5/1, the raster text is. A null message becomes
            // an empty string.
            const char* kept = hasError(&rasterError) && !vectorSaysWhy ? errorMessage(&rasterError)
                                                                        : errorMessage(&vectorError);
            setError(error, 1, 0, kept ? kept : "");
        }
        return nullptr;
    }

    // A raster that opened may still have a word for the user (a VRT file).
    if (!input->isVector() && hasError(&rasterError)) swapError(error, &rasterError);
    return input;
}

// The input must not be null. It gets no place in the drawing order yet; sortInputsByVisibility()
// gives it one.
Input* TilingJob::appendInput(std::unique_ptr<Input> input)
{
    const int newKind = input->isVector() ? 2 : 1;
    // True for the first input, and for the first one after the list was emptied, as inputKind()
    // is 0 then.
    if (inputKind() != newKind) {
        inputKind_ = newKind;
        slot(JobOption::InputKind).marker.set();
    }
    // Taken before the push, so the count equals the position the input is about to get. An
    // input's index always has to match its position in inputs_.
    input->setIndex(inputCount());
    inputs_.push_back(std::move(input));
    slot(JobOption::InputList).marker.set();
    return inputs_.back().get();
}

void TilingJob::removeInput(Input* input) { eraseInput(input, nullptr); }

// Passes ownership to the caller instead of destroying the input. The result is null when the job
// doesn't hold that input.
std::unique_ptr<Input> TilingJob::takeInput(Input* input)
{
    std::unique_ptr<Input> taken;
    eraseInput(input, &taken);
    return taken;
}

void TilingJob::eraseInput(Input* input, std::unique_ptr<Input>* taken)
{
    const auto found = std::find_if(inputs_.begin(), inputs_.end(),
                                    [&](const auto& held) { return held.get() == input; });
    if (found == inputs_.end()) return;
    const int removedIndex = static_cast<int>(found - inputs_.begin());
    // Keep the removed input's changes in the sum, so that the sum never
    // drops back to a value an earlier preparation recorded.
    retiredChangeCount_ += (*found)->changeCountSum() + 1;
    // Collected while the input is still in place: once it is erased, the links that tell which
    // output layers it fed may be gone.
    const std::vector<const VectorLayer*> fed = outputLayersFedBy(**found);
    if (taken) *taken = std::move(*found);
    inputs_.erase(found);  // its links go with its source layers, unless taken
    removeOutputLayersLeftEmpty(fed);
    // Later inputs move down by one: after index 1 of four is removed, the inputs at 2 and 3
    // become 1 and 2.
    for (int i = removedIndex; i < inputCount(); ++i) inputs_[static_cast<size_t>(i)]->setIndex(i);
    rebuildDrawingOrderAfterRemoval(removedIndex);
    // Frees the kind, so that the next input may be raster or vector again.
    if (inputs_.empty()) slot(JobOption::InputKind).marker.unset();
    slot(JobOption::InputList).marker.set();
}

void TilingJob::rebuildDrawingOrderAfterRemoval(int removedIndex)
{
    // Drops the removed index, then closes the gap in the numbering. With index 1 removed, {3, 1,
    // 0, 2} becomes {3, 0, 2} and then {2, 0, 1}. An index left too high would name the wrong
    // input or none.
    std::erase(drawingOrder_, removedIndex);
    for (int& index : drawingOrder_) {
        if (index > removedIndex) --index;
    }
}

// Orders inputs from the highest visibility to the lowest. Visibilities 5, 9, 5 on an empty order
// give {0}, then {1, 0}, then {1, 0, 2}: the last input stops behind the first because the
// comparison is strict. Starting at the size of the order works only while it holds exactly the
// indices below that size.
void TilingJob::sortInputsByVisibility()
{
    // Inputs without a place yet are inserted one by one; earlier places are
    // kept, and equal visibility keeps the order of addition.
    for (int index = static_cast<int>(drawingOrder_.size()); index < inputCount(); ++index) {
        const int visibility = inputs_[static_cast<size_t>(index)]->visibility();
        auto position = drawingOrder_.end();
        while (position != drawingOrder_.begin() &&
               inputs_[static_cast<size_t>(*(position - 1))]->visibility() < visibility) {
            --position;
        }
        drawingOrder_.insert(position, index);
    }
}

Input* TilingJob::inputAtDrawingPosition(int position) const
{
    if (position >= 0 && position < static_cast<int>(drawingOrder_.size())) {
        return input(drawingOrder_[static_cast<size_t>(position)]);
    }
    return input(position);  // inputs added after the last sort keep their own place
}

// Overwrites a single entry. A caller that swaps two inputs has to write both positions, so that
// each index again occurs once; sorting and removal count on that.
void TilingJob::setDrawingPosition(int position, int index)
{
    if (position < 0 || position >= static_cast<int>(drawingOrder_.size())) return;
    drawingOrder_[static_cast<size_t>(position)] = index;
}

// --- output and metadata ----------------------------------------------------------------

int TilingJob::outputPath(std::string* out) const
{
    return explicitValue(JobOption::OutputPath, out);
}

void TilingJob::setOutputPath(const std::string& path)
{
    // A path ending in a separator has an empty base name, which tilesetName() would then return.
    storeValue(JobOption::OutputPath, trailingSlashRemoved(path));
}

std::string TilingJob::workDirectory() const
{
    std::string folder;
    if (explicitWorkDirectory(&folder) == 0) return folder;
    // The folder isn't stored in the option, so the choice is made anew at each call while none is
    // set.
    chooseWorkingTempDirectory(&folder);
    return folder;
}

void TilingJob::setWorkDirectory(const std::string& path)
{
    storeValue(JobOption::WorkDirectory, trailingSlashRemoved(path));
}

// An explicit kind wins, then the extension of the output path, then the default for the front
// end. ".mbtiles" counts only in the Mercator profile; in another profile such a path falls
// through to the default. Without an output path the text is empty and no extension matches.
int TilingJob::storeKind() const
{
    int kind = 0;
    if (explicitStoreKind(&kind) == 0) return kind;
    std::string output;
    outputPath(&output);
    if (profile() == kProfileMercator && endsWith(output, ".mbtiles")) return kStoreMbtiles;
    if (endsWith(output, ".sqlite")) return kStoreSqlite;
    if (endsWith(output, ".gpkg")) return kStoreGeopackage;
    return frontEnd_ ? kStoreGeopackage : kStoreFolder;
}

// Tries the explicit name, then the output path, then the first input; -1 means that none of them
// exists. out may be null when only the existence of a name matters.
int TilingJob::tilesetName(std::string* out) const
{
    std::string text;
    if (explicitName(&text) == 0) {
        if (out) *out = text;
        return 0;
    }
    if (outputPath(&text) == 0) {
        if (out) *out = baseName(text);
        return 0;
    }
    if (!inputs_.empty()) {
        if (out) *out = baseName(inputs_.front()->path());
        return 0;
    }
    return -1;
}

std::string TilingJob::attribution(bool withDefault) const
{
    std::string text;
    // Without an explicit text the default is returned even if withDefault is false; that flag
    // only decides whether the default is appended to a given text.
    if (explicitAttribution(&text) != 0) return defaultAttribution(false);
    if (!withDefault) return text;
    return text + ", " + defaultAttribution(false);
}

int TilingJob::mbtilesCompatible() const
{
    int flag = 0;
    if (explicitMbtilesCompatible(&flag) == 0) return flag;
    return profile() == kProfileMercator && storeKind() == kStoreGeopackage ? 1 : 0;
}

int TilingJob::sparse() const
{
    int flag = 0;
    if (sparseSetting(&flag) == 0) return flag;
    return storeKind() == kStoreFolder ? 1 : 0;
}

int TilingJob::threadCount() const
{
    int threads = 0;
    // An explicit count can lower the number of threads but not raise it above the processors: 16
    // on a machine with 8 gives 8.
    if (explicitThreadCount(&threads) == 0) return std::min(threads, availableThreadCount());
    return availableThreadCount();
}

// --- tile format and encoders --------------------------------------------------------------

TileFormatSelection TilingJob::tileFormat() const
{
    TileFormatSelection format;
    if (explicitTileFormat(&format) == 0) return format;
    // Defaults depend on the profile, and garmin() is asked only within the geodetic one, so it
    // has no effect on the others.
    if (profile() == kProfileGeodetic) {
        if (garmin()) return {TileFormatSelection::Opaque, kFormatJpeg, kFormatJpeg};
        return {TileFormatSelection::Hybrid, kFormatJpeg, kFormatPng8a};
    }
    return {TileFormatSelection::Transparent, kFormatPng8, kFormatPng8a};
}

RgbColor TilingJob::backgroundColor() const
{
    // White stays in place when no colour is set, as the result of the getter isn't looked at.
    RgbColor color{255, 255, 255};
    explicitBackgroundColor(&color);
    return color;
}

int TilingJob::setBackgroundColor(const RgbColor& color)
{
    if (!isValidRgbColor(color)) return -1;
    storeValue(JobOption::BackgroundColor, color);
    return 0;
}

void TilingJob::setJpegAllowLarge(int flag)
{
    storeValue(JobOption::JpegAllowLarge, flag);
    // Configuration options are global to the process, so this affects other jobs too. Null
    // removes the setting, after which the environment or GDAL's own default applies again.
    CPLSetConfigOption("GDAL_ALLOW_LARGE_LIBJPEG_MEM_ALLOC", flag == 1 ? "YES" : nullptr);
}

void TilingJob::unsetJpegAllowLarge()
{
    unsetOption(JobOption::JpegAllowLarge);
    CPLSetConfigOption("GDAL_ALLOW_LARGE_LIBJPEG_MEM_ALLOC", nullptr);
}

// An explicit percentage wins, then the environment's cache size in bytes, then the table's
// default. 2147483648 bytes on a machine with 8589934592 give 25; fractions are cut off. If the
// memory size is unknown (0), the environment is passed over, which avoids a division by zero.
int TilingJob::ecwMaxMemoryPercent() const
{
    int percent = 0;
    if (explicitEcwMaxMemoryPercent(&percent) == 0) return percent;
    const uint64_t memory = physicalMemorySize();
    if (environmentValueGiven("ECW_CACHE_MAXMEM") && memory > 0) {
        const double bytes = std::strtod(std::getenv("ECW_CACHE_MAXMEM"), nullptr);
        return static_cast<int>(bytes / static_cast<double>(memory) * 100.0);
    }
    return jobOptionInfo(JobOption::EcwMaxMemoryPercent).defaultInt;
}

// --- processing of all inputs -----------------------------------------------------------------

int TilingJob::setNodata(const RgbColor& color)
{
    if (!isValidRgbColor(color)) return -1;
    storeValue(JobOption::Nodata, color);
    return 0;
}

void TilingJob::setCutline(std::unique_ptr<Cutline> cutline)
{
    cutline_ = std::move(cutline);
    // The cutline is held outside its slot, so storeValue() isn't involved and the marker has to
    // be set by hand for the change to count.
    slot(JobOption::Cutline).marker.set();
}

int TilingJob::setCutlineBlending(double distance)
{
    // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
    // false. The second test refuses infinity.
    if (!(distance > 0.0) || !std::isfinite(distance)) return -1;
    storeValue(JobOption::CutlineBlending, distance);
    return 0;
}

// --- render organisation ------------------------------------------------------------------------

int TilingJob::setClusterJob(const TileAddress& tile)
{
    // Whether the grid has that tile is known once it is prepared (the
    // geodetic grid has twice as many columns as rows): here only the zoom
    // and the signs.
    if (tile.z < 0 || tile.z > kMaxZoom || tile.x < 0 || tile.y < 0) return -1;
    storeValue(JobOption::ClusterJob, tile);
    return 0;
}

void TilingJob::setClusterTopTile(const std::string& path)
{
    if (std::strcmp(CPLGetExtension(path.c_str()), "tif") != 0) {
        std::fputs("\nTopTile will be saved as GeoTIFF file.\n", stdout);
    }
    storeValue(JobOption::ClusterTopTile, path);
}

// --- WMTS -------------------------------------------------------------------------------------------

void TilingJob::setWmtsUrl(const std::string& url)
{
    // With a front end the call is ignored without an error, so the option stays unset and inputs
    // go through the local file tests.
    if (frontEnd_) return;
    storeValue(JobOption::WmtsUrl, url);
}

namespace {

int toWebMercator(const Bounds& wgs84, Bounds* out)
{
    double xs[2] = {wgs84.minX, wgs84.maxX};
    double ys[2] = {wgs84.minY, wgs84.maxY};
    if (transformFromWgs84(webMercatorWkt(), 2, xs, ys) != 0) return -1;
    *out = Bounds{xs[0], ys[0], xs[1], ys[1]};
    return 0;
}

}  // namespace

int TilingJob::setWmtsBbox(const Bounds& bounds)
{
    Bounds mercator;
    // The projected box is checked as well, since one that is valid in degrees need not have a
    // usable projection. Only the degrees are stored; wmtsMercatorBbox() projects them again when
    // asked.
    if (!bounds.isValid() || toWebMercator(bounds, &mercator) != 0 || !mercator.isValid()) return -1;
    storeValue(JobOption::WmtsBbox, bounds);
    return 0;
}

int TilingJob::wmtsMercatorBbox(Bounds* out) const
{
    Bounds wgs84, mercator;
    if (wmtsBbox(&wgs84) != 0 || toWebMercator(wgs84, &mercator) != 0) return -1;
    if (out) *out = mercator;
    return 0;
}

int TilingJob::wmtsTileTemplate(std::string* out) const
{
    // Empty means not set, the state that reset() restores.
    if (wmtsTileTemplate_.empty()) return -1;
    if (out) *out = wmtsTileTemplate_;
    return 0;
}

int TilingJob::wmtsTileExtension(std::string* out) const
{
    if (wmtsTileExtension_.empty()) return -1;
    if (out) *out = wmtsTileExtension_;
    return 0;
}

void TilingJob::setWmtsTileSource(const std::string& tileTemplate, const std::string& extension,
                                  std::vector<int> zooms)
{
    // These three fields are not option slots, so setting them doesn't add to changeCountSum().
    wmtsTileTemplate_ = tileTemplate;
    wmtsTileExtension_ = extension;
    wmtsZooms_ = std::move(zooms);
}

// --- watermark ------------------------------------------------------------------------------------

std::shared_ptr<const WatermarkImage> TilingJob::watermarkImage() const
{
    // The marker decides whether the image counts, whatever the pointer still holds. A caller's
    // shared pointer keeps the image alive even if the job replaces it meanwhile.
    return isOptionSet(JobOption::WatermarkImage) ? watermarkImage_ : nullptr;
}

void TilingJob::setWatermarkImage(std::shared_ptr<const WatermarkImage> image)
{
    watermarkImage_ = std::move(image);
    slot(JobOption::WatermarkImage).marker.set();
}

// --- colour correction ------------------------------------------------------------------------------

void TilingJob::countColorOption(JobOption id)
{
    // The colour options' values must follow one another in the enumeration from ColorGamma on,
    // because the difference is used as an array index. Each option counts once: gamma set twice
    // and saturation once give 2.
    const int which = static_cast<int>(id) - static_cast<int>(JobOption::ColorGamma);
    if (colorOptionCounted_[which]) return;
    colorOptionCounted_[which] = true;
    ++colorOptionCount_;
}

ColorGamma TilingJob::colorGamma() const
{
    ColorGamma gamma;
    explicitValue(JobOption::ColorGamma, &gamma);
    return gamma;
}

int TilingJob::setColorGamma(const ColorGamma& gamma)
{
    // All three channels are checked before anything is stored, so a bad one can't leave a
    // half-changed gamma.
    if (!isValidColorGamma(gamma.r) || !isValidColorGamma(gamma.g) || !isValidColorGamma(gamma.b)) return -1;
    storeValue(JobOption::ColorGamma, gamma);
    countColorOption(JobOption::ColorGamma);
    return 0;
}

ColorContrast TilingJob::colorContrast() const
{
    ColorContrast contrast;
    explicitValue(JobOption::ColorContrast, &contrast);
    return contrast;
}

int TilingJob::setColorContrast(const ColorContrast& contrast)
{
    if (!isValidColorContrast(contrast.contrast) || !isValidColorBias(contrast.bias)) return -1;
    // A copy is changed, not the caller's value. After a bias of 0 has been set, colorContrast()
    // therefore returns the tiny replacement rather than 0.
    ColorContrast stored = contrast;
    if (stored.bias == 0.0) stored.bias = 2.220446049250313e-16;  // the formula divides by it
    storeValue(JobOption::ColorContrast, stored);
    countColorOption(JobOption::ColorContrast);
    return 0;
}

double TilingJob::colorSaturation() const
{
    // Returned unchanged when the option isn't set.
    double saturation = 1.0;
    explicitValue(JobOption::ColorSaturation, &saturation);
    return saturation;
}

int TilingJob::setColorSaturation(double saturation)
{
    if (!isValidColorSaturation(saturation)) return -1;
    storeValue(JobOption::ColorSaturation, saturation);
    countColorOption(JobOption::ColorSaturation);
    return 0;
}
