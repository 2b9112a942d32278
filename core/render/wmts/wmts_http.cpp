/*
 * Fetches one HTTP or HTTPS address at a time into memory through libcurl. HttpFetcher::fetch
 * checks the address, has configureTransfer set up its handle, runs the transfer and lets
 * failureReason judge the outcome. During the transfer libcurl calls appendToSink for arriving
 * bytes and checkAbort to learn whether to stop. The transfer limits are shared by the whole
 * process behind a mutex, while a handle belongs to one fetcher and must not be used by two
 * threads at once.
 */
#include "render/wmts/wmts_http.h"

#include <curl/curl.h>

#include <mutex>
#include <new>
#include <strings.h>

#include "velmora_config.h"

namespace {

constexpr char kAllowedProtocols[] = "http,https";
constexpr char kUserAgent[] = "Velmora-Engine/" VELMORA_VERSION_TEXT;

std::mutex limitsMutex;
WmtsTransferLimits limits;

// Where the write callback puts the answer's bytes.
struct ResponseSink {
    std::vector<uint8_t>* body = nullptr;
    size_t maxBytes = 0;
    bool tooLarge = false;
    bool outOfMemory = false;
};

// Called from libcurl's C code: nothing may be thrown through it. Returning
// less than it was given makes libcurl stop the transfer.
size_t appendToSink(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<ResponseSink*>(user);
    const size_t length = size * count;
    // Written as a subtraction so that no sum can overflow; the body never holds more than
    // maxBytes, so it cannot wrap either. With a limit of 100 and 90 bytes held, 10 more fit and
    // 11 end the transfer.
    if (length > sink->maxBytes - sink->body->size()) {
        sink->tooLarge = true;
        return 0;
    }
    try {
        sink->body->insert(sink->body->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink->outOfMemory = true;
        return 0;
    }
    return length;
}

// A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. Without a flag
// the transfer is never stopped from here.
int checkAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* abort = static_cast<const std::atomic<bool>*>(user);
    return abort && abort->load() ? 1 : 0;
}

// Every option of one transfer; the handle is reset first, so nothing of an
// earlier transfer carries over.
void configureTransfer(CURL* curl, const std::string& address, ResponseSink* sink, const std::atomic<bool>* abort,
                       char* errorText)
{
    // A copy taken for this transfer; limits changed meanwhile apply from the next one.
    const WmtsTransferLimits bounds = wmtsTransferLimits();
    // The reset clears options but keeps open connections, so tiles from the same server can share
    // one.
    curl_easy_reset(curl);
    // libcurl fills this buffer only on an error, so an old message would otherwise remain.
    errorText[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    // Redirects are held to the same protocols; the check in fetch sees only the first address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, bounds.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, bounds.connectTimeoutMs);
    // Gives up when less than one byte a second arrives for stallSeconds. No limit is set on the
    // total time, so a slow but steady download can finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, bounds.stallSeconds);
    // Lets libcurl refuse an answer whose announced size is too large; appendToSink catches those
    // that announce none or grow when decompressed.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink->maxBytes));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    // libcurl calls the progress function only when this option is 0, so a stop depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort);
}

// Why the transfer gave no usable answer; empty when it did.
std::string failureReason(CURLcode result, const ResponseSink& sink, long status, const char* errorText)
{
    // The sink's flags are checked before the result code, as libcurl reports a refused write only
    // as a general write error.
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        return "the answer is larger than " + std::to_string(sink.maxBytes) + " bytes.";
    }
    if (sink.outOfMemory) return "not enough memory for the answer.";
    if (result == CURLE_ABORTED_BY_CALLBACK) return "the download was stopped.";
    if (result != CURLE_OK) return errorText[0] ? errorText : curl_easy_strerror(result);
    // Any 2xx status passes, even with an empty body, which the tile copy takes as no tile.
    if (status < 200 || status > 299) return "the server answered with HTTP status " + std::to_string(status) + ".";
    return {};
}

}  // namespace

WmtsTransferLimits wmtsTransferLimits()
{
    std::lock_guard lock(limitsMutex);
    return limits;
}

void setWmtsTransferLimits(const WmtsTransferLimits& newLimits)
{
    std::lock_guard lock(limitsMutex);
    limits = newLimits;
}

bool initCurlOnce()
{
    // The static local is initialised once even if several threads arrive together, and a failure
    // is remembered and not tried again.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

bool isHttpAddress(const std::string& address)
{
    return strncasecmp(address.c_str(), "http://", 7) == 0 || strncasecmp(address.c_str(), "https://", 8) == 0;
}

struct HttpFetcher::Handle {
    CURL* curl = nullptr;
    // Kept beside the handle because libcurl holds a pointer to it and writes there during a
    // transfer.
    char errorText[CURL_ERROR_SIZE] = {};
    ~Handle()
    {
        if (curl) curl_easy_cleanup(curl);
    }
};

std::unique_ptr<HttpFetcher> HttpFetcher::create()
{
    if (!initCurlOnce()) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->curl = curl_easy_init();
    if (!handle->curl) return nullptr;
    return std::unique_ptr<HttpFetcher>(new HttpFetcher(std::move(handle)));
}

HttpFetcher::HttpFetcher(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

HttpFetcher::~HttpFetcher() = default;

bool HttpFetcher::fetch(const std::string& address, size_t maxBytes, std::vector<uint8_t>* body,
                        std::string* failure)
{
    // appendToSink counts the bytes already in the body against the limit, so it must start empty.
    body->clear();
    // Reset before the address check, so a refused address does not leave the status of an earlier
    // transfer.
    lastStatus_ = 0;
    if (!isHttpAddress(address)) {
        *failure = address + ": only http and https addresses can be downloaded.";
        return false;
    }
    ResponseSink sink{body, maxBytes};
    configureTransfer(handle_->curl, address, &sink, abort_, handle_->errorText);
    const CURLcode result = curl_easy_perform(handle_->curl);
    curl_easy_getinfo(handle_->curl, CURLINFO_RESPONSE_CODE, &lastStatus_);
    const std::string reason = failureReason(result, sink, lastStatus_, handle_->errorText);
    if (reason.empty()) return true;
    // Drops a partial download or the text of an error page, so a failed fetch leaves no bytes
    // behind.
    body->clear();
    *failure = address + ": " + reason;
    return false;
}
