/*
 * Opens, creates and copies GDAL datasets around a callback, decides whether a raster is large
 * enough to need overviews and builds them, and converts points between EPSG systems. Datasets
 * opened or created here belong to a DatasetHandle that closes them when the function returns, so
 * a callback must not keep its pointer. When there is no dataset, a warning is logged and the
 * callback is not run; the caller gets no status. needsOverview and buildOverviews work on a
 * dataset that stays the caller's.
 */
#include "app/utils/gdal_utils.h"

#include <cstdint>
#include <optional>
#include <string>

#include <QDebug>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "app/utils/driver_names.h"
#include "app/utils/tile_arithmetic.h"

namespace GDALUtils {

namespace {

// Closes a dataset (or releases one shared use of it).
struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetHandle = std::unique_ptr<GDALDataset, DatasetCloser>;

DatasetHandle openRaster(const QString& path, GDALAccess access, bool shared)
{
    const QByteArray utf8 = path.toUtf8();
    unsigned flags = GDAL_OF_RASTER | (access == GA_Update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
    // GDAL may then hand back a dataset that is already open under this name, with one more
    // reference to it.
    if (shared) flags |= GDAL_OF_SHARED;
    return DatasetHandle(GDALDataset::FromHandle(
        GDALOpenEx(utf8.constData(), flags, nullptr, nullptr, nullptr)));
}

void runOpened(const QString& path, GDALAccess access, bool shared,
               const DatasetCallback& callback)
{
    DatasetHandle dataset = openRaster(path, access, shared);
    if (!dataset) {
        qWarning().noquote() << "Couldn't open dataset " + path;
        return;
    }
    if (callback) callback(dataset.get());
}

// Takes the handle over, so the dataset is closed, and its pending data written, after the
// callback and before this returns.
void runCreated(DatasetHandle dataset, const QString& path, const DatasetCallback& callback)
{
    if (!dataset) {
        qWarning().noquote() << "Couldn't create dataset " + path;
        return;
    }
    if (callback) callback(dataset.get());
}

// Sets a GDAL configuration option for this thread only, for the life of the
// object, then puts back what the thread had.
class ThreadConfigOption {
public:
    ThreadConfigOption(const char* name, const char* value) : name_(name)
    {
        // The value is copied because setting the option below may free the string that GDAL
        // returned. An empty optional means that this thread had no value of its own.
        if (const char* previous = CPLGetThreadLocalConfigOption(name, nullptr))
            previous_ = previous;
        CPLSetThreadLocalConfigOption(name, value);
    }
    ~ThreadConfigOption()
    {
        // A null value removes the thread's setting, so that the global one applies again.
        CPLSetThreadLocalConfigOption(name_, previous_ ? previous_->c_str() : nullptr);
    }
    ThreadConfigOption(const ThreadConfigOption&) = delete;
    ThreadConfigOption& operator=(const ThreadConfigOption&) = delete;

private:
    // Not copied: the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> previous_;
};

QString compressionOf(GDALDataset* dataset)
{
    // Without the item GDAL returns null, which becomes a null QString; largeEnoughFor takes that
    // as uncompressed.
    return QString::fromUtf8(dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"));
}

// The smallest size that counts as large depends on the driver: a GeoTIFF of 360 megapixels passes
// with LZW but not uncompressed or with JPEG, where 400 are needed. A PDF never passes, and a
// driver not named here always does, so that only the caller's floor of 30 holds for it.
bool largeEnoughFor(GDALDataset* dataset, int64_t megapixels)
{
    const QString driver = QString::fromUtf8(dataset->GetDriver()->GetDescription());
    if (driver == DriverNames::GTiff) {
        const QString compression = compressionOf(dataset);
        if (compression.isNull() || compression == DriverNames::JPEG) return megapixels >= 400;
        return megapixels >= 350;
    }
    if (driver == DriverNames::PDF) return false;
    if (driver == DriverNames::JPEG) return megapixels >= 201;
    if (driver == DriverNames::BSB) return megapixels >= 500;
    return true;
}

}  // namespace

bool canOpen(const QString& path)
{
    return openRaster(path, GA_ReadOnly, false) != nullptr;
}

QString getDriver(const QString& path)
{
    QString name;
    // The callback runs before runOpened returns, so the reference to the local is valid; a file
    // that does not open leaves the name empty.
    runOpened(path, GA_ReadOnly, false, [&name](GDALDataset* dataset) {
        name = QString::fromUtf8(dataset->GetDriver()->GetDescription());
    });
    return name;
}

void open(const QString& path, GDALAccess access, const DatasetCallback& callback)
{
    runOpened(path, access, false, callback);
}

void openShared(const QString& path, GDALAccess access, const DatasetCallback& callback)
{
    runOpened(path, access, true, callback);
}

void create(GDALDriver* driver, const QString& path, int xSize, int ySize, int bandCount,
            GDALDataType dataType, char** options, const DatasetCallback& callback)
{
    DatasetHandle dataset;
    // Without a driver the handle stays empty and runCreated reports it like a failed creation.
    if (driver) {
        dataset.reset(driver->Create(path.toUtf8().constData(), xSize, ySize, bandCount, dataType,
                                     options));
    }
    runCreated(std::move(dataset), path, callback);
}

void createCopy(GDALDriver* driver, const QString& path, GDALDataset* source, int strict,
                char** options, GDALProgressFunc progress, void* progressData,
                const DatasetCallback& callback)
{
    DatasetHandle dataset;
    if (driver && source) {
        dataset.reset(driver->CreateCopy(path.toUtf8().constData(), source, strict, options,
                                         progress, progressData));
    }
    runCreated(std::move(dataset), path, callback);
}

bool needsOverview(GDALDataset* dataset)
{
    if (!dataset) return false;
    // Only the first band is asked; overviews that it has, or can compute at any scale, settle the
    // question for the whole dataset.
    if (GDALRasterBand* band = dataset->GetRasterCount() > 0 ? dataset->GetRasterBand(1) : nullptr) {
        if (band->GetOverviewCount() > 0 || band->HasArbitraryOverviews()) return false;
    }
    // Widened before multiplying: 50000 x 50000 pixels is 2.5 billion, more than a 32-bit int
    // holds. The division then rounds down, so 29,999,999 pixels count as 29 megapixels.
    const int64_t pixels = int64_t{dataset->GetRasterXSize()} * dataset->GetRasterYSize();
    const int64_t megapixels = pixels / 1000000;
    if (megapixels < 30) return false;
    return largeEnoughFor(dataset, megapixels);
}

bool buildOverviews(GDALDataset* dataset, GDALProgressFunc progress, void* progressData)
{
    // True means that nothing failed, also when there was nothing to build.
    if (!dataset || dataset->GetRasterCount() == 0 || !needsOverview(dataset)) return true;
    const int levels = Utils::zoomLevelsToFit(
        QSize(dataset->GetRasterXSize(), dataset->GetRasterYSize()), 256);
    std::vector<int> factors;
    // One factor for every three levels, rounded up, each eight times the one before: 5 levels
    // give (5 + 2) / 3 = 2 factors, 2 and 16.
    const int count = (levels + 2) / 3;
    for (int i = 0, factor = 2; i < count; ++i, factor *= 8) factors.push_back(factor);
    // Keeps the coarsest factor below 2^levels: 4 levels give 2 and 16, and as 16 is 2^4 the list
    // becomes 2 and 8.
    if (!factors.empty() && int64_t{factors.back()} == (int64_t{1} << levels)) factors.back() /= 2;

    // Declared outside the condition so that the option, once set, lasts through BuildOverviews
    // and is put back on each return.
    std::optional<ThreadConfigOption> photometric;
    GDALRasterBand* first = dataset->GetRasterBand(1);
    if (dataset->GetRasterCount() == 1 && compressionOf(dataset) == DriverNames::JPEG &&
        first->GetColorTable() != nullptr) {
        photometric.emplace("PHOTOMETRIC_OVERVIEW", "MINISBLACK");
    }
    // A band count of 0 with a null list means all bands.
    const CPLErr result = dataset->BuildOverviews("AVERAGE", int(factors.size()), factors.data(),
                                                  0, nullptr, progress, progressData);
    if (result != CE_None) {
        qWarning().noquote() << QStringLiteral("Bulding overviews faild with [%1] %2")
                                    .arg(CPLGetLastErrorNo())
                                    .arg(QString::fromUtf8(CPLGetLastErrorMsg()));
        return false;
    }
    return true;
}

// Converts the points in place: x and y are both input and output, with `count` values each.
void transformFromEPSG(int fromEpsg, int toEpsg, int count, double* x, double* y)
{
    OGRSpatialReference source;
    OGRSpatialReference target;
    // Keeps x as longitude or easting and y as latitude or northing, also where the EPSG
    // definition puts latitude first, as 4326 does.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (source.importFromEPSG(fromEpsg) != OGRERR_NONE) qWarning() << "cant do EPSG" << fromEpsg;
    if (target.importFromEPSG(toEpsg) != OGRERR_NONE) qWarning() << "cant do EPSG" << toEpsg;
    std::unique_ptr<OGRCoordinateTransformation> transformation(
        OGRCreateCoordinateTransformation(&source, &target));
    // The coordinates are left as they came in; the caller learns of it only from the log.
    if (!transformation) {
        qWarning() << "Couldn't create transformation";
        return;
    }
    if (!transformation->Transform(count, x, y)) qWarning() << "Transformation failed.\n";
}

}  // namespace GDALUtils
