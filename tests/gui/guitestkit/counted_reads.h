#pragma once
// A GDAL driver of the test process whose reads are counted: a file named
// "*.counted" holding "COUNTEDREAD width height" opens as a raster of that
// size over a degree of WGS 84, one Int16 band of the value 7. Once a test holds the
// reads, every open waits for a pass the test hands out, and a read counts
// as running from its open to its dataset's close: the most that ran at
// once is kept. Should a test wait for a pass it never hands out, a
// backstop lets the open on, so that the test fails rather than hangs.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "testkit/backstop.h"

namespace guitest {

class CountedReads {
public:
    // The driver is registered with GDAL on the first call.
    static CountedReads& instance()
    {
        static CountedReads* reads = new CountedReads;
        return *reads;
    }

    static void write(const std::string& path, int width, int height)
    {
        std::ofstream(path) << "COUNTEDREAD " << width << ' ' << height;
    }

    // From now on each open counts and waits for a pass.
    void hold()
    {
        const std::lock_guard<std::mutex> held(lock_);
        holding_ = true;
        passes_ = waiting_ = entered_ = running_ = most_ = 0;
    }
    // Lets `count` opens on, waiting or still to come; every one, still
    // counted, with a count below 0.
    void pass(int count = 1)
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            passes_ = count < 0 ? -1 : passes_ + count;
        }
        changed_.notify_all();
    }
    // Counts no more (for the end of a test).
    void release()
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            holding_ = false;
        }
        changed_.notify_all();
    }

    int waiting() const { return read(waiting_); }
    int entered() const { return read(entered_); }
    int running() const { return read(running_); }
    int mostAtOnce() const { return read(most_); }

private:
    class Band final : public GDALRasterBand {
    public:
        explicit Band(GDALDataset* owner)
        {
            poDS = owner;
            nBand = 1;
            eDataType = GDT_Int16;
            nRasterXSize = owner->GetRasterXSize();
            nRasterYSize = owner->GetRasterYSize();
            nBlockXSize = nRasterXSize;
            nBlockYSize = 1;
        }

    protected:
        CPLErr IReadBlock(int, int, void* data) override
        {
            std::fill_n(static_cast<GInt16*>(data), nBlockXSize, GInt16(7));
            return CE_None;
        }
    };

    class Dataset final : public GDALDataset {
    public:
        Dataset(int width, int height, bool counted) : counted_(counted)
        {
            nRasterXSize = width;
            nRasterYSize = height;
            SetBand(1, new Band(this));
            srs_.importFromEPSG(4326);
            srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        }
        ~Dataset() override
        {
            if (counted_) instance().closed();
        }
        CPLErr GetGeoTransform(double* transform) override
        {
            const double values[6] = {14.0, 1.0 / nRasterXSize, 0.0, 51.0, 0.0, -1.0 / nRasterYSize};
            std::memcpy(transform, values, sizeof(values));
            return CE_None;
        }
        const OGRSpatialReference* GetSpatialRef() const override { return &srs_; }

    private:
        bool counted_;
        OGRSpatialReference srs_;
    };

    CountedReads()
    {
        if (GDALGetDriverByName("VelmoraCountedRead")) return;
        auto* driver = new GDALDriver();
        driver->SetDescription("VelmoraCountedRead");
        driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
        driver->SetMetadataItem(GDAL_DMD_LONGNAME, "Counted reads for tests");
        driver->SetMetadataItem(GDAL_DMD_EXTENSION, "counted");
        driver->pfnIdentify = identify;
        driver->pfnOpen = open;
        GetGDALDriverManager()->RegisterDriver(driver);
    }

    static int identify(GDALOpenInfo* info)
    {
        return EQUAL(CPLGetExtension(info->pszFilename), "counted") && info->nHeaderBytes > 0;
    }

    static GDALDataset* open(GDALOpenInfo* info)
    {
        int width = 0, height = 0;
        if (!identify(info) || info->eAccess != GA_ReadOnly ||
            std::sscanf(reinterpret_cast<const char*>(info->pabyHeader), "COUNTEDREAD %d %d", &width, &height) != 2 ||
            width < 1 || height < 1)
            return nullptr;
        return new Dataset(width, height, instance().opening());
    }

    // Whether the open counts; a counted one has waited for its pass.
    bool opening()
    {
        std::unique_lock<std::mutex> held(lock_);
        if (!holding_) return false;
        ++entered_;
        most_ = std::max(most_, ++running_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(held, std::chrono::milliseconds(fixtures::kBackstopMs),
                          [this] { return !holding_ || passes_ != 0; });
        if (passes_ > 0) --passes_;
        --waiting_;
        return true;
    }

    void closed()
    {
        const std::lock_guard<std::mutex> held(lock_);
        --running_;
    }

    int read(const int& value) const
    {
        const std::lock_guard<std::mutex> held(lock_);
        return value;
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    int passes_ = 0;
    int waiting_ = 0;
    int entered_ = 0;
    int running_ = 0;
    int most_ = 0;
};

}  // namespace guitest
