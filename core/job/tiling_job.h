#pragma once
// The tiling job: every option of one tiling run with its marker, the inputs
// and their drawing order, the callbacks and the job's own error record.
//
// A job belongs to one thread at a time. Several jobs may live in one process
// (the graphical program keeps one per task); nothing a job uses is shared
// with another job except the process-wide GDAL set-up.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/cutlines/cutline.h"
#include "job/input_check.h"
#include "job/inputs/input.h"
#include "job/job_options.h"
#include "job/option_marker.h"
#include "job/options/option_types.h"
#include "job/schemes/bounds.h"
#include "job/schemes/tile_grid.h"
#include "job/schemes/tiling_preset.h"
#include "job/schemes/tiling_resolution.h"
#include "job/vector/vector_layer.h"
#include "job/watermark_image.h"
#include "render/platform/owned_folder.h"

class OGRSpatialReference;

// Progress stages reported through the progress callback.
enum ProgressStage {
    kStageOpening = 0,
    kStageWarping = 1,
    kStageRendering = 2,
    kStageFinished = 3,
};

using ProgressCallback = std::function<void(int stage, double done, double total)>;
using CancelCallback = std::function<int()>;            // nonzero: stop the run
using LoadingInterruptCallback = std::function<int()>;  // nonzero: stop parsing inputs

// What a run makes that a stop must not leave behind, told the moment it is
// made, on the thread that makes it: a program that may end before the run
// does (the console tiler's bound on stopping) knows from then on what to
// remove, whatever the run is doing.
struct RunMade {
    enum Kind {
        kTemporaryFolder,      // the run's temporary folder exists at path
        kTemporaryFolderGone,  // the run removed it
        kOutput,               // the output is made at path next (a link followed to the file it names)
        kOutputSettled,        // the run has finished its output, or kept or removed it, itself
    };
    Kind kind = kTemporaryFolder;
    std::string path;
    // kOutput and kOutputSettled: nothing was at path before this run (or,
    // for a folder, an empty folder), so the output is the run's to remove;
    // an output resumed or found there is not.
    bool owned = false;
    // With owned: the folder at path was there, empty, before the run (the
    // run's temporary folder aside). What the run made in it is the run's
    // to remove; the folder itself, the current one perhaps, stays.
    bool foundFolder = false;
};
using RunMadeCallback = std::function<void(const RunMade&)>;

// Process-wide set-up, once before any job is created: every SQLite
// connection of the process gets the value limit (sqlite_value_limit.h),
// GDAL its drivers, none of which opens a raster at a memory address
// ("MEM:::DATAPOINTER=..."; datasets are still created in memory). 0, or
// -1 with the error filled when the GDAL data folders cannot be located.
int initGdalEnvironment(ErrorInfo* error = nullptr);
// Number of logical processors counted by initGdalEnvironment (at least 1).
int availableThreadCount();

// The graphical program links the same core; it switches this on once at
// start. It decides the default store kind, watermark ownership and a few
// rules of the option language.
void setGraphicalFrontEnd(bool graphical);
bool isGraphicalFrontEnd();

// The attribution naming this product: HTML anchor, or plain text.
std::string defaultAttribution(bool plain);

class TilingJob {
public:
    TilingJob();
    ~TilingJob();
    TilingJob(const TilingJob&) = delete;
    TilingJob& operator=(const TilingJob&) = delete;

    static std::unique_ptr<TilingJob> create() { return std::make_unique<TilingJob>(); }
    // Releases the job and sets the caller's pointer to null; null is allowed.
    static void destroy(std::unique_ptr<TilingJob>& job) { job.reset(); }

    // Releases inputs and options except the application-level ones.
    void clear();
    // Takes the application-level options, the hosting key and the loading
    // interrupt callback of another job (a fresh job that replaces it).
    void copyApplicationOptions(const TilingJob& from);
    // As clear(), then reads a command line (the arguments after the
    // program's name) into the job. 0, or -1 with the error filled.
    int parseArguments(int count, const char* const* arguments, ErrorInfo* error);
    // Writes the job as a task file, or to the standard output for a null path.
    int writeTaskFile(const char* path, ErrorInfo* error) const;

    // --- mode, callbacks, error ---------------------------------------------
    bool frontEnd() const { return frontEnd_; }
    void setProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }
    void setCancelCallback(CancelCallback callback) { cancel_ = std::move(callback); }
    void setLoadingInterruptCallback(LoadingInterruptCallback callback) { loadingInterrupt_ = std::move(callback); }
    void setRunMadeCallback(RunMadeCallback callback) { runMade_ = std::move(callback); }
    const ProgressCallback& progressCallback() const { return progress_; }
    const CancelCallback& cancelCallback() const { return cancel_; }
    const LoadingInterruptCallback& loadingInterruptCallback() const { return loadingInterrupt_; }
    const RunMadeCallback& runMadeCallback() const { return runMade_; }
    // Asked of every input path before GDAL or OGR opens it (a job without
    // one leaves that to whoever hands it the path), and of every file an
    // opened input reads (a VRT's sources); there, without one, the check
    // the program installed (installInputCheck) is asked.
    void setInputCheck(InputCheck check) { inputCheck_ = std::move(check); }
    const InputCheck& inputCheck() const { return inputCheck_ ? inputCheck_ : installedInputCheck(); }
    ErrorInfo* error() { return &error_; }

    // The cloud account's hosting key, read by the viewers.
    const std::string& hostingKey() const { return hostingKey_; }
    void setHostingKey(std::string key) { hostingKey_ = std::move(key); }

    // --- generic option access (driven by the option table) -----------------
    bool isOptionSet(JobOption id) const { return slot(id).marker.isSet != 0; }
    const OptionMarker& optionMarker(JobOption id) const { return slot(id).marker; }
    void unsetOption(JobOption id) { slot(id).marker.unset(); }
    // Integer options with a validator and a default in the table.
    int explicitIntOption(JobOption id, int* out) const { return explicitValue(id, out); }
    int intOption(JobOption id) const;
    int setIntOption(JobOption id, int value);
    // Sum of every change count of the job and its inputs.
    int64_t changeCountSum() const;

    // --- inputs --------------------------------------------------------------
    // Opens the path as an input of this job and appends it (openInput, then
    // appendInput).
    Input* addInput(const std::string& path, ErrorInfo* error);
    // Opens the path as raster, else (or when the job holds vector inputs) as
    // vector data, under this job's options, without adding it: nothing of
    // the job changes.
    // Null with the error filled on failure; a warning may be left on success.
    // A special file named, or one beside the path that GDAL or OGR would
    // open with it (see waitingFileOf), is refused with (1, 13) naming it;
    // then the job's own input check may refuse the path with its error,
    // and the input check (inputCheck) each file the raster reads (see
    // DatasetFilesLook).
    std::unique_ptr<Input> openInput(const std::string& path, ErrorInfo* error);
    // Appends an input that openInput made and records the job's input kind.
    Input* appendInput(std::unique_ptr<Input> input);
    void removeInput(Input* input);
    // Removes the input as removeInput does but hands it to the caller (a
    // reader may still use it; the links of a vector input's layers stay
    // until it goes); null when the job does not hold it.
    std::unique_ptr<Input> takeInput(Input* input);
    int inputCount() const { return static_cast<int>(inputs_.size()); }
    Input* input(int index) const;
    void addInvalidInputPath(const std::string& path) { invalidInputPaths_.push_back(path); }
    int invalidInputPaths(std::vector<std::string>* out) const;
    int inputKind() const;  // 0 none, 1 raster, 2 vector
    void sortInputsByVisibility();
    Input* inputAtDrawingPosition(int position) const;
    void setDrawingPosition(int position, int index);
    const std::vector<int>& drawingOrder() const { return drawingOrder_; }

    // --- output and metadata --------------------------------------------------
    int outputPath(std::string* out) const;
    void setOutputPath(const std::string& path);
    void unsetOutputPath() { unsetOption(JobOption::OutputPath); }
    int explicitWorkDirectory(std::string* out) const { return explicitValue(JobOption::WorkDirectory, out); }
    std::string workDirectory() const;
    void setWorkDirectory(const std::string& path);
    void unsetWorkDirectory() { unsetOption(JobOption::WorkDirectory); }
    int explicitStoreKind(int* out) const { return explicitValue(JobOption::StoreKind, out); }
    int storeKind() const;
    void setStoreKind(int kind) { storeValue(JobOption::StoreKind, kind); }
    void unsetStoreKind() { unsetOption(JobOption::StoreKind); }
    int explicitName(std::string* out) const { return explicitValue(JobOption::Name, out); }
    int tilesetName(std::string* out) const;
    void setName(const std::string& name) { storeValue(JobOption::Name, name); }
    void unsetName() { unsetOption(JobOption::Name); }
    int description(std::string* out) const { return explicitValue(JobOption::Description, out); }
    void setDescription(const std::string& text) { storeValue(JobOption::Description, text); }
    void unsetDescription() { unsetOption(JobOption::Description); }
    int legend(std::string* out) const { return explicitValue(JobOption::Legend, out); }
    void setLegend(const std::string& text) { storeValue(JobOption::Legend, text); }
    void unsetLegend() { unsetOption(JobOption::Legend); }
    int explicitAttribution(std::string* out) const { return explicitValue(JobOption::Attribution, out); }
    std::string attribution(bool withDefault) const;
    void setAttribution(const std::string& text) { storeValue(JobOption::Attribution, text); }
    void unsetAttribution() { unsetOption(JobOption::Attribution); }
    int googleMapsApiKey(std::string* out) const { return explicitValue(JobOption::GoogleMapsApiKey, out); }
    void setGoogleMapsApiKey(const std::string& key) { storeValue(JobOption::GoogleMapsApiKey, key); }
    void unsetGoogleMapsApiKey() { unsetOption(JobOption::GoogleMapsApiKey); }
    int explicitMbtilesCompatible(int* out) const { return explicitValue(JobOption::MbtilesCompatible, out); }
    int mbtilesCompatible() const;
    void setMbtilesCompatible(int flag) { storeValue(JobOption::MbtilesCompatible, flag); }
    int explicitSrsEpsg(int* out) const { return explicitValue(JobOption::SrsEpsg, out); }
    int srsEpsg() const { return intOption(JobOption::SrsEpsg); }
    void setSrsEpsg(int flag) { storeValue(JobOption::SrsEpsg, flag); }
    void unsetSrsEpsg() { unsetOption(JobOption::SrsEpsg); }
    int sparseSetting(int* out) const { return explicitValue(JobOption::Sparse, out); }
    int sparse() const;
    void setSparse(int flag) { storeValue(JobOption::Sparse, flag); }
    void unsetSparse() { unsetOption(JobOption::Sparse); }
    int explicitTileNaming(int* out) const { return explicitValue(JobOption::TileNaming, out); }
    int tileNaming() const { return intOption(JobOption::TileNaming); }
    int setTileNaming(int naming) { return setIntOption(JobOption::TileNaming, naming); }
    void unsetTileNaming() { unsetOption(JobOption::TileNaming); }
    int explicitThreadCount(int* out) const { return explicitValue(JobOption::ThreadCount, out); }
    int threadCount() const;
    int setThreadCount(int threads) { return setIntOption(JobOption::ThreadCount, threads); }
    void unsetThreadCount() { unsetOption(JobOption::ThreadCount); }

    // --- tile format and encoder quality --------------------------------------
    int explicitTileFormat(TileFormatSelection* out) const { return explicitValue(JobOption::TileFormat, out); }
    TileFormatSelection tileFormat() const;
    void setTileFormat(const TileFormatSelection& format) { storeValue(JobOption::TileFormat, format); }
    void unsetTileFormat() { unsetOption(JobOption::TileFormat); }
    int explicitBackgroundColor(RgbColor* out) const { return explicitValue(JobOption::BackgroundColor, out); }
    RgbColor backgroundColor() const;
    int setBackgroundColor(const RgbColor& color);
    void unsetBackgroundColor() { unsetOption(JobOption::BackgroundColor); }
    int explicitJpegQuality(int* out) const { return explicitValue(JobOption::JpegQuality, out); }
    int jpegQuality() const { return intOption(JobOption::JpegQuality); }
    int setJpegQuality(int quality) { return setIntOption(JobOption::JpegQuality, quality); }
    int explicitQuantQuality(int* out) const { return explicitValue(JobOption::QuantQuality, out); }
    int quantQuality() const { return intOption(JobOption::QuantQuality); }
    int setQuantQuality(int quality) { return setIntOption(JobOption::QuantQuality, quality); }
    int explicitQuantSpeed(int* out) const { return explicitValue(JobOption::QuantSpeed, out); }
    int quantSpeed() const { return intOption(JobOption::QuantSpeed); }
    int setQuantSpeed(int speed) { return setIntOption(JobOption::QuantSpeed, speed); }
    int getWebpQuality(int* out) const { return explicitValue(JobOption::WebpQuality, out); }
    int webpQuality() const { return intOption(JobOption::WebpQuality); }
    int setWebpQuality(int quality) { return setIntOption(JobOption::WebpQuality, quality); }
    int getWebpAlphaQuality(int* out) const { return explicitValue(JobOption::WebpAlphaQuality, out); }
    int webpAlphaQuality() const { return intOption(JobOption::WebpAlphaQuality); }
    int setWebpAlphaQuality(int quality) { return setIntOption(JobOption::WebpAlphaQuality, quality); }
    int getWebpMethod(int* out) const { return explicitValue(JobOption::WebpMethod, out); }
    int webpMethod() const { return intOption(JobOption::WebpMethod); }
    int setWebpMethod(int method) { return setIntOption(JobOption::WebpMethod, method); }
    int getWebpLossless(int* out) const { return explicitValue(JobOption::WebpLossless, out); }
    int webpLossless() const { return intOption(JobOption::WebpLossless); }
    void setWebpLossless(int flag) { storeValue(JobOption::WebpLossless, flag != 0 ? 1 : 0); }
    int getWebpPreset(int* out) const { return explicitValue(JobOption::WebpPreset, out); }
    void setWebpPreset(int preset) { storeValue(JobOption::WebpPreset, preset); }
    int explicitJpegAllowLarge(int* out) const { return explicitValue(JobOption::JpegAllowLarge, out); }
    int jpegAllowLarge() const { return intOption(JobOption::JpegAllowLarge); }
    void setJpegAllowLarge(int flag);
    void unsetJpegAllowLarge();
    int explicitEcwMaxMemoryPercent(int* out) const { return explicitValue(JobOption::EcwMaxMemoryPercent, out); }
    int ecwMaxMemoryPercent() const;
    int setEcwMaxMemoryPercent(int percent) { return setIntOption(JobOption::EcwMaxMemoryPercent, percent); }
    void unsetEcwMaxMemoryPercent() { unsetOption(JobOption::EcwMaxMemoryPercent); }

    // --- processing of all inputs ----------------------------------------------
    int resampling(int* out) const { return explicitValue(JobOption::Resampling, out); }
    int setResampling(int kind) { return setIntOption(JobOption::Resampling, kind); }
    int explicitOverviewResampling(int* out) const { return explicitValue(JobOption::OverviewResampling, out); }
    int overviewResampling() const { return intOption(JobOption::OverviewResampling); }
    int setOverviewResampling(int kind) { return setIntOption(JobOption::OverviewResampling, kind); }
    void unsetOverviewResampling() { unsetOption(JobOption::OverviewResampling); }
    int srs(std::string* wkt) const { return explicitValue(JobOption::Srs, wkt); }
    void setSrs(const std::string& wkt) { storeValue(JobOption::Srs, wkt); }
    int nodata(RgbColor* out) const { return explicitValue(JobOption::Nodata, out); }
    int setNodata(const RgbColor& color);
    void unsetNodata() { unsetOption(JobOption::Nodata); }
    int ignoreAlpha(int* out) const { return explicitValue(JobOption::IgnoreAlpha, out); }
    void setIgnoreAlpha(int flag) { storeValue(JobOption::IgnoreAlpha, flag); }
    int zoomRange(ZoomRange* out) const { return explicitValue(JobOption::ZoomRange, out); }
    void setZoomRange(const ZoomRange& range) { storeValue(JobOption::ZoomRange, range); }
    void unsetZoomRange() { unsetOption(JobOption::ZoomRange); }
    int warpOptions(std::vector<std::string>* out) const { return explicitValue(JobOption::WarpOptions, out); }
    void setWarpOptions(std::vector<std::string> options) { storeValue(JobOption::WarpOptions, std::move(options)); }
    int transformOrder(int* out) const { return explicitValue(JobOption::TransformOrder, out); }
    int setTransformOrder(int order) { return setIntOption(JobOption::TransformOrder, order); }
    const Cutline* cutline() const { return isOptionSet(JobOption::Cutline) ? cutline_.get() : nullptr; }
    void setCutline(std::unique_ptr<Cutline> cutline);
    int cutlineBlending(double* out) const { return explicitValue(JobOption::CutlineBlending, out); }
    int setCutlineBlending(double distance);

    // --- tiling scheme -----------------------------------------------------------
    int explicitProfile(int* out) const { return explicitValue(JobOption::Profile, out); }
    int profile() const { return intOption(JobOption::Profile); }
    int setProfile(int profile) { return setIntOption(JobOption::Profile, profile); }
    void unsetProfile() { unsetOption(JobOption::Profile); }
    int explicitGarmin(int* out) const { return explicitValue(JobOption::Garmin, out); }
    int garmin() const;
    void setGarmin(int flag) { storeValue(JobOption::Garmin, flag); }
    int explicitScale(double* out) const { return explicitValue(JobOption::Scale, out); }
    double scale() const;
    int setScale(double scale);
    void unsetScale() { unsetOption(JobOption::Scale); }
    int explicitTileSize(TileSize* out) const { return explicitValue(JobOption::TileSize, out); }
    TileSize tileSize() const;
    int setTileSize(int width, int height);
    void unsetTileSize() { unsetOption(JobOption::TileSize); }
    int explicitTilingBounds(Bounds* out) const { return explicitValue(JobOption::TilingBounds, out); }
    int setTilingBounds(const Bounds& bounds);
    void unsetTilingBounds() { unsetOption(JobOption::TilingBounds); }
    int explicitTilingResolution(TilingResolution* out) const { return explicitValue(JobOption::TilingResolution, out); }
    int setTilingResolution(const TilingResolution& resolution);
    void unsetTilingResolution() { unsetOption(JobOption::TilingResolution); }
    int explicitTilingCentered(int* out) const { return explicitValue(JobOption::TilingCentered, out); }
    void setTilingCentered(int flag) { storeValue(JobOption::TilingCentered, flag); }
    void unsetTilingCentered() { unsetOption(JobOption::TilingCentered); }
    int explicitTilingSrs(TilingSrs* out) const { return explicitValue(JobOption::TilingSrs, out); }
    void setTilingSrs(const std::string& wkt, const std::string& code) { storeValue(JobOption::TilingSrs, TilingSrs{wkt, code}); }
    void unsetTilingSrs() { unsetOption(JobOption::TilingSrs); }
    int explicitPreset(int* out) const { return explicitValue(JobOption::Preset, out); }
    // 11 when the profile is not custom, 1 for the custom profile without a preset.
    int preset() const;
    // The preset row in effect: the selected row 0..9, row 1 for the custom
    // profile without a preset, none for the custom grid (10) and other profiles.
    const TilingPreset* presetRecord() const;
    int setPreset(int id);
    int presetVariant() const;  // the selected zoom group's index, or -1
    // The selected zoom group, else the row's first; -1 when there is none.
    int presetMatrixSet(const TileMatrix** out) const;
    int setPresetVariant(int index);
    int findPreset(const std::string& text) const { return ::findPreset(presets_, text); }
    const std::vector<TilingPreset>& presetTable() const { return presets_; }

    // Effective scheme values.
    int tilingSrsWkt(std::string* out) const;
    int tilingSrsCode(std::string* out) const;
    // Fixed grids answer at once; grids built from the inputs answer from the
    // last preparation, -1 when there is none.
    int tilingBounds(Bounds* out) const;
    // The bounds the scheme fixes (Mercator, a preset, "-tiling_bbox"); -1
    // for a grid built from the inputs.
    int fixedTilingBounds(Bounds* out) const;
    TilingResolution tilingResolution() const;
    int tilingCentered() const;
    // The grid of the last preparation, or null.
    const TileGrid* preparedGrid() const { return gridPrepared_ ? &grid_ : nullptr; }

    // --- render organisation and cluster jobs -------------------------------------
    int explicitGroupBase(int* out) const { return explicitValue(JobOption::GroupBase, out); }
    int groupBase() const { return intOption(JobOption::GroupBase); }
    int setGroupBase(int base) { return setIntOption(JobOption::GroupBase, base); }
    int explicitGroupIncrement(int* out) const { return explicitValue(JobOption::GroupIncrement, out); }
    int groupIncrement() const { return intOption(JobOption::GroupIncrement); }
    int setGroupIncrement(int increment) { return setIntOption(JobOption::GroupIncrement, increment); }
    int clusterJob(TileAddress* out) const { return explicitValue(JobOption::ClusterJob, out); }
    int setClusterJob(const TileAddress& tile);
    int clusterTopTile(std::string* out) const { return explicitValue(JobOption::ClusterTopTile, out); }
    void setClusterTopTile(const std::string& path);

    // --- watermark ------------------------------------------------------------------
    std::shared_ptr<const WatermarkImage> watermarkImage() const;
    void setWatermarkImage(std::shared_ptr<const WatermarkImage> image);
    void unsetWatermarkImage() { unsetOption(JobOption::WatermarkImage); }
    int watermarkText(std::string* out) const { return explicitValue(JobOption::WatermarkText, out); }
    void setWatermarkText(const std::string& text) { storeValue(JobOption::WatermarkText, text); }
    void unsetWatermarkText() { unsetOption(JobOption::WatermarkText); }
    int explicitWatermarkOpacity(int* out) const { return explicitValue(JobOption::WatermarkOpacity, out); }
    int watermarkOpacity() const { return intOption(JobOption::WatermarkOpacity); }
    int setWatermarkOpacity(int percent) { return setIntOption(JobOption::WatermarkOpacity, percent); }
    void unsetWatermarkOpacity() { unsetOption(JobOption::WatermarkOpacity); }

    // --- colour correction of all inputs (the job's own values) ---------------------
    bool hasColorGamma() const { return isOptionSet(JobOption::ColorGamma); }
    ColorGamma colorGamma() const;
    int setColorGamma(const ColorGamma& gamma);
    bool hasColorContrast() const { return isOptionSet(JobOption::ColorContrast); }
    ColorContrast colorContrast() const;
    int setColorContrast(const ColorContrast& contrast);
    bool hasColorSaturation() const { return isOptionSet(JobOption::ColorSaturation); }
    double colorSaturation() const;
    int setColorSaturation(double saturation);
    int colorVrt() const { return intOption(JobOption::ColorVrt); }
    void setColorVrt(int flag) { storeValue(JobOption::ColorVrt, flag); }
    int colorOptionCount() const { return colorOptionCount_; }
    bool usesColorVrt() const { return colorOptionCount_ > 0 && colorVrt() != 0; }

    // --- merging ----------------------------------------------------------------------
    int mergeSparse() const { return intOption(JobOption::MergeSparse); }
    void setMergeSparse(int flag) { storeValue(JobOption::MergeSparse, flag); }
    int mergeReencode() const { return intOption(JobOption::MergeReencode); }
    void setMergeReencode(int flag) { storeValue(JobOption::MergeReencode, flag); }

    // --- KML, vector tiles, WMTS --------------------------------------------------------
    int kml() const { return intOption(JobOption::Kml); }
    void setKml(int flag) { storeValue(JobOption::Kml, flag); }
    int kmlClampToSeaFloor() const { return intOption(JobOption::KmlClampToSeaFloor); }
    void setKmlClampToSeaFloor(int flag) { storeValue(JobOption::KmlClampToSeaFloor, flag); }
    int explicitVectorTileSize(int* out) const { return explicitValue(JobOption::VectorTileSize, out); }
    int vectorTileSize() const { return intOption(JobOption::VectorTileSize); }
    int setVectorTileSize(int extent) { return setIntOption(JobOption::VectorTileSize, extent); }
    int explicitVectorCompress(int* out) const { return explicitValue(JobOption::VectorCompress, out); }
    void setVectorCompress(int flag) { storeValue(JobOption::VectorCompress, flag); }
    int wmtsUrl(std::string* out) const { return explicitValue(JobOption::WmtsUrl, out); }
    // The graphical program copies no WMTS service: there the address is ignored.
    void setWmtsUrl(const std::string& url);
    int wmtsBbox(Bounds* out) const { return explicitValue(JobOption::WmtsBbox, out); }
    // The service's area in WGS 84 (west, south, east, north). -1 (nothing
    // stored) when the box is invalid or its Web Mercator twin is.
    int setWmtsBbox(const Bounds& bounds);
    // The area in Web Mercator; -1 when no area is set.
    int wmtsMercatorBbox(Bounds* out) const;
    // What the service's capabilities gave the prepared job: the tile address
    // template and the tile file extension (".png"); -1 while unknown.
    int wmtsTileTemplate(std::string* out) const;
    int wmtsTileExtension(std::string* out) const;
    // `zooms`: the zooms of the service a copy keeps (all planned zooms when empty).
    void setWmtsTileSource(const std::string& tileTemplate, const std::string& extension,
                           std::vector<int> zooms = {});

    // --- preparation ------------------------------------------------------------------------
    struct TileMatrixDescription {
        int zoom = 0;
        int matrixWidth = 0;   // tiles across the whole prepared bounds
        int matrixHeight = 0;
        int tileWidth = 0;
        int tileHeight = 0;
        double resolution = 0.0;
        double verticalResolution = 0.0;  // positive with TMS naming, else negative
        double originX = 0.0;
        double originY = 0.0;
        Bounds bounds;
        double scaleDenominator = 0.0;
    };
    // What preparation decided. A zoom without tiles holds an empty range
    // {INT_MAX, INT_MAX, 0, 0}.
    struct Plan {
        int threadCount = 1;
        Bounds inputUnion;
        int minZoom = 27;
        int maxZoom = 0;
        int smallestNativeMinZoom = 27;
        std::array<TileRange, 28> ranges{};
        double tileCount = 0.0;
        std::vector<TileMatrixDescription> matrices;
    };
    // Turns the configured job into a plan; cheap when nothing changed since
    // the last complete preparation. 0, or -1 with the error filled; -1 with
    // no message when cancelled or while a preparation is under way.
    int prepare(ErrorInfo* error);
    // Sum of every change count of the job and its inputs; never decreases.
    int64_t changeCount() const { return changeCountSum(); }
    const Plan& plan() const { return plan_; }
    bool isCancelled() const { return cancel_ && cancel_() != 0; }
    void reportProgress(int stage, double done, double total) const
    {
        if (progress_) progress_(stage, done, total);
    }
    // Tile arithmetic on the prepared grid.
    double resolutionAtZoom(int zoom) const { return ::resolutionAtZoom(grid_, zoom); }
    int zoomForResolution(double resolution) const { return ::zoomForResolution(grid_, resolution); }
    int tilePixelCount() const { return ::tilePixelCount(grid_); }
    void tileForPoint(double x, double y, int zoom, int* column, int* row) const
    {
        ::tileForPoint(grid_, x, y, zoom, column, row);
    }
    int namedColumn(int zoom, int x) const { return ::namedColumn(grid_, zoom, x); }
    int namedRow(int zoom, int y) const { return ::namedRow(grid_, zoom, y); }

    // --- running ----------------------------------------------------------------------------------
    // Renders the prepared job into its output. 0, or -1 with the error
    // filled; a cancelled run answers -1 with no message.
    int run(ErrorInfo* error);
    // 1 when the output path may be used (a new or empty folder, a missing
    // file, or what a resumed run needs), else 0 with the error filled.
    int checkOutputPath(const std::string& path, bool resume, ErrorInfo* error) const;
    // Removes the output this run made (claimOutput), at the path it was
    // made at: a folder it made with everything in it, what it made in a
    // folder it found empty, a file with its SQLite side files. An output
    // the run resumed or found holding anything is left alone.
    void deleteOutput();
    // Told by every route of a run right before it makes its output: where
    // it is made (`madePath`, a link followed), whether the run owns it
    // (RunMade::owned) and whether it is a folder the run found there
    // (RunMade::foundFolder). Records it and tells the run-made callback.
    void claimOutput(const std::string& madePath, bool owned, bool foundFolder);
    // The output this run claimed; an empty path before it claimed one.
    const RunMade& claimedOutput() const { return claimedOutput_; }
    // The run's own temporary folder for spill files; empty between runs.
    const std::string& temporaryFolder() const { return temporaryFolder_; }
    uint64_t tilesWritten() const { return tilesWritten_; }
    uint64_t bytesWritten() const { return bytesWritten_; }
    void addWrittenCounts(uint64_t tiles, uint64_t bytes)
    {
        tilesWritten_ += tiles;
        bytesWritten_ += bytes;
    }

    // === vector jobs =======================================================================
    // The output layers (the layers of the produced tiles) with the links
    // that feed them; source layers belong to the inputs (Input::vectorInput).
    int outputLayerCount() const { return static_cast<int>(outputLayers_.size()); }
    VectorLayer* outputLayer(int index) const;
    // A new output layer at the end of the list. Names may repeat: look a
    // name up with findOutputLayer first. Null with (11, 4) on failure.
    VectorLayer* addOutputLayer(const std::string& name, ErrorInfo* error);
    // The first output layer with that name, or null.
    VectorLayer* findOutputLayer(const std::string& name) const;
    // Frees the output layer at index with its links. -1 with (11, 14) for
    // an index out of range.
    int removeOutputLayer(int index, ErrorInfo* error);
    // The output layer called name (found or appended), fed by a link from
    // sourceLayer that carries every field of it. Null on failure.
    VectorLayer* outputLayerForSource(VectorLayer* sourceLayer, const std::string& name, ErrorInfo* error);
    // Layers and links tell the job about edits of the graph.
    void markOutputLayersChanged() { outputLayersMarker_.set(); }
    void retireChangeCount(int64_t count) { retiredChangeCount_ += count; }
    // Compressed tiles: the set value, else 1 unless the output is a folder.
    int vectorCompress() const;

    // Vector preparation (called by prepare for vector inputs): extents of
    // the inputs in the tiling system, automatic output layers, the zoom
    // plan. 0, or -1 with the error filled; warnings leave the result 0.
    int prepareVector(ErrorInfo* error);
    int prepareVectorInputs(ErrorInfo* error);
    int prepareVectorInput(Input& input, const OGRSpatialReference* tilingSrs, ErrorInfo* error);
    int planVectorZooms(ErrorInfo* error);
    // Renders the prepared vector job (called by run). 0, or -1 with the
    // error filled; warnings leave the result 0.
    int runVector(ErrorInfo* error);
    // =======================================================================================

    // --- run flags ------------------------------------------------------------------------
    struct RunFlags {
        int report = 0;
        int reportStatistics = 0;
        int progress = 0;
        int keepUnfinished = 0;
        int resume = 0;
        int argumentCount = 0;
    };
    RunFlags& runFlags() { return runFlags_; }
    const RunFlags& runFlags() const { return runFlags_; }

private:
    void eraseInput(Input* input, std::unique_ptr<Input>* taken);
    JobOptionSlot& slot(JobOption id) { return slots_[static_cast<size_t>(id)]; }
    const JobOptionSlot& slot(JobOption id) const { return slots_[static_cast<size_t>(id)]; }

    template <class T>
    const T* valueIfSet(JobOption id) const
    {
        const JobOptionSlot& s = slot(id);
        return s.marker.isSet ? std::get_if<T>(&s.value) : nullptr;
    }
    template <class T>
    int explicitValue(JobOption id, T* out) const
    {
        const T* value = valueIfSet<T>(id);
        if (!value) return -1;
        if (out) *out = *value;
        return 0;
    }
    template <class T>
    void storeValue(JobOption id, T value)
    {
        JobOptionSlot& s = slot(id);
        s.value = std::move(value);
        s.marker.set();
    }

    TileSize unscaledTileSize() const;
    // A fresh plan and tile grid with the job's tile size, centring and naming.
    void startPlan();
    int prepareInputs();
    // 0, or -1 with "Invalid -tiling_resolution." (or "-tiling_bbox") when
    // the prepared grid has no finite level-0 resolution or too many tiles
    // across at the zoom.
    int refuseUnaddressableGrid(int zoom);
    int computeInputZoomRanges();
    int planZoomLevels();
    void applyClusterJob();
    // (2, 0) for a -cluster_job tile the prepared grid does not have.
    int refuseClusterJobOutsideGrid();
    void countPlannedTiles();
    void keepServiceZooms();
    void describeTileMatrices();
    int computePdfRenderResolutions();
    double level0ResolutionForZoom(int zoom) const;
    int renderRaster(ErrorInfo* error);
    int copyWmtsTiles(ErrorInfo* error);
    int createTemporaryFolder(ErrorInfo* error);
    void removeTemporaryFolder();
    // The end of the run's work on its output: a failed or stopped run's
    // output goes unless kept (deleteOutput), and the output counts as
    // settled. Once settled, later calls change nothing.
    void settleOutput(int result);
    void tellRunMade(const RunMade& made) const
    {
        if (runMade_) runMade_(made);
    }
    const TileMatrix* selectedMatrix() const;
    void reset(bool keepApplicationOptions);
    void releaseContents(bool keepApplicationOptions);
    void countColorOption(JobOption id);
    void rebuildDrawingOrderAfterRemoval(int removedIndex);

    bool frontEnd_ = false;
    std::string hostingKey_;
    std::vector<std::string> invalidInputPaths_;
    ProgressCallback progress_;
    CancelCallback cancel_;
    LoadingInterruptCallback loadingInterrupt_;
    RunMadeCallback runMade_;
    InputCheck inputCheck_;

    std::array<JobOptionSlot, kJobOptionCount> slots_{};
    std::vector<TilingPreset> presets_;
    int selectedPresetRow_ = -1;  // -1: none
    TileGrid grid_;
    bool gridPrepared_ = false;
    Plan plan_;
    int64_t retiredChangeCount_ = 0;  // change counts of removed inputs
    int64_t recordedChangeCount_ = -1;
    int preparedResult_ = -1;
    bool preparing_ = false;
    std::string temporaryFolder_;
    std::unique_ptr<OwnedFolder> temporaryFolderOwner_;  // marks the folder as this job's
    RunMade claimedOutput_{RunMade::kOutput, {}, false};   // claimed by the current run
    bool outputSettled_ = false;
    uint64_t tilesWritten_ = 0;
    uint64_t bytesWritten_ = 0;
    int inputKind_ = 0;
    std::vector<std::unique_ptr<Input>> inputs_;
    std::vector<int> drawingOrder_;  // drawing position -> input index; empty: identity
    std::unique_ptr<Cutline> cutline_;
    std::string wmtsTileTemplate_;
    std::string wmtsTileExtension_;
    std::vector<int> wmtsZooms_;
    std::shared_ptr<const WatermarkImage> watermarkImage_;
    int colorOptionCount_ = 0;
    bool colorOptionCounted_[3] = {false, false, false};

    ErrorInfo error_;
    RunFlags runFlags_;

    // vector jobs
    // The output layers that links from the input's source layers feed.
    std::vector<const VectorLayer*> outputLayersFedBy(const Input& input) const;
    // Drops those of `fed` that have no link left; layers never fed stay.
    void removeOutputLayersLeftEmpty(const std::vector<const VectorLayer*>& fed);
    int64_t outputLayersChangeCount() const;
    std::vector<std::unique_ptr<VectorLayer>> outputLayers_;
    OptionMarker outputLayersMarker_;
};
