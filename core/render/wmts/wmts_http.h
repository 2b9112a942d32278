#pragma once
// HTTP downloads of a WMTS copy: the capabilities document and the tiles.
//
// One HttpFetcher owns one libcurl easy handle and is used by one thread at a
// time. Only http and https are spoken, also across redirects; certificates
// are verified; every answer is bounded in size; a connection that cannot be
// made, or a transfer that stalls, ends with a clear message. An answer is
// accepted only with a 2xx status.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bounds of every WMTS transfer, process-wide.
struct WmtsTransferLimits {
    long connectTimeoutMs = 30000;
    long stallSeconds = 60;          // a transfer slower than 1 byte/s for this long fails
    long gdalTimeoutSeconds = 300;   // the whole of any request GDAL makes itself
    size_t maxCapabilitiesBytes = size_t{64} << 20;
    size_t maxTileBytes = size_t{16} << 20;
    long maxRedirects = 10;
};

WmtsTransferLimits wmtsTransferLimits();
void setWmtsTransferLimits(const WmtsTransferLimits& limits);

// libcurl's process-wide set-up, done once; never undone, since GDAL may use
// the same library. false when it failed.
bool initCurlOnce();

// Whether the address starts with "http://" or "https://" (any case).
bool isHttpAddress(const std::string& address);

class HttpFetcher {
public:
    // A fetcher, or null when libcurl cannot make a handle.
    static std::unique_ptr<HttpFetcher> create();
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // A transfer under way stops as soon as the flag turns true.
    void setAbortFlag(const std::atomic<bool>* abort) { abort_ = abort; }

    // Downloads the address into `body` (replaced), accepting at most
    // maxBytes. true for a 2xx answer; false with `failure` naming the
    // address and the reason (transport error, time-out, size, HTTP status).
    bool fetch(const std::string& address, size_t maxBytes, std::vector<uint8_t>* body, std::string* failure);

    // The status of the last answer (0 when none came).
    long lastStatus() const { return lastStatus_; }

private:
    struct Handle;
    explicit HttpFetcher(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> handle_;
    const std::atomic<bool>* abort_ = nullptr;
    long lastStatus_ = 0;
};
