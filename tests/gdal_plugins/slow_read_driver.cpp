// A GDAL driver of the tests' own whose reads are slow: a file named
// "*.slowread" holding "width height" opens as a raster of that size in
// WGS 84 over the whole world, three bands of the value 90 and no overviews,
// read one row per block and 20 ms per block. "width height delay firstRow"
// reads rows from firstRow on with delay ms per block and the rows above
// at once. The console programs load it
// from GDAL_DRIVER_PATH (gdal_VelmoraSlowRead.so), so a test can hold a run
// in a read that takes minutes without a file of that size.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr GByte kValue = 90;
constexpr int kBlockDelayMs = 20;

class SlowBand final : public GDALRasterBand {
public:
    SlowBand(GDALDataset* owner, int number, int delayMs, int firstSlowRow)
        : delay_(delayMs), firstSlowRow_(firstSlowRow)
    {
        poDS = owner;
        nBand = number;
        eDataType = GDT_Byte;
        nRasterXSize = owner->GetRasterXSize();
        nRasterYSize = owner->GetRasterYSize();
        nBlockXSize = nRasterXSize;
        nBlockYSize = 1;
    }
    GDALColorInterp GetColorInterpretation() override { return static_cast<GDALColorInterp>(GCI_RedBand + nBand - 1); }

protected:
    CPLErr IReadBlock(int, int row, void* data) override
    {
        if (row >= firstSlowRow_) std::this_thread::sleep_for(delay_);
        std::memset(data, kValue, static_cast<size_t>(nBlockXSize));
        return CE_None;
    }

private:
    std::chrono::milliseconds delay_;
    int firstSlowRow_;
};

class SlowDataset final : public GDALDataset {
public:
    SlowDataset(int width, int height, int delayMs, int firstSlowRow)
    {
        nRasterXSize = width;
        nRasterYSize = height;
        for (int band = 1; band <= 3; ++band) SetBand(band, new SlowBand(this, band, delayMs, firstSlowRow));
        srs_.importFromEPSG(4326);
        srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    CPLErr GetGeoTransform(double* transform) override
    {
        const double values[6] = {-180.0, 360.0 / nRasterXSize, 0.0, 85.0, 0.0, -170.0 / nRasterYSize};
        std::memcpy(transform, values, sizeof(values));
        return CE_None;
    }
    const OGRSpatialReference* GetSpatialRef() const override { return &srs_; }

private:
    OGRSpatialReference srs_;
};

int identify(GDALOpenInfo* info)
{
    return EQUAL(CPLGetExtension(info->pszFilename), "slowread") && info->nHeaderBytes > 0;
}

GDALDataset* open(GDALOpenInfo* info)
{
    if (!identify(info) || info->eAccess != GA_ReadOnly) return nullptr;
    int width = 0, height = 0, delayMs = kBlockDelayMs, firstSlowRow = 0;
    if (std::sscanf(reinterpret_cast<const char*>(info->pabyHeader), "%d %d %d %d", &width, &height, &delayMs,
                    &firstSlowRow) < 2 ||
        width < 1 || height < 1)
        return nullptr;
    return new SlowDataset(width, height, delayMs, firstSlowRow);
}

}  // namespace

extern "C" void GDALRegister_VelmoraSlowRead()
{
    if (GDALGetDriverByName("VelmoraSlowRead")) return;
    auto* driver = new GDALDriver();
    driver->SetDescription("VelmoraSlowRead");
    driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
    driver->SetMetadataItem(GDAL_DMD_LONGNAME, "Slow reads for tests");
    driver->SetMetadataItem(GDAL_DMD_EXTENSION, "slowread");
    driver->pfnIdentify = identify;
    driver->pfnOpen = open;
    GetGDALDriverManager()->RegisterDriver(driver);
}
