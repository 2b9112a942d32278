/*
 * Turns a job's service address and box into a raster input that GDAL can open, passing the data
 * through two in-memory files. prepareWmtsSource runs the sequence: create the description file,
 * fetch and store the capabilities, let GDAL open the stored copy, rewrite its description and add
 * that to the job. The steps share the fixed paths kWmtsInputPath and kWmtsCapabilitiesPath, so
 * prepareWmtsInput needs a successful downloadWmtsCapabilities before it. A step that returns -1
 * has filled the error and ends the sequence.
 */
#include "render/wmts/wmts_input.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "job/tiling_job.h"
#include "render/wmts/wmts_capabilities.h"
#include "render/wmts/wmts_http.h"

namespace {

// Only a first reservation for the response; the upper bound is maxCapabilitiesBytes.
constexpr size_t kInitialResponseBytes = 64 * 1024;

// GDAL reads the capabilities from memory and makes no request of its own;
// should it ever reach the network on this thread, these bound it.
class GdalHttpLimits {
public:
    GdalHttpLimits()
    {
        // The connect time-out is rounded up to whole seconds: 30000 ms gives 30, and 1 ms gives 1
        // where plain division would give 0.
        const WmtsTransferLimits limits = wmtsTransferLimits();
        set("GDAL_HTTP_CONNECTTIMEOUT", std::to_string((limits.connectTimeoutMs + 999) / 1000));
        set("GDAL_HTTP_TIMEOUT", std::to_string(limits.gdalTimeoutSeconds));
        set("GDAL_HTTP_LOW_SPEED_TIME", std::to_string(limits.stallSeconds));
        set("GDAL_HTTP_LOW_SPEED_LIMIT", "1");
    }
    ~GdalHttpLimits()
    {
        for (const Saved& saved : saved_) {
            CPLSetThreadLocalConfigOption(saved.key, saved.previous ? saved.previous->c_str() : nullptr);
        }
    }
    // A copy would put the saved options back twice, the second time possibly over newer values.
    GdalHttpLimits(const GdalHttpLimits&) = delete;
    GdalHttpLimits& operator=(const GdalHttpLimits&) = delete;

private:
    struct Saved {
        const char* key;
        // Empty when the thread had no value of its own; the destructor then passes null, which
        // removes the option instead of setting it to an empty text.
        std::optional<std::string> previous;
    };
    void set(const char* key, const std::string& value)
    {
        // The old value is copied before the new one is set, because the returned pointer belongs
        // to GDAL's own storage and may not survive the change.
        const char* previous = CPLGetThreadLocalConfigOption(key, nullptr);
        saved_.push_back({key, previous ? std::optional<std::string>(previous) : std::nullopt});
        CPLSetThreadLocalConfigOption(key, value.c_str());
    }
    std::vector<Saved> saved_;
};

bool writeMemoryFile(const char* path, std::string_view bytes)
{
    VSILFILE* file = VSIFOpenL(path, "wb");
    if (!file) return false;
    const bool written = bytes.empty() || VSIFWriteL(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition, so the file is closed even after a short write, and
    // a failing close counts as a failed write.
    return VSIFCloseL(file) == 0 && written;
}

int processingError(ErrorInfo* error, const char* what)
{
    setError(error, 6, 0, what);
    return -1;
}

// Formats with twelve decimals and a point whatever the locale: 1.5 becomes "1.500000000000". The
// buffer has room for a sign, 50 integer digits, the point and the decimals.
std::string fixed12(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 12);
    return std::string(text, result.ptr);
}

// The null arguments only ask whether a value is there. The box is read last, so mercatorBox is
// not to be used when this returns false.
bool hasRequiredParameters(const TilingJob& job, Bounds* mercatorBox)
{
    return job.wmtsUrl(nullptr) == 0 && job.zoomRange(nullptr) == 0 && job.wmtsMercatorBbox(mercatorBox) == 0;
}

int missingParameters(ErrorInfo* error)
{
    setError(error, 4, 0, "Some of required parameters are missing.");
    return -1;
}

void removeEarlierServiceInputs(TilingJob& job)
{
    // Runs backwards so that a removal does not shift the indexes still to be visited.
    for (int i = job.inputCount() - 1; i >= 0; --i) {
        Input* input = job.input(i);
        if (input->path() == kWmtsInputPath) job.removeInput(input);
    }
}

// The zooms of the job's range that the service offers, in `kept`. None of
// them: (6, 8) naming the zooms it offers, -1. Some: the warning (6, 9)
// naming the zooms left out, 0.
int keepOfferedZooms(const TilingJob& job, const std::vector<int>& offered, std::vector<int>* kept,
                     ErrorInfo* error)
{
    // `offered` must be sorted for the binary search, and `kept` must come in empty, since its
    // emptiness decides between error and warning. With a range of 3 to 6 and zooms 0 to 4
    // offered, 3 and 4 are kept, 5 and 6 are left out, and the result is 0 with a warning.
    ZoomRange range;
    if (job.zoomRange(&range) != 0) return missingParameters(error);
    std::vector<int> asked, left;
    for (int zoom = std::max(0, range.min.value); zoom <= std::min(kMaxZoom, range.max.value); ++zoom) {
        asked.push_back(zoom);
        const bool has = std::binary_search(offered.begin(), offered.end(), zoom);
        (has ? *kept : left).push_back(zoom);
    }
    if (kept->empty()) {
        setError(error, 6, 8, zoomListText(asked), zoomListText(offered));
        return -1;
    }
    if (!left.empty()) setError(error, 6, 9, zoomListText(left), zoomListText(*kept));
    return 0;
}

}  // namespace

std::string rewriteWmtsServiceDescription(const std::string& description, const Bounds& box,
                                          const std::string& capabilitiesPath)
{
    // Y grows northwards in the box, so the upper left corner takes maxY and the lower right one
    // minY.
    const struct {
        const char* tag;
        double value;
    } window[] = {{"UpperLeftX", box.minX}, {"UpperLeftY", box.maxY}, {"LowerRightX", box.maxX}, {"LowerRightY", box.minY}};
    std::string rewritten;
    size_t start = 0;
    while (start < description.size()) {
        size_t end = description.find('\n', start);
        // A last line without a line feed runs to the end of the text; `start` then passes the
        // size and the loop stops.
        if (end == std::string::npos) end = description.size();
        const std::string_view line(description.data() + start, end - start);
        start = end + 1;
        bool replaced = false;
        for (const auto& corner : window) {
            // A match replaces the whole line, so anything else on it is lost.
            if (line.find(std::string("<") + corner.tag + ">") == std::string_view::npos) continue;
            rewritten += std::string("    <") + corner.tag + ">" + fixed12(corner.value) + "</" + corner.tag + ">\n";
            replaced = true;
            break;
        }
        if (replaced) continue;
        if (line.find("<GetCapabilitiesUrl>") != std::string_view::npos) {
            rewritten += "  <GetCapabilitiesUrl>" + capabilitiesPath + "</GetCapabilitiesUrl>\n";
            continue;
        }
        // GDAL writes descriptions that skip certificate checks and cache
        // tiles on disk; the copy wants neither.
        if (line.find("<UnsafeSSL>") != std::string_view::npos) {
            rewritten += "  <UnsafeSSL>false</UnsafeSSL>\n";
            continue;
        }
        if (line.find("<Cache") != std::string_view::npos) continue;
        rewritten.append(line);
        rewritten += '\n';
    }
    return rewritten;
}

int initWmtsDownload(const TilingJob& job, ErrorInfo* error)
{
    if (!writeMemoryFile(kWmtsInputPath, {})) {
        return processingError(error, "Could not create configuration file in memory.");
    }
    // Claimed as soon as the first file exists, before libcurl is set up, so the job owns it even
    // when that set-up fails.
    claimWmtsMemoryFiles(&job);
    if (!initCurlOnce()) {
        setError(error, 6, 2);
        return -1;
    }
    return 0;
}

int downloadWmtsCapabilities(TilingJob& job, ErrorInfo* error)
{
    std::string address;
    if (job.wmtsUrl(&address) != 0) return missingParameters(error);
    std::unique_ptr<HttpFetcher> fetcher = HttpFetcher::create();
    if (!fetcher) {
        setError(error, 6, 2);
        return -1;
    }
    std::vector<uint8_t> body;
    try {
        body.reserve(kInitialResponseBytes);
    } catch (const std::bad_alloc&) {
        setError(error, 6, 3);
        return -1;
    }
    std::string failure;
    if (!fetcher->fetch(address, wmtsTransferLimits().maxCapabilitiesBytes, &body, &failure)) {
        setError(error, 6, 4, failure);
        return -1;
    }
    // One text serves both the parser here and the memory file below, so GDAL reads exactly the
    // document that was checked.
    const std::string document(body.begin(), body.end());
    WmtsCapabilities capabilities;
    if (readWmtsCapabilities(document, &capabilities, error) != 0) return -1;
    if (job.setTileSize(capabilities.tileWidth, capabilities.tileHeight) != 0) {
        setError(error, 6, 7, "tile size");
        return -1;
    }
    std::vector<int> kept;
    // A result of 0 may still leave a warning in `error`; the return value alone tells success.
    if (keepOfferedZooms(job, capabilities.zooms, &kept, error) != 0) return -1;
    job.setWmtsTileSource(capabilities.tileTemplate, capabilities.extension, std::move(kept));
    // Stored last, so a document that was refused above never reaches the file GDAL opens.
    if (!writeMemoryFile(kWmtsCapabilitiesPath, document)) {
        return processingError(error, "Could not create configuration file in memory.");
    }
    return 0;
}

int prepareWmtsInput(const TilingJob& job, ErrorInfo* error)
{
    Bounds box;
    if (!hasRequiredParameters(job, &box)) return missingParameters(error);
    // Declared before the dataset, so the limits stay in force until the dataset has been closed.
    const GdalHttpLimits httpLimits;
    const std::string serviceName = std::string("WMTS:") + kWmtsCapabilitiesPath;
    const GDALDatasetUniquePtr service(GDALDataset::Open(serviceName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!service) return processingError(error, "Error creating WMTS input dataset.");
    // The description GDAL's WMTS driver writes for a copy of the dataset.
    // Written here rather than through a translation, whose check that the
    // copy opens would fetch the capabilities again from the service.
    const char* description = service->GetMetadataItem("XML", "WMTS");
    if (!description) return processingError(error, "Dataset translate operation failed.");
    // The description belongs to the dataset, which therefore has to stay open until the rewriting
    // is done.
    if (!writeMemoryFile(kWmtsInputPath, rewriteWmtsServiceDescription(description, box, kWmtsCapabilitiesPath))) {
        return processingError(error, "Could not create configuration file in memory.");
    }
    return 0;
}

int prepareWmtsSource(TilingJob& job, ErrorInfo* error)
{
    if (initWmtsDownload(job, error) != 0) return -1;
    Bounds box;
    // Checked before the download, so an incomplete job costs no request; the box itself is not
    // used here.
    if (!hasRequiredParameters(job, &box)) return missingParameters(error);
    if (downloadWmtsCapabilities(job, error) != 0) return -1;
    if (prepareWmtsInput(job, error) != 0) return -1;
    // Earlier inputs go only once the new description is written, so a failure in the steps above
    // leaves them in place.
    removeEarlierServiceInputs(job);
    const GdalHttpLimits httpLimits;
    // Kept apart from `error`, so that a zoom warning set during the download is not overwritten
    // when the input is added.
    ErrorInfo opening;
    if (!job.addInput(kWmtsInputPath, &opening)) {
        setError(error, 6, 1);
        return -1;
    }
    return 0;
}

