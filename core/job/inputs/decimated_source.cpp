/*
 * Chooses a power-of-two reduction and builds an in-memory VRT that presents the source at that
 * reduced size. The caller gets the factor first, makes the view with it, and moves pixel-space
 * geometry such as a cutline by the same factor so that both stay aligned. Ownership of the source
 * moves to the view's bands at the last step, so a failure before it leaves the caller's handle
 * intact.
 */
#include "job/inputs/decimated_source.h"

#include <gdal_vrt.h>
#include <ogr_spatialref.h>
#include <vrtdataset.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLargestFullRead = 8.0;  // source pixels per base pixel read at full resolution
constexpr double kKeptRatio = 4.0;        // at least this many are left after decimation

// Divides pixel coordinates by a factor.
class PixelScaling final : public OGRCoordinateTransformation {
public:
    explicit PixelScaling(double factor) : factor_(factor) {}
    OGRSpatialReference* GetSourceCS() override { return nullptr; }
    OGRSpatialReference* GetTargetCS() override { return nullptr; }
    // Works in place, as OGR expects; z is left alone, and success may be null.
    int Transform(int count, double* x, double* y, double*, double*, int* success) override
    {
        for (int i = 0; i < count; ++i) {
            x[i] /= factor_;
            y[i] /= factor_;
            if (success) success[i] = TRUE;
        }
        return TRUE;
    }
    OGRCoordinateTransformation* Clone() const override { return new PixelScaling(factor_); }
    OGRCoordinateTransformation* GetInverse() const override { return new PixelScaling(1.0 / factor_); }

private:
    double factor_;
};

// Raises and drops the count by one, since the drop returns the resulting number; the dataset's
// count ends unchanged.
int referenceCount(GDALDataset& dataset)
{
    GDALDatasetH handle = GDALDataset::ToHandle(&dataset);
    GDALReferenceDataset(handle);
    return GDALDereferenceDataset(handle);
}

// Every band of the view reads the whole source, scaled to the view.
bool addSources(VRTDataset& view, GDALDataset& source, double width, double height)
{
    const int fullWidth = source.GetRasterXSize();
    const int fullHeight = source.GetRasterYSize();
    for (int b = 1; b <= source.GetRasterCount(); ++b) {
        GDALRasterBand* band = source.GetRasterBand(b);
        if (view.AddBand(band->GetRasterDataType(), nullptr) != CE_None) return false;
        auto* viewBand = static_cast<VRTSourcedRasterBand*>(view.GetRasterBand(b));
        viewBand->SetColorInterpretation(band->GetColorInterpretation());
        if (viewBand->AddSimpleSource(band, 0, 0, fullWidth, fullHeight, 0, 0, width, height) != CE_None)
            return false;
    }
    GDALRasterBand* first = source.GetRasterBand(1);
    // A per-dataset mask is shared by the bands, so copying it from the first one serves the whole
    // view.
    if (first->GetMaskFlags() != GMF_PER_DATASET) return true;
    if (view.CreateMaskBand(GMF_PER_DATASET) != CE_None) return false;
    auto* mask = static_cast<VRTSourcedRasterBand*>(view.GetRasterBand(1)->GetMaskBand());
    return mask->AddMaskBandSource(first, 0, 0, fullWidth, fullHeight, 0, 0, width, height) == CE_None;
}

}  // namespace

double decimationFactor(double sourcePixelsPerBasePixel, int width, int height)
{
    if (!std::isfinite(sourcePixelsPerBasePixel) || sourcePixelsPerBasePixel <= kLargestFullRead) return 1.0;
    // For 100 source pixels per base pixel: 100 / 4 = 25, log2 is about 4.64, floored to 4, so the
    // factor is 16 and 6.25 pixels remain.
    double factor = std::exp2(std::floor(std::log2(sourcePixelsPerBasePixel / kKeptRatio)));
    while (factor > 1.0 && (width / factor < 1.0 || height / factor < 1.0)) factor /= 2.0;
    return factor;
}

GDALDatasetUniquePtr decimatedView(GDALDatasetUniquePtr& source, double factor)
{
    if (!source || source->GetRasterCount() < 1 || !(factor > 1.0)) return nullptr;
    // These stay fractional while the view's size is rounded up: 1001 pixels at factor 16 give
    // 62.5625, drawn into 63 columns, which keeps the scale exactly 1/16.
    const double width = source->GetRasterXSize() / factor;
    const double height = source->GetRasterYSize() / factor;
    GDALDatasetUniquePtr view(GDALDataset::FromHandle(
        VRTCreate(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)))));
    if (!view) return nullptr;
    const int referencesBefore = referenceCount(*source);
    if (!addSources(*static_cast<VRTDataset*>(view.get()), *source, width, height)) return nullptr;
    // The view's sources keep the source open; without their references it
    // cannot be handed over.
    if (referenceCount(*source) <= referencesBefore) return nullptr;
    // Gives up the caller's reference without closing the dataset, which the view's bands still
    // read.
    GDALDereferenceDataset(GDALDataset::ToHandle(source.release()));
    return view;
}

std::unique_ptr<OGRGeometry> geometryInDecimatedPixels(const OGRGeometry& geometry, double factor)
{
    std::unique_ptr<OGRGeometry> copy(geometry.clone());
    PixelScaling scaling(factor);
    if (copy->transform(&scaling) != OGRERR_NONE) return nullptr;
    return copy;
}
