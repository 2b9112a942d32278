#pragma once
// One input file of a tiling job: what opening learnt from the file, the
// input's own options with their markers, and the effective values that fall
// back from the input to the job to a built-in default.

#include <gdal_priv.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/color/color_correction.h"
#include "job/cutlines/cutline.h"
#include "job/georef/georeference.h"
#include "job/options/option_types.h"
#include "job/schemes/bounds.h"
#include "job/schemes/tile_grid.h"
#include "job/setting.h"

class TilingJob;
class VectorInput;

// The value range of a band that maps to 0..255.
struct DataRange {
    double min = 0.0;
    double max = 255.0;
    bool operator==(const DataRange&) const = default;
};

enum Channel { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

class Input {
public:
    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // --- life cycle --------------------------------------------------------------
    // Opens the file as a raster; 0 or -1 with the error filled. A VRT opens
    // with the VRT warning left in the error record. The files the dataset
    // reads are looked at before GDAL's open and right after it (see
    // DatasetFilesLook), with the owner's input check, or the installed one
    // without an owner; the opener asks the check of the file itself.
    int open(TilingJob* owner, const std::string& filePath, ErrorInfo* error);
    // Whether the last open failed because of a file the raster would read
    // (one that would wait, or one the input check refused), not because
    // GDAL could not read it as a raster.
    bool filesRefused() const { return filesRefused_; }
    // Opens the file as vector data with its layers (VectorInput::open).
    // 0, or -1 with (5, 1) when OGR cannot, (5, 2) for a job whose profile
    // is not Mercator.
    int openVector(TilingJob* owner, const std::string& filePath, ErrorInfo* error);
    // The dataset to read pixels from: the RGB(A) view when one is needed,
    // else the file itself.
    GDALDatasetUniquePtr openForReading() const;
    // An in-memory view of the input as 8-bit red, green, blue (and alpha):
    // palettes expanded, grey repeated, other types scaled, and with
    // "-color_vrt" the job's colour correction applied by GDAL.
    GDALDatasetUniquePtr openRgbView(bool withAlpha) const;
    int verifyDataScales(ErrorInfo* error) const;
    // Preparation: the input's extent and native pixel size in the tiling
    // coordinate system, its antimeridian flag and its cutline in raster
    // space. 0, or -1 with the error filled; warnings leave the result 0.
    int setUpWarping(ErrorInfo* error);
    // After setUpWarping: when the input's alpha meets a nodata colour that is
    // not its own, (4, 18) naming it, or its path added to the list the
    // record already holds. Preparation keeps one such list for all inputs.
    void warnAboutAlphaWithNodata(ErrorInfo* error) const;
    // Rendering: the input warped onto its tile-aligned base grid as four
    // 8-bit bands (red, green, blue, alpha), or null with the error filled.
    // With a stop request, reads of the source end soon after it answers
    // true (stoppable_source.h).
    GDALDatasetUniquePtr createWarpedDataset(ErrorInfo* error, const std::function<bool()>& stopRequested = {}) const;
    // When the base tiles are far coarser than the source, replaces the
    // source with a view of it at reduced resolution (decimated_source.h);
    // the factor applied, 1 when it is read as it is.
    double readReduced(GDALDatasetUniquePtr* source) const;
    // The footprint in WGS 84: 4 corners or 8 points with edge middles.
    int geographicBounds(double xs[4], double ys[4]) const;
    int geographicBoundsAlt(double xs[8], double ys[8]) const;

    TilingJob* job() const { return job_; }
    const std::string& path() const { return path_; }
    bool isVector() const { return isVector_; }
    // The layers of a vector input; null for rasters.
    VectorInput* vectorInput() const { return vector_.get(); }
    // Written by VectorInput::open: the path, the detected coordinate
    // system (that of the first layer), the driver's short name and fresh
    // coordinate-system and zoom options.
    void adoptVectorDataset(const std::string& filePath, const std::optional<std::string>& detectedSrs,
                            const std::string& driverName);
    // The nominal raster size a vector input stands for.
    void setNominalSize(int width, int height);
    // Change counts of the options a vector input reads: its own SRS, zoom
    // range and embedded/global SRS choice.
    int64_t vectorOptionsChangeCount() const;
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    int visibility() const { return visibility_; }
    void setVisibility(int visibility) { visibility_ = visibility; }

    // --- facts from the file ---------------------------------------------------------
    int width() const { return width_; }
    int height() const { return height_; }
    int nativeWidth() const { return nativeWidth_; }
    int nativeHeight() const { return nativeHeight_; }
    int bandCount() const { return bandCount_; }
    GDALDataType dataType() const { return dataType_; }
    bool hasAlpha() const { return hasAlpha_; }
    int alphaBand() const { return alphaBand_; }
    bool hasPalette() const { return palette_; }
    bool expandsToRgb() const { return expandsToRgb_; }
    bool needsScaling() const { return needsScaling_; }
    bool needsExplicitScale() const { return needsExplicitScale_; }
    bool isPdf() const { return isPdf_; }
    // The short name of the GDAL driver that opened the file ("GTiff",
    // "GeoJSON"), recorded at the open.
    const std::string& driverName() const { return driverName_; }
    double pdfDpi() const { return pdfDpi_; }
    DataRange bandRange(int band) const;  // band 0-based
    std::string bandDescription(int index) const;
    std::string bandName(int index) const;

    // --- embedded values --------------------------------------------------------------
    int embeddedSrs(std::string* wkt) const;
    const Georeference* embeddedGeoreference() const { return embeddedGeoreference_.get(); }
    int embeddedNodata(RgbColor* out) const;
    const Cutline* embeddedCutline() const { return embeddedCutline_.get(); }

    // --- options ----------------------------------------------------------------------
    void setSrs(const std::string& wkt) { srs_.set(wkt); }
    void unsetSrs() { srs_.unset(); }
    int explicitSrs(std::string* wkt) const { return srs_.get(wkt); }
    int srs(std::string* wkt) const;
    void setSrsEmbedded(int embedded) { srsChoice_.set(embedded); }
    // 0 with 1 (embedded) or 0 (global) when the choice was made, else -1.
    int srsChoice(int* embedded) const { return srsChoice_.get(embedded); }

    void setGeoreference(std::unique_ptr<Georeference> georeference);
    void unsetGeoreference() { georeferenceMarker_.unset(); }
    const Georeference* explicitGeoreference() const;
    const Georeference* georeference() const;

    void setCutline(std::unique_ptr<Cutline> cutline);
    void unsetCutline() { cutlineMarker_.unset(); }
    const Cutline* explicitCutline() const;
    const Cutline* cutline() const;  // explicit, else the file's; the global one is not included
    void setApplyCutline(int apply) { applyCutline_.set(apply); }
    void unsetApplyCutline() { applyCutline_.unset(); }
    int usesCutline() const;
    // The effective cutline (the input's, the file's, else the job's) in
    // the input's pixel coordinates. 0, or -1 (with the error filled when
    // something failed; without when no cutline applies).
    int prepareReprojection(bool allowGeoreferenced, std::unique_ptr<Cutline>* out, ErrorInfo* error) const;
    int cutlineBlending(double* out) const;

    int setNodata(const RgbColor& color);
    void unsetNodata() { nodata_.unset(); }
    int explicitNodata(RgbColor* out) const { return nodata_.get(out); }
    int nodata(RgbColor* out) const;
    void setNodataEmbedded(int embedded) { nodataChoice_.set(embedded); }
    int nodataChoice(int* embedded) const { return nodataChoice_.get(embedded); }

    int setResampling(int resampling);
    int explicitResampling(int* out) const { return resampling_.get(out); }
    int resampling() const;

    void setZoomRange(const ZoomRange& range) { zoom_.set(range); }
    void unsetZoomRange() { zoom_.unset(); }
    int explicitZoomRange(ZoomRange* out) const { return zoom_.get(out); }
    ZoomRange zoomRange() const;

    void setWarpOptions(std::vector<std::string> options) { warpOptions_.set(std::move(options)); }
    int explicitWarpOptions(std::vector<std::string>* out) const { return warpOptions_.get(out); }
    int warpOptions(std::vector<std::string>* out) const;

    int setTransformOrder(int order);
    void unsetTransformOrder() { transformOrder_.unset(); }
    int explicitTransformOrder(int* out) const { return transformOrder_.get(out); }
    int transformOrder() const;

    void setIgnoreAlpha(int ignore) { ignoreAlpha_.set(ignore); }
    void unsetIgnoreAlpha() { ignoreAlpha_.unset(); }
    int explicitIgnoreAlpha(int* out) const { return ignoreAlpha_.get(out); }
    int ignoreAlpha() const;

    // --- band choice ------------------------------------------------------------------
    int setChannelBand(int channel, int band);
    int addChannelBand(int band);
    void unsetChannelBand(int channel);
    void unsetBands();
    int explicitChannelBand(int channel, int* band) const;
    int channelCount() const { return channelCount_; }
    // How many output channels the band choice covers (the graphical program
    // sets 3 or 4 after choosing a band). 0, or -1 for a count outside 0..4.
    int setChannelCount(int count);
    int sourceBandForChannel(int channel) const;
    // The next channel takes the first band whose description contains `text`.
    int addBandByDescription(const std::string& text);
    int bandDescriptionCount() const { return descriptionCount_; }
    int chosenBandDescription(int channel, std::string* out) const;

    int setBandDataScale(int band, const DataRange& range);
    int addBandDataScale(const DataRange& range);
    int explicitDataScale(int band, DataRange* out) const;
    int dataScale(int band, DataRange* out) const;
    int dataScaleCount() const { return dataScaleCount_; }
    // Counts one more role with an explicit data scale, as the graphical
    // program does after setBandDataScale on a role that had none. 0, or -1
    // when all four are counted already.
    int raiseDataScaleCount();
    // The range width; factor = 255 / width and offset = -min * factor.
    double dataScaleFactors(int band, double* factor, double* offset) const;

    bool usesAlpha() const;
    // Whether the file's own nodata value applies to an input that is scaled
    // to bytes: the value does not survive the scaling, so the RGB view
    // carries the file's nodata mask as its alpha band 4 instead.
    bool masksNodataInView() const;

    // --- colour correction --------------------------------------------------------------
    int setColorGamma(const ColorGamma& gamma);
    int setColorContrast(const ColorContrast& contrast);
    int setColorSaturation(double saturation);
    bool hasColorGamma() const { return gamma_.isSet(); }
    bool hasColorContrast() const { return contrast_.isSet(); }
    bool hasColorSaturation() const { return saturation_.isSet(); }
    ColorGamma colorGamma() const;
    ColorContrast colorContrast() const;
    double colorSaturation() const;
    bool hasColorCorrection() const { return colorOptionCount_ > 0; }
    // The effective correction (the input's values, else the job's).
    ColorCorrection colorCorrection() const;
    // Corrects the colour planes of a tile read from this input, in place.
    void applyColorCorrection(uint8_t* red, uint8_t* green, uint8_t* blue, size_t pixelCount) const;

    // --- change counts ------------------------------------------------------------------
    // Band choice only: the graphical program compares it to see a new band choice.
    int64_t changeCount() const;
    // Everything the input holds; the job adds it for every input.
    int64_t changeCountSum() const;

    // --- prepared state (written by warping set-up and preparation) -----------------------
    struct Prepared {
        int nativeMinZoom = -1;
        int nativeMaxZoom = -1;
        int minZoom = -1;
        int maxZoom = -1;
        double pdfScaleFactor = 1.0;
        double pdfRenderDpi = 0.0;
        bool crossesAntimeridian = false;
        Bounds extent;                      // in the tiling coordinate system
        std::array<double, 6> suggestedGeoTransform{};
        int suggestedWidth = 0;
        int suggestedHeight = 0;
        std::array<double, 6> baseGeoTransform{};
        int baseWidth = 0;
        int baseHeight = 0;
        std::unique_ptr<Cutline> pixelCutline;  // the cutline in the input's raster space
        std::string targetSrs;  // what the input is warped into; empty for pixel space
        std::array<TileRange, 28> ranges{};  // the input's tiles at every zoom
        TileRange baseRange;                 // its tiles at its planned maximum zoom
        bool excluded = false;
    };
    Prepared& prepared() { return prepared_; }
    const Prepared& prepared() const { return prepared_; }

private:
    // The file's bands of the three colour channels, unscaled, whose masks
    // are 0 only where all three hold their nodata values.
    GDALDatasetUniquePtr openChannelBandsWithNodata(GDALDataset& file) const;
    int readBands(GDALDataset& dataset, ErrorInfo* error);
    int layOutBands(ErrorInfo* error);
    int reopenPdfAtFullResolution(GDALDatasetUniquePtr& dataset, ErrorInfo* error);
    void readEmbeddedSrs(GDALDataset& dataset);
    void readEmbeddedGeoreference(GDALDataset& dataset);
    void readEmbeddedNodata(GDALDataset& dataset);
    void readPdfNeatline(GDALDataset& dataset);
    int countColorOption(int which);
    int samplePoints(double* xs, double* ys, int count) const;
    static bool spansHalfTheGrid(const Bounds& extent, const Bounds& grid);
    static bool reachesAcrossGrid(const Bounds& extent, const Bounds& grid);
    bool gridCentreFallsInside(void* transformer) const;
    void clampPolarExtent(const Georeference& placement, const std::string& source, Bounds* extent) const;
    int prepareCutline(ErrorInfo* error);

    TilingJob* job_ = nullptr;
    std::string path_;
    bool isVector_ = false;
    int index_ = -1;
    int visibility_ = 0;

    // facts
    int width_ = 0;
    int height_ = 0;
    int nativeWidth_ = 0;
    int nativeHeight_ = 0;
    int bandCount_ = 0;
    GDALDataType dataType_ = GDT_Unknown;
    bool hasAlpha_ = false;
    int alphaBand_ = -1;
    bool palette_ = false;
    bool expandsToRgb_ = false;
    bool needsScaling_ = false;
    bool needsExplicitScale_ = false;
    bool isPdf_ = false;
    std::string driverName_;
    bool filesRefused_ = false;
    double pdfDpi_ = 0.0;
    bool fourthBandIsAlpha_ = false;
    std::array<bool, 4> bandHasColorTable_{};
    std::vector<DataRange> bandRanges_;
    std::vector<std::string> bandDescriptions_;
    std::vector<std::string> bandNames_;

    // embedded values
    std::optional<std::string> embeddedSrs_;
    std::unique_ptr<Georeference> embeddedGeoreference_;
    std::optional<RgbColor> embeddedNodata_;
    std::unique_ptr<Cutline> embeddedCutline_;

    // options
    Setting<std::string> srs_;
    OptionMarker georeferenceMarker_;
    std::unique_ptr<Georeference> georeference_;
    OptionMarker cutlineMarker_;
    std::unique_ptr<Cutline> cutline_;
    Setting<RgbColor> nodata_;
    Setting<int> resampling_;
    Setting<ZoomRange> zoom_;
    Setting<std::vector<std::string>> warpOptions_;
    Setting<int> transformOrder_;
    Setting<int> srsChoice_;
    Setting<int> nodataChoice_;
    Setting<int> ignoreAlpha_;
    Setting<int> applyCutline_;

    // band choice
    std::array<Setting<int>, 4> channelBands_;
    int channelCount_ = 0;
    std::array<Setting<std::string>, 4> chosenDescriptions_;
    int descriptionCount_ = 0;
    std::array<Setting<DataRange>, 4> dataScales_;
    int dataScaleCount_ = 0;

    // colour correction
    Setting<ColorGamma> gamma_;
    Setting<ColorContrast> contrast_;
    Setting<double> saturation_;
    int colorOptionCount_ = 0;
    std::array<bool, 3> colorOptionCounted_{};

    Prepared prepared_;
    // Declared last, so it is freed first, while the input it points to is whole.
    std::unique_ptr<VectorInput> vector_;
};
