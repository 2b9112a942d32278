// A GDAL driver of the tests' own whose reads are slow: a file named
// "*.slowread" holding "width height" opens as a raster of that size in
// WGS 84 over the whole world, three bands of the value 90 and no overviews,
// read one row per block and 20 ms per block. "width height delay firstRow"
// reads rows from firstRow on with delay ms per block and the rows above
// at once. "width height delay firstRow GATE" also holds its open and every
// block read while the file GATE exists, as a file that never answers
// would, creating GATE.reached when it first waits there; removing GATE
// lets them on. "width height delay firstRow GATE OVERVIEWS" also builds
// overviews (into an ".ovr" file beside it) through those reads. With VELMORA_SLOWREAD_MARK set, the first slow block read
// creates that file. A file named "*.heldvector" holding "TRIGGER GATE"
// opens as vector data: one layer "points" of one point (10 45) in WGS 84
// with the field "name"; every open made while the file TRIGGER exists
// (an output the run has made) is held at GATE as above. The console
// programs load it from GDAL_DRIVER_PATH (gdal_VelmoraSlowRead.so), so a
// test can hold a run in a read that takes minutes without a file of that
// size, or in one open of its input.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr GByte kValue = 90;

// Marks, once, that a slow read has begun.
void markSlowRead()
{
    static std::once_flag marked;
    std::call_once(marked, [] {
        const char* mark = std::getenv("VELMORA_SLOWREAD_MARK");
        if (!mark || !*mark) return;
        if (FILE* file = std::fopen(mark, "w")) std::fclose(file);
    });
}

// Waits while the gate file exists; marks that it waited.
void passGate(const std::string& gate)
{
    if (gate.empty()) return;
    VSIStatBufL stat;
    bool marked = false;
    while (VSIStatL(gate.c_str(), &stat) == 0) {
        if (!marked) {
            if (FILE* mark = std::fopen((gate + ".reached").c_str(), "w")) std::fclose(mark);
            marked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
constexpr int kBlockDelayMs = 20;

class SlowBand final : public GDALRasterBand {
public:
    SlowBand(GDALDataset* owner, int number, int delayMs, int firstSlowRow, std::string gate)
        : delay_(delayMs), firstSlowRow_(firstSlowRow), gate_(std::move(gate))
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
        passGate(gate_);
        if (row >= firstSlowRow_ && delay_.count() > 0) {
            markSlowRead();
            std::this_thread::sleep_for(delay_);
        }
        std::memset(data, kValue, static_cast<size_t>(nBlockXSize));
        return CE_None;
    }

private:
    std::chrono::milliseconds delay_;
    int firstSlowRow_;
    std::string gate_;
};

class SlowDataset final : public GDALDataset {
public:
    SlowDataset(int width, int height, int delayMs, int firstSlowRow, const std::string& gate)
    {
        nRasterXSize = width;
        nRasterYSize = height;
        for (int band = 1; band <= 3; ++band) SetBand(band, new SlowBand(this, band, delayMs, firstSlowRow, gate));
        srs_.importFromEPSG(4326);
        srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    // Overviews in an ".ovr" file beside it, built through its slow reads.
    void keepOverviews(const char* path)
    {
        SetDescription(path);
        oOvManager.Initialize(this, path);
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
    char gate[1024] = "";
    char overviews[16] = "";
    if (std::sscanf(reinterpret_cast<const char*>(info->pabyHeader), "%d %d %d %d %1023s %15s", &width, &height,
                    &delayMs, &firstSlowRow, gate, overviews) < 2 ||
        width < 1 || height < 1)
        return nullptr;
    passGate(gate);
    auto* dataset = new SlowDataset(width, height, delayMs, firstSlowRow, gate);
    if (EQUAL(overviews, "OVERVIEWS")) dataset->keepOverviews(info->pszFilename);
    return dataset;
}

// The one layer of a held vector file.
class HeldLayer final : public OGRLayer {
public:
    HeldLayer() : definition_(new OGRFeatureDefn("points"))
    {
        definition_->Reference();
        definition_->SetGeomType(wkbPoint);
        srs_.importFromEPSG(4326);
        srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        definition_->GetGeomFieldDefn(0)->SetSpatialRef(&srs_);
        OGRFieldDefn name("name", OFTString);
        definition_->AddFieldDefn(&name);
        SetDescription("points");
    }
    ~HeldLayer() override { definition_->Release(); }
    void ResetReading() override { next_ = 0; }
    OGRFeature* GetNextFeature() override
    {
        while (next_ < 1) {
            auto* feature = new OGRFeature(definition_);
            feature->SetFID(next_++);
            feature->SetField("name", "a");
            feature->SetGeometryDirectly(new OGRPoint(10, 45));
            if ((!m_poFilterGeom || FilterGeometry(feature->GetGeometryRef())) &&
                (!m_poAttrQuery || m_poAttrQuery->Evaluate(feature)))
                return feature;
            delete feature;
        }
        return nullptr;
    }
    OGRFeatureDefn* GetLayerDefn() override { return definition_; }
    int TestCapability(const char*) override { return FALSE; }

private:
    OGRFeatureDefn* definition_;
    OGRSpatialReference srs_;
    GIntBig next_ = 0;
};

class HeldVectorDataset final : public GDALDataset {
public:
    int GetLayerCount() override { return 1; }
    OGRLayer* GetLayer(int index) override { return index == 0 ? &layer_ : nullptr; }

private:
    HeldLayer layer_;
};

int identifyHeldVector(GDALOpenInfo* info)
{
    return EQUAL(CPLGetExtension(info->pszFilename), "heldvector") && info->nHeaderBytes > 0;
}

GDALDataset* openHeldVector(GDALOpenInfo* info)
{
    if (!identifyHeldVector(info) || info->eAccess != GA_ReadOnly) return nullptr;
    char trigger[1024] = "", gate[1024] = "";
    if (std::sscanf(reinterpret_cast<const char*>(info->pabyHeader), "%1023s %1023s", trigger, gate) != 2) return nullptr;
    VSIStatBufL stat;
    if (VSIStatL(trigger, &stat) == 0) passGate(gate);
    return new HeldVectorDataset();
}

struct DriverSpec {
    const char* name;
    const char* capability;  // GDAL_DCAP_RASTER or GDAL_DCAP_VECTOR
    const char* longName;
    const char* extension;
    int (*identify)(GDALOpenInfo*);
    GDALDataset* (*open)(GDALOpenInfo*);
};

void registerDriver(const DriverSpec& spec)
{
    if (GDALGetDriverByName(spec.name)) return;
    auto* driver = new GDALDriver();
    driver->SetDescription(spec.name);
    driver->SetMetadataItem(spec.capability, "YES");
    driver->SetMetadataItem(GDAL_DMD_LONGNAME, spec.longName);
    driver->SetMetadataItem(GDAL_DMD_EXTENSION, spec.extension);
    driver->pfnIdentify = spec.identify;
    driver->pfnOpen = spec.open;
    GetGDALDriverManager()->RegisterDriver(driver);
}

}  // namespace

extern "C" void GDALRegister_VelmoraSlowRead()
{
    registerDriver({"VelmoraSlowRead", GDAL_DCAP_RASTER, "Slow reads for tests", "slowread", identify, open});
    registerDriver({"VelmoraHeldVector", GDAL_DCAP_VECTOR, "Held vector opens for tests", "heldvector",
                    identifyHeldVector, openHeldVector});
}
