/*
 * Builds VRT bands that read another dataset's band, either scaled linearly or looked up in its
 * colour table. openRgbaVrt creates an empty VRT of the file's size and calls addVrtBandSource
 * once per colour component, which creates each band as it is needed.
 */
#include "job/color/rgb_view.h"

#include <gdal_vrt.h>
#include <vrtdataset.h>

namespace {

bool isColorTableComponent(int component)
{
    return component >= 1 && component <= 4;
}

GDALRasterBand* bandOf(GDALDataset* dataset, int band)
{
    // Band numbers count from 1; a null dataset or a number outside the range gives null.
    if (!dataset || band < 1 || band > dataset->GetRasterCount()) return nullptr;
    return dataset->GetRasterBand(band);
}

}  // namespace

int addVrtBandSource(GDALDatasetH vrt, int destinationBand, GDALDatasetH source, int sourceBand,
                     int colorTableComponent, double scaleOffset, double scaleRatio)
{
    auto* view = dynamic_cast<VRTDataset*>(GDALDataset::FromHandle(vrt));
    GDALRasterBand* input = bandOf(GDALDataset::FromHandle(source), sourceBand);
    if (!view || !input || destinationBand < 1) return -1;
    const int component = isColorTableComponent(colorTableComponent) ? colorTableComponent : 0;
    // Tested before the loop below, so this refusal adds no bands.
    if (component != 0 && !input->GetColorTable()) return -1;

    // Asked for band 3 of a VRT with one band, this adds bands 2 and 3; band 2 stays without a
    // source.
    while (view->GetRasterCount() < destinationBand)
        if (view->AddBand(GDT_Byte, nullptr) != CE_None) return -1;
    auto* output = dynamic_cast<VRTSourcedRasterBand*>(view->GetRasterBand(destinationBand));
    if (!output) return -1;
    // -1 for every window: the whole source band over the whole VRT band.
    const CPLErr result = output->AddComplexSource(input, -1, -1, -1, -1, -1, -1, -1, -1, scaleOffset, scaleRatio,
                                                   VRT_NODATA_UNSET, component);
    return result == CE_None ? 0 : -1;
}

GDALDatasetUniquePtr openRgbaVrt(const std::string& path, int band)
{
    // Shared, so that the file stays open for the VRT's sources after this
    // handle is released.
    const GDALDatasetUniquePtr file(GDALDataset::FromHandle(GDALOpenShared(path.c_str(), GA_ReadOnly)));
    if (!file) return nullptr;
    GDALDatasetUniquePtr view(GDALDataset::FromHandle(VRTCreate(file->GetRasterXSize(), file->GetRasterYSize())));
    if (!view) return nullptr;
    for (int component = 1; component <= 4; ++component) {
        // Component and destination band share a number, and offset 0 with ratio 1 leaves the
        // table's entries unscaled. Without a colour table the first call already fails.
        if (addVrtBandSource(GDALDataset::ToHandle(view.get()), component, GDALDataset::ToHandle(file.get()), band,
                             component, 0.0, 1.0) != 0)
            return nullptr;
    }
    return view;
}
