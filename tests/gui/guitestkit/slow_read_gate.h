#pragma once
// The tests' slow GDAL driver (tests/gdal_plugins) loaded into the test
// process, and the gate of its files: a "*.slowread" file naming the gate
// holds its open and reads while the gate file exists, as a file on a
// stalled share would. Should a test wait in it, a watchdog opens the gate
// after a bound, so that the test fails rather than hangs.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gdal_priv.h>

namespace guitest {

// Registers the slow driver with GDAL (once per process is enough).
inline void loadSlowReadDriver()
{
    CPLSetConfigOption("GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR);
    GetGDALDriverManager()->AutoLoadDrivers();
    CPLSetConfigOption("GDAL_DRIVER_PATH", nullptr);
}

class SlowReadGate {
public:
    explicit SlowReadGate(std::string path) : path_(std::move(path)) {}
    ~SlowReadGate()
    {
        open();
        if (watchdog_.joinable()) watchdog_.join();
        std::filesystem::remove(path_ + ".reached");
    }
    SlowReadGate(const SlowReadGate&) = delete;
    SlowReadGate& operator=(const SlowReadGate&) = delete;

    void close()
    {
        std::ofstream(path_) << "closed";
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> held(lock_);
            if (!opened_.wait_for(held, std::chrono::seconds(30), [this] { return isOpen_; }))
                std::filesystem::remove(path_);
        });
    }
    void open()
    {
        std::filesystem::remove(path_);
        {
            const std::lock_guard<std::mutex> held(lock_);
            isOpen_ = true;
        }
        opened_.notify_all();
    }
    // A read has waited at the gate.
    bool reached() const { return std::filesystem::exists(path_ + ".reached"); }
    // Still closed: neither the test nor the watchdog has opened it.
    bool closed() const { return std::filesystem::exists(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex lock_;
    std::condition_variable opened_;
    bool isOpen_ = false;
    std::thread watchdog_;
};

// A raster of the slow driver, `width` by `height`, three bands, whose open
// and reads hold while the gate is closed. The driver reads the gate's path
// up to its first blank: it must have none.
inline void writeGatedRaster(const std::string& path, int width, int height, const SlowReadGate& gate)
{
    std::ofstream(path) << width << ' ' << height << " 0 0 " << gate.path();
}

}  // namespace guitest
