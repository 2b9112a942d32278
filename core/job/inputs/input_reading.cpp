// Reading an input's pixels: the RGB(A) view and the colour correction of
// tiles read from it.

#include <charconv>
#include <string>

#include <gdal_vrt.h>
#include <vrtdataset.h>

#include "job/color/color_vrt.h"
#include "job/color/rgb_view.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"

namespace {

struct ChannelSource {
    int band = 1;
    int colorTableComponent = 0;
};

}  // namespace

ColorCorrection Input::colorCorrection() const
{
    return ColorCorrection{colorGamma(), colorContrast(), colorSaturation()};
}

GDALDatasetUniquePtr Input::openForReading() const
{
    const bool viaColorVrt = job_ && job_->usesColorVrt();
    if (expandsToRgb_ || needsScaling_ || viaColorVrt) return openRgbView(usesAlpha() || masksNodataInView());
    return GDALDatasetUniquePtr(
        GDALDataset::Open(path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_SHARED));
}

GDALDatasetUniquePtr Input::openRgbView(bool withAlpha) const
{
    // Shared, so that the file stays open for the view's sources once this
    // handle is released.
    const GDALDatasetUniquePtr file(
        GDALDataset::FromHandle(GDALOpenShared(path_.c_str(), GA_ReadOnly)));
    if (!file) return nullptr;
    GDALDatasetUniquePtr view(
        GDALDataset::FromHandle(VRTCreate(file->GetRasterXSize(), file->GetRasterYSize())));
    if (!view) return nullptr;
    const GDALDatasetH viewHandle = GDALDataset::ToHandle(view.get());
    const GDALDatasetH fileHandle = GDALDataset::ToHandle(file.get());

    // With "-color_vrt" the job's correction runs in three derived bands,
    // each of which receives red, green and blue.
    const bool derived = job_ && job_->usesColorVrt();
    if (derived) {
        const ColorCorrection jobCorrection{job_->colorGamma(), job_->colorContrast(), job_->colorSaturation()};
        if (addColorCorrectionBands(viewHandle, jobCorrection) != 0) return nullptr;
    }

    const auto sourceOf = [&](int channel) {
        if (palette_) return ChannelSource{1, sourceBandForChannel(channel)};
        if (expandsToRgb_ && channel < kAlpha) return ChannelSource{1, 0};
        return ChannelSource{sourceBandForChannel(channel), 0};
    };
    const auto addChannel = [&](int destination, int channel) {
        const ChannelSource source = sourceOf(channel);
        double factor = 1.0;
        double offset = 0.0;
        if (needsScaling_) dataScaleFactors(channel, &factor, &offset);
        return addVrtBandSource(viewHandle, destination, fileHandle, source.band,
                                source.colorTableComponent, offset, factor);
    };

    for (int channel = kRed; channel <= kBlue; ++channel) {
        if (derived) {
            for (int destination = 1; destination <= 3; ++destination) {
                if (addChannel(destination, channel) != 0) return nullptr;
            }
        } else if (addChannel(channel + 1, channel) != 0) {
            return nullptr;
        }
    }
    if (withAlpha && !usesAlpha() && masksNodataInView()) {
        // The alpha band is the file's own nodata mask: of its one band for a
        // grey input, else of the three colour channels' bands together.
        auto* alpha = dynamic_cast<VRTSourcedRasterBand*>(
            view->AddBand(GDT_Byte, nullptr) == CE_None ? view->GetRasterBand(4) : nullptr);
        GDALDatasetUniquePtr channels = expandsToRgb_ ? nullptr : openChannelBandsWithNodata(*file);
        GDALRasterBand* masked = expandsToRgb_ ? file->GetRasterBand(sourceOf(kRed).band)
                                               : channels ? channels->GetRasterBand(1) : nullptr;
        if (!alpha || !masked || alpha->AddMaskBandSource(masked) != CE_None) return nullptr;
        // The mask source holds its own reference to the channels' dataset.
        if (channels) channels.release()->ReleaseRef();
    } else if (withAlpha) {
        ChannelSource alpha{sourceBandForChannel(kAlpha), 0};
        if (palette_) alpha = ChannelSource{alphaBand_, alphaBand_ == 1 ? 4 : 0};
        double factor = 1.0;
        double offset = 0.0;
        if (needsScaling_) dataScaleFactors(kAlpha, &factor, &offset);
        if (addVrtBandSource(viewHandle, 4, fileHandle, alpha.band, alpha.colorTableComponent, offset,
                             factor) != 0) {
            return nullptr;
        }
    }
    return view;
}

GDALDatasetUniquePtr Input::openChannelBandsWithNodata(GDALDataset& file) const
{
    // A pixel is nodata only when every colour channel holds its band's
    // nodata value, as the warper treats a nodata colour: GDAL's mask of a
    // dataset with "NODATA_VALUES" follows that rule.
    GDALDatasetUniquePtr channels(GDALDataset::FromHandle(VRTCreate(file.GetRasterXSize(), file.GetRasterYSize())));
    if (!channels) return nullptr;
    std::string values;
    for (int channel = kRed; channel <= kBlue; ++channel) {
        GDALRasterBand* band = file.GetRasterBand(sourceBandForChannel(channel));
        if (!band || channels->AddBand(band->GetRasterDataType(), nullptr) != CE_None) return nullptr;
        auto* copy = dynamic_cast<VRTSourcedRasterBand*>(channels->GetRasterBand(channel + 1));
        if (!copy || copy->AddSimpleSource(band) != CE_None) return nullptr;
        int present = 0;
        double value = band->GetNoDataValue(&present);
        if (!present) {
            // A band without a value of its own compares with the nodata colour.
            const RgbColor colour = embeddedNodata_.value_or(RgbColor{});
            value = channel == kRed ? colour.r : channel == kGreen ? colour.g : colour.b;
        }
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value);  // whatever the locale
        values += (values.empty() ? "" : " ") + std::string(text, written.ptr);
    }
    channels->SetMetadataItem("NODATA_VALUES", values.c_str());
    return channels;
}

bool Input::masksNodataInView() const
{
    // An explicit colour, or the job's chosen over the file's, is a colour of
    // the scaled view and stays a source nodata colour of the warp.
    if (!needsScaling_ || !embeddedNodata_ || usesAlpha() || nodata_.isSet()) return false;
    RgbColor global;
    const bool jobHasNodata = job_ && job_->nodata(&global) == 0;
    return !jobHasNodata || (nodataChoice_.isSet() && nodataChoice_.value == 1);
}

void Input::applyColorCorrection(uint8_t* red, uint8_t* green, uint8_t* blue, size_t pixelCount) const
{
    ::applyColorCorrection(colorCorrection(), red, green, blue, pixelCount);
}
