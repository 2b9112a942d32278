/*
 * Tests the copying of WMTS tiles over real HTTP, from console arguments to stored files, and
 * checks the tile address and capabilities parsers on their own. A server in the test process
 * hands each request path to the fixture, whose lookup in its answers, capabilities shape and
 * tiles runs on the server's threads under the fixture's mutex. A test first changes the shape,
 * answers or transfer limits, then calls copy(), which parses, prepares and runs one job, and last
 * compares files, error codes and request counts. The transfer limits live outside the fixture, so
 * its constructor sets them and its destructor puts the defaults back.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "render/wmts/wmts_capabilities.h"
#include "render/wmts/wmts_http.h"
#include "render/wmts/wmts_tile_address.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::TempFolder;

// --- a loopback HTTP server ------------------------------------------------------------------------

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/octet-stream";
    // Its size goes out as Content-Length even for a stalled answer, whose body is never sent.
    std::string body;
    std::string location;                    // a Location header when set
    std::chrono::milliseconds stall{0};      // sends the head, then nothing for this long
};

// Leaves the location empty and the stall at zero, which makes the server send head and body in
// one go.
HttpAnswer plainAnswer(int status, std::string contentType, std::string body)
{
    HttpAnswer reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

// A stall that only the client's hang-up (or the end of the server) ends.
constexpr std::chrono::milliseconds kEndlessStall{fixtures::kBackstopMs};

// The body lends the answer nothing but its length: the server announces that many bytes, sends
// none of them and closes the connection once the stall is over.
HttpAnswer stalledAnswer(std::string body, std::chrono::milliseconds stall)
{
    HttpAnswer reply = plainAnswer(200, "image/png", std::move(body));
    reply.stall = stall;
    return reply;
}

// The location goes into the header unchanged, so it can name any scheme, as the file: case of the
// failing tiles does.
HttpAnswer redirectAnswer(std::string location)
{
    HttpAnswer reply = plainAnswer(302, "text/plain", "moved");
    reply.location = std::move(location);
    return reply;
}

// Serves one answer per connection on 127.0.0.1 at an ephemeral port, each
// connection on its own thread. It stops when destroyed, and by itself after
// a minute or a few hundred connections.
class LoopbackServer {
public:
    using Handler = std::function<HttpAnswer(const std::string& path)>;

    // The acceptor thread starts at the end of the body, not in the initializer list: it uses the
    // mutex, the connection list and the port, and members declared after acceptor_ would not be
    // constructed yet.
    explicit LoopbackServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so tests running side by side don't collide;
        // getsockname() then tells which one it was.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptConnections(); });
    }

    // The order matters. The flag ends the acceptor's loop and any running stall; joining the
    // acceptor first means that nothing appends to connections_ while it is walked; the listener
    // is closed last because the acceptor polls it until it ends.
    ~LoopbackServer()
    {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& connection : connections_) connection.join();
        close(listener_);
    }

    // Has no trailing slash; callers append a path such as /wmts.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<std::string> requests() const
    {
        // Returns a copy, so the caller can walk the paths without the lock while connections go
        // on adding to the list.
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int countRequests(const std::string& prefix) const
    {
        int count = 0;
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test. The lock is taken inside requests(); taking it here too would deadlock,
        // as the mutex is not recursive.
        for (const std::string& path : requests()) count += path.rfind(prefix, 0) == 0;
        return count;
    }
    // Stalled answers whose client hung up before the stall ended, once
    // `expected` of them were seen (the connection's thread sees a hang-up
    // after the client has moved on), or when the test kit's backstop
    // passed.
    int stallsCutByClient(int expected) const
    {
        std::unique_lock lock(mutex_);
        // With `expected` 0 the condition holds at once, so the result says just that no cut has
        // been seen so far. On a timeout the smaller count is returned and the test's comparison
        // fails instead of hanging.
        stallCut_.wait_for(lock, std::chrono::milliseconds(fixtures::kBackstopMs),
                           [&] { return stallsCutByClient_ >= expected; });
        return stallsCutByClient_;
    }
    // Lets a test that copies twice count the requests of the second run by themselves.
    void forgetRequests()
    {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    // Also bounds the threads: each accepted connection adds one to connections_, and none is
    // removed before the destructor joins them.
    static constexpr int kMaxConnections = 400;
    static constexpr auto kLifetime = 60s;

    void acceptConnections()
    {
        const auto deadline = std::chrono::steady_clock::now() + kLifetime;
        int accepted = 0;
        while (!stopping_ && accepted < kMaxConnections && std::chrono::steady_clock::now() < deadline) {
            pollfd waiting{listener_, POLLIN, 0};
            // Waiting at most 50 ms at a time lets the loop see the stop flag and the deadline
            // soon; a blocking accept() would hold up the destructor's join until another client
            // came.
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            ++accepted;
            // The descriptor is captured by value and belongs to this thread. Closing it here,
            // after answer(), covers each of that method's early returns.
            connections_.emplace_back([this, connection] {
                answer(connection);
                close(connection);
            });
        }
    }

    void answer(int connection)
    {
        // A client that connects and then sends nothing would block recv() for good, and with it
        // the destructor's join; after 5 seconds without data recv() fails and the connection is
        // dropped.
        const timeval timeout{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[2048];
        // A request may arrive in several pieces, so reading goes on until the blank line that
        // ends the headers, or until 16384 bytes have come without one.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0) return;
            request.append(buffer, static_cast<size_t>(received));
        }
        // The request line "GET /tiles/0/0/0.png HTTP/1.1" splits at its blanks into method and
        // path; a query string stays part of the path.
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method, path;
        line >> method >> path;
        {
            // The path is recorded before the first byte of the answer goes out, so a client that
            // has its answer is already counted. The lock ends before the handler runs, since the
            // handler takes the fixture's own mutex.
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
        }
        const HttpAnswer reply = handler_(path);
        // Content-Length states the full body size in both branches below. For a stalled answer
        // that is what keeps the client waiting for bytes that don't come.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\nContent-Type: " +
                           reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                           "\r\nConnection: close\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        head += "\r\n";
        if (reply.stall.count() == 0) {
            sendAll(connection, head + reply.body);
            return;
        }
        sendAll(connection, head);
        const auto until = std::chrono::steady_clock::now() + reply.stall;
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            // A client's hang-up makes the socket readable, so poll() reports it. Then recv()
            // gives 0 for an orderly close or an error such as a reset; an error that just means
            // "nothing now" or "interrupted" keeps the stall going. The 20 ms timeout bounds how
            // late the stop flag is noticed.
            pollfd waiting{connection, POLLIN, 0};
            char byte;
            if (poll(&waiting, 1, 20) <= 0) continue;
            const ssize_t got = recv(connection, &byte, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                {
                    // The count changes under the mutex that stallsCutByClient() waits with, so
                    // its wake-up can't be lost between its check and its wait. The lock is
                    // released before the notification so that the woken thread can take it at
                    // once.
                    std::lock_guard lock(mutex_);
                    ++stallsCutByClient_;
                }
                stallCut_.notify_all();
                return;
            }
        }
    }

    static void sendAll(int connection, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send() may take just a part of the bytes, hence the loop. Without MSG_NOSIGNAL,
            // writing to a client that has hung up would raise SIGPIPE and end the whole test
            // process.
            const ssize_t written = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written <= 0) return;
            sent += static_cast<size_t>(written);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the acceptor and the stalled connections read it without holding mutex_.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, until it is joined
    // Guards requests_ and stallsCutByClient_. It is mutable so that the const readers can lock
    // it.
    mutable std::mutex mutex_;
    mutable std::condition_variable stallCut_;
    std::vector<std::string> requests_;
    int stallsCutByClient_ = 0;
};

// --- the service ------------------------------------------------------------------------------------------

struct ServiceShape {
    std::string format = "image/png";
    // capabilitiesText() fills in {base}; the other placeholders stay in the document for the code
    // under test to replace.
    std::string tileTemplate = "{base}/tiles/{TileMatrix}/{TileRow}/{TileCol}.png";
    // Text rather than a number, so that a test can put in forms such as " 512 " or "256.0".
    std::string tileWidth = "256";
    bool featureInfoFirst = false;  // a feature-information ResourceURL before the tile one
    int maxZoom = 2;                // the matrix set holds zooms 0 to this one
};

// One layer over the whole Web Mercator world, zooms 0-2 of
// GoogleMapsCompatible; the layer's limits come before the matrix set.
std::string capabilitiesText(const ServiceShape& shape, const std::string& base)
{
    std::string tileTemplate = shape.tileTemplate;
    // The server's port is known only at run time, so the address is put in here; 6 is the length
    // of "{base}". A template without it is used as it stands.
    if (const size_t at = tileTemplate.find("{base}"); at != std::string::npos) tileTemplate.replace(at, 6, base);
    std::string limits, matrices;
    for (int zoom = 0; zoom <= shape.maxZoom; ++zoom) {
        // Each zoom halves the scale denominator and doubles the tiles per side: zoom 1 has about
        // 279541132 and 2 x 2 tiles, zoom 2 has 4 x 4 with rows and columns 0 to 3.
        const std::string scale = std::to_string(559082264.0287178 / (1 << zoom));
        const std::string z = std::to_string(zoom), last = std::to_string((1 << zoom) - 1), size = std::to_string(1 << zoom);
        limits += "<TileMatrixLimits><TileMatrix>" + z + "</TileMatrix><MinTileRow>0</MinTileRow><MaxTileRow>" + last +
                  "</MaxTileRow><MinTileCol>0</MinTileCol><MaxTileCol>" + last + "</MaxTileCol></TileMatrixLimits>";
        matrices += "<TileMatrix><ows:Identifier>" + z + "</ows:Identifier><ScaleDenominator>" + scale +
                    "</ScaleDenominator><TopLeftCorner>-20037508.3427892 20037508.3427892</TopLeftCorner>"
                    "<TileWidth>" + shape.tileWidth + "</TileWidth><TileHeight>256</TileHeight><MatrixWidth>" + size +
                    "</MatrixWidth><MatrixHeight>" + size + "</MatrixHeight></TileMatrix>";
    }
    // Stands ahead of the tile resource in the document, so a reader that took the first
    // ResourceURL would end up with the .json template.
    const std::string featureInfo = shape.featureInfoFirst
        ? "<ResourceURL format=\"application/json\" resourceType=\"FeatureInfo\" template=\"" + base +
              "/info/{TileMatrix}/{TileRow}/{TileCol}/{J}/{I}.json\"/>"
        : "";
    // The limits hold elements named TileMatrix too, ahead of the real matrices. A reader that
    // took the first element of that name would find one without a tile size.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Capabilities xmlns="http://www.opengis.net/wmts/1.0" xmlns:ows="http://www.opengis.net/ows/1.1" version="1.0.0">
<ows:ServiceIdentification><ows:Title>Loopback</ows:Title><ows:ServiceType>OGC WMTS</ows:ServiceType>
<ows:ServiceTypeVersion>1.0.0</ows:ServiceTypeVersion></ows:ServiceIdentification>
<Contents>
<Layer><ows:Title>Colours</ows:Title>
<ows:WGS84BoundingBox><ows:LowerCorner>-180 -85.0511287798</ows:LowerCorner><ows:UpperCorner>180 85.0511287798</ows:UpperCorner></ows:WGS84BoundingBox>
<ows:Identifier>colours</ows:Identifier>
<Style isDefault="true"><ows:Identifier>default</ows:Identifier></Style>
<Format>)" + shape.format + R"(</Format>
<TileMatrixSetLink><TileMatrixSet>GoogleMapsCompatible</TileMatrixSet><TileMatrixSetLimits>)" + limits +
           R"(</TileMatrixSetLimits></TileMatrixSetLink>)" + featureInfo + R"(
<ResourceURL format=")" + shape.format + R"(" resourceType="tile" template=")" + tileTemplate + R"("/>
</Layer>
<TileMatrixSet><ows:Identifier>GoogleMapsCompatible</ows:Identifier>
<ows:SupportedCRS>urn:ogc:def:crs:EPSG::3857</ows:SupportedCRS>)" + matrices + R"(</TileMatrixSet>
</Contents>
</Capabilities>
)";
}

// A 256 x 256 tile of one colour, encoded by GDAL's driver of that name.
std::string encodedTile(const char* driverName, int red, int green, int blue)
{
    // The pixels are built in a MEM dataset, which CreateCopy() then encodes. The drivers must be
    // registered by then, because GetDriverByName() returns null for one it doesn't know.
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr pixels(memory->Create("", 256, 256, 3, GDT_Byte, nullptr));
    const int values[] = {red, green, blue};
    for (int band = 1; band <= 3; ++band) pixels->GetRasterBand(band)->Fill(values[band - 1]);
    const std::string path = "/vsimem/wmts_test_tile";
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    // Closing the copy flushes the encoder's output, so the file must be closed before its bytes
    // are taken below.
    GDALClose(driver->CreateCopy(path.c_str(), pixels.get(), FALSE, nullptr, nullptr, nullptr));
    vsi_l_offset length = 0;
    // TRUE removes the in-memory file and hands its buffer over, which is why CPLFree() follows
    // and why the next call can use the same path again. Two calls at the same time would clash on
    // that path.
    GByte* bytes = VSIGetMemFileBuffer(path.c_str(), &length, TRUE);
    std::string tile(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    CPLFree(bytes);
    return tile;
}

// A file that is missing or can't be opened gives an empty string, so comparing it with a tile's
// bytes fails as it should.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A service of distinct tiles for zooms 0-2, and the job that copies it.
class WmtsCopy : public testing::Test {
protected:
    WmtsCopy()
        : server([this](const std::string& path) { return answer(path); })
    {
        // Short limits keep the failing downloads quick: a stalled one is given up after about a
        // second instead of holding the test until the backstop.
        WmtsTransferLimits limits;
        limits.connectTimeoutMs = 2000;
        limits.stallSeconds = 1;
        limits.gdalTimeoutSeconds = 5;
        setWmtsTransferLimits(limits);
        for (int z = 0; z <= 2; ++z) {
            for (int row = 0; row < (1 << z); ++row) {
                for (int column = 0; column < (1 << z); ++column) {
                    // The colour encodes the address, for example (40, 0, 60) for zoom 1, row 0,
                    // column 1 and (40, 60, 0) for row 1, column 0. No two tiles share a colour,
                    // so swapped rows and columns show up as different bytes. The largest value is
                    // 180, at zoom 2.
                    tiles[tileKey(z, row, column)] = encodedTile(tileDriver.c_str(), 40 * z, 60 * row, 60 * column);
                }
            }
        }
    }
    // Puts the default limits back, so that tests which run later in the same process don't
    // inherit the short ones.
    ~WmtsCopy() override { setWmtsTransferLimits(WmtsTransferLimits{}); }

    // The request path of a tile, as the template orders it: matrix, row, column.
    static std::string tileKey(int z, int row, int column)
    {
        return "/tiles/" + std::to_string(z) + "/" + std::to_string(row) + "/" + std::to_string(column) + ".png";
    }
    // The stored file of a tile: output/z/column/row + extension.
    std::string storedTile(int z, int column, int row, const std::string& extension = ".png") const
    {
        // Takes the column before the row, the reverse of tileKey(): the tile at zoom 1, column 0,
        // row 1 is storedTile(1, 0, 1) here but tileKey(1, 1, 0) there.
        return out + "/" + std::to_string(z) + "/" + std::to_string(column) + "/" + std::to_string(row) + extension;
    }

    // Runs on the server's connection threads, several at a time if the job downloads in parallel,
    // hence the lock. Special answers are looked up first, so they can replace the capabilities as
    // well as a tile.
    HttpAnswer answer(const std::string& path)
    {
        std::lock_guard lock(mutex);
        if (const auto special = specialAnswers.find(path); special != specialAnswers.end()) return special->second;
        // The document is built anew for each request, so a change to `shape` takes effect as long
        // as it is made before copy().
        if (path.rfind("/wmts", 0) == 0) return plainAnswer(200, "application/xml", capabilitiesText(shape, server.base()));
        // The content type stays image/png even when a test puts a JPEG here, so the .jpeg name
        // the JPEG test expects must come from the capabilities' format.
        if (const auto tile = tiles.find(path); tile != tiles.end()) return plainAnswer(200, "image/png", tile->second);
        return plainAnswer(404, "text/plain", "no such tile");
    }
    void answerSpecially(const std::string& path, HttpAnswer reply)
    {
        std::lock_guard lock(mutex);
        // The path must match the whole request path, query included. The answer stays in force
        // for later requests until another one is set for the same path.
        specialAnswers[path] = std::move(reply);
    }

    // Parses the console's arguments for the service over the box and zoom
    // range, then prepares and runs the job.
    int copy(std::vector<std::string> extra = {}, std::vector<std::string> box = {"-10", "-10", "10", "10"})
    {
        std::vector<std::string> arguments = {"-o", out, "-wmts", server.base() + "/wmts?SERVICE=WMTS", "-zoom", "0", "1",
                                              "-wmts_bbox"};
        arguments.insert(arguments.end(), box.begin(), box.end());
        // The extra arguments follow the defaults so that a repeated option can override one: with
        // {"-zoom", "0", "0"} the earlier "-zoom 0 1" no longer counts.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<const char*> pointers;
        // The pointers refer into the strings of `arguments`, so they are collected once that
        // vector is complete; adding to it later could move the strings.
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        clearError(&error);
        // Each stage has its own result, so a test can tell where a copy ended: -2 for the
        // arguments, -3 for the preparation, otherwise whatever run() returned.
        if (parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), &error) != 0) return -2;
        if (job.prepare(&error) != 0) return -3;
        return job.run(&error);
    }

    std::string tileDriver = "PNG";
    std::mutex mutex;
    ServiceShape shape;
    std::map<std::string, std::string> tiles;
    std::map<std::string, HttpAnswer> specialAnswers;
    // Declared after the mutex, the shape and the answers because members are destroyed in reverse
    // order: the server joins its threads, which read those through answer(), while they still
    // exist.
    LoopbackServer server;
    TempFolder folder;
    // Needs `folder`, so it must stay declared after it. copy() reads it at each call, which lets
    // a test choose another output first.
    std::string out = folder.file("out");
    // Kept across calls of copy(), so a callback set between two runs applies to the second.
    TilingJob job;
    ErrorInfo error;
};

// The box -10..10 degrees touches the one tile of zoom 0 and the four of zoom 1.
const std::vector<TileAddress> kCoveredTiles = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};

TEST_F(WmtsCopy, StoresEveryCoveredTileByteForByteWithOneRequestEach)
{
    ASSERT_EQ(copy(), 0) << errorMessage(&error);
    for (const TileAddress& tile : kCoveredTiles) {
        // The indexes swap on purpose: the stored path takes x, the column, first, while the
        // request path takes y, the row, first.
        EXPECT_EQ(fileText(storedTile(tile.z, tile.x, tile.y)), tiles[tileKey(tile.z, tile.y, tile.x)])
            << tile.z << "/" << tile.x << "/" << tile.y;
        EXPECT_EQ(server.countRequests(tileKey(tile.z, tile.y, tile.x)), 1);
    }
    // Together with the single request for each covered tile, a total of 5 shows that no tile
    // outside the box or the zoom range was asked for.
    EXPECT_EQ(server.countRequests("/tiles/"), 5);
    EXPECT_FALSE(fs::exists(out + "/2"));
    EXPECT_EQ(job.tilesWritten(), 5u);
    const std::string metadata = fileText(out + "/metadata.json");
    EXPECT_NE(metadata.find("\"overlay\""), std::string::npos) << metadata;  // PNG tiles may be transparent
    EXPECT_NE(metadata.find("\"png\""), std::string::npos) << metadata;
}

TEST_F(WmtsCopy, JpegServiceIsAnOpaqueBaselayerWithItsOwnExtension)
{
    shape.format = "image/jpeg";
    // Just the tile of zoom 0 becomes a JPEG, so the copy below is narrowed to that zoom.
    tiles[tileKey(0, 0, 0)] = encodedTile("JPEG", 10, 20, 30);
    ASSERT_EQ(copy({"-zoom", "0", "0"}), 0) << errorMessage(&error);
    EXPECT_EQ(fileText(storedTile(0, 0, 0, ".jpeg")), tiles[tileKey(0, 0, 0)]);
    const std::string metadata = fileText(out + "/metadata.json");
    EXPECT_NE(metadata.find("\"baselayer\""), std::string::npos) << metadata;
}

// Each failing tile ends the copy with an error naming it, and nothing of
// its answer is stored. The output is kept to look at it.
struct FailingTileCase {
    // Becomes part of the test's name in GoogleTest, which accepts letters, digits and underscores
    // there and needs each name to be unique.
    const char* name;
    HttpAnswer reply;
    const char* expectedText;
    // Defaults to the regular limit, so a case that doesn't set it is not affected by the size
    // check the Oversized case is about.
    size_t maxTileBytes = WmtsTransferLimits{}.maxTileBytes;
};

class WmtsFailingTile : public WmtsCopy, public testing::WithParamInterface<FailingTileCase> {};

TEST_P(WmtsFailingTile, EndsTheRunWithAnErrorAndStoresNoBody)
{
    const FailingTileCase& failing = GetParam();
    // Starts from the limits the fixture has set and changes one of them, so the one-second stall
    // limit stays in force for the Stalled case.
    WmtsTransferLimits limits = wmtsTransferLimits();
    limits.maxTileBytes = failing.maxTileBytes;
    setWmtsTransferLimits(limits);
    HttpAnswer reply = failing.reply;
    if (reply.body.empty()) reply.body = tiles[tileKey(1, 1, 0)];  // the stalled answer announces a whole tile
    answerSpecially(tileKey(1, 1, 0), reply);

    // Keeping the unfinished output gives the last check its meaning: otherwise the tile's file
    // would be missing because the whole output had been removed.
    EXPECT_EQ(copy({"-keep_unfinished"}), -1);
    // A stalled answer was given up before the server's stall ended.
    const int cut = reply.stall.count() > 0 ? 1 : 0;
    EXPECT_EQ(server.stallsCutByClient(cut), cut);
    EXPECT_EQ(error.domain, 6);
    EXPECT_EQ(error.code, 4);
    const std::string message = errorMessage(&error);
    EXPECT_NE(message.find(failing.expectedText), std::string::npos) << message;
    EXPECT_NE(message.find(tileKey(1, 1, 0)), std::string::npos) << message;
    // Zoom 1, column 0, row 1: the same tile as tileKey(1, 1, 0) above, with column and row the
    // other way round.
    EXPECT_FALSE(fs::exists(storedTile(1, 0, 1)));
}

// These values are built before any fixture exists, so the Stalled case can't hold an encoded tile
// yet; it leaves the body empty and the test fills it in. The Oversized body of 65536 bytes
// exceeds its limit of 20000, and the message must quote that limit.
INSTANTIATE_TEST_SUITE_P(
    Answers, WmtsFailingTile,
    testing::Values(FailingTileCase{"NotFound", plainAnswer(404, "text/plain", "no tile"), "HTTP status 404"},
                    FailingTileCase{"ServerError", plainAnswer(503, "text/html", "<html>busy</html>"), "HTTP status 503"},
                    FailingTileCase{"Stalled", stalledAnswer("", kEndlessStall), "too slow"},
                    FailingTileCase{"Oversized", plainAnswer(200, "image/png", std::string(65536, 'x')), "larger than 20000 bytes",
                                    20000},
                    FailingTileCase{"RedirectedToALocalFile", redirectAnswer("file:///etc/hostname"), "file"}),
    [](const testing::TestParamInfo<FailingTileCase>& info) { return std::string(info.param.name); });

// The counterpart of the failing tiles above: without -keep_unfinished one refused tile takes the
// whole output folder with it, tiles already stored included.
TEST_F(WmtsCopy, FailedRunWithoutKeepUnfinishedLeavesNoOutput)
{
    answerSpecially(tileKey(1, 0, 1), plainAnswer(404, "text/plain", "gone"));
    EXPECT_EQ(copy(), -1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(WmtsCopy, ResumeDownloadsOnlyTheMissingTiles)
{
    ASSERT_EQ(copy(), 0) << errorMessage(&error);
    // Column 1, row 0 of zoom 1, which the service knows as tileKey(1, 0, 1).
    fs::remove(storedTile(1, 1, 0));
    server.forgetRequests();
    std::vector<std::pair<double, double>> progress;
    // Set after the first copy, so the list holds the progress of the resumed run alone.
    job.setProgressCallback([&](int stage, double done, double total) {
        if (stage == kStageRendering) progress.emplace_back(done, total);
    });

    ASSERT_EQ(copy({"-resume"}), 0) << errorMessage(&error);
    EXPECT_EQ(server.countRequests("/tiles/"), 1);
    EXPECT_EQ(server.countRequests(tileKey(1, 0, 1)), 1);
    EXPECT_EQ(fileText(storedTile(1, 1, 0)), tiles[tileKey(1, 0, 1)]);
    // Must come before back(), which is undefined on an empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(5.0, 5.0));  // present tiles count as done
}

// The first tile in copy order hangs; the cancel cuts its download short.
TEST_F(WmtsCopy, CancelStopsADownloadUnderWayWithoutAMessageAndRemovesTheOutput)
{
    answerSpecially(tileKey(1, 0, 0), stalledAnswer(tiles[tileKey(1, 0, 0)], kEndlessStall));
    WmtsTransferLimits limits = wmtsTransferLimits();
    // Far above the fixture's one second, so that the stall limit doesn't end the download first;
    // that would leave an error, whereas a cancel must leave none.
    limits.stallSeconds = 30;
    setWmtsTransferLimits(limits);
    std::atomic<bool> cancel{false};
    job.setCancelCallback([&] { return cancel.load() ? 1 : 0; });
    // The first progress report of the rendering stage raises the flag that the cancel callback
    // reads, so the cancel comes while the job is copying and not during its preparation.
    job.setProgressCallback([&](int stage, double, double) {
        if (stage == kStageRendering) cancel = true;
    });

    EXPECT_EQ(copy({"-P", "1"}), -1);
    EXPECT_EQ(server.stallsCutByClient(1), 1) << "the download was not cut short";
    // A cancelled run returns -1 like a failed one; the empty error is what tells the two apart.
    EXPECT_FALSE(hasError(&error)) << errorMessage(&error);
    EXPECT_EQ(server.countRequests("/tiles/"), 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(WmtsCopy, TemplateWithAPlaceholderItCannotFillIsRefused)
{
    // {Style} is a placeholder the address parser doesn't accept. The refusal comes from
    // prepare(), hence -3 and no tile requests.
    shape.tileTemplate = "{base}/tiles/{Style}/{TileMatrix}/{TileRow}/{TileCol}.png";
    EXPECT_EQ(copy(), -3);
    EXPECT_EQ(error.domain, 6);
    EXPECT_EQ(error.code, 6);
    EXPECT_STREQ(errorMessage(&error), "WMTS processing error: could not parse the WMTS resource url.");
    EXPECT_EQ(server.countRequests("/tiles/"), 0);
}

TEST_F(WmtsCopy, ZoomsTheServiceHasNoMatrixForAreRefusedBeforeAnyDownload)
{
    // Leaves the service with the matrix of zoom 0 alone, while the copy asks for zoom 11.
    shape.maxZoom = 0;
    EXPECT_EQ(copy({"-zoom", "11", "11"}), -3);
    EXPECT_EQ(error.domain, 6);
    EXPECT_EQ(error.code, 8);
    EXPECT_STREQ(errorMessage(&error), "The WMTS service has no tiles for zoom 11; it offers zoom 0.");
    EXPECT_EQ(server.countRequests("/tiles/"), 0);
    EXPECT_FALSE(fs::exists(out + "/11"));
}

TEST_F(WmtsCopy, PartlyOfferedZoomRangeCopiesTheZoomsTheServiceHasWithAWarning)
{
    // Zooms 1-3 of a service of zooms 0-2.
    const std::vector<std::string> arguments = {"-o", out, "-wmts", server.base() + "/wmts?SERVICE=WMTS", "-zoom", "1",
                                                "3", "-wmts_bbox", "-10", "-10", "10", "10"};
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    // The steps are called one by one instead of through copy(), because the warning has to be
    // read between prepare() and run(): prepare() succeeds with 0 and still fills in the error.
    ASSERT_EQ(parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), &error), 0);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_EQ(error.domain, 6);
    EXPECT_EQ(error.code, 9);
    EXPECT_STREQ(errorMessage(&error), "Warning: The WMTS service has no tiles for zoom 3; copying zoom 1-2 only.");
    // The plan has been narrowed from the requested zooms 1-3 to 1-2, the part the service offers.
    EXPECT_EQ(job.plan().minZoom, 1);
    EXPECT_EQ(job.plan().maxZoom, 2);
    // Drops the warning, so that a message shown after run() belongs to run().
    clearError(&error);
    ASSERT_EQ(job.run(&error), 0) << errorMessage(&error);
    EXPECT_EQ(server.countRequests("/tiles/3/"), 0);
    EXPECT_EQ(server.countRequests("/tiles/1/"), 4);
    EXPECT_GT(server.countRequests("/tiles/2/"), 0);
    EXPECT_FALSE(fs::exists(out + "/3"));
    EXPECT_NE(fileText(out + "/metadata.json").find("\"maxzoom\": \"2\""), std::string::npos)
        << fileText(out + "/metadata.json");
}

TEST(WmtsCapabilitiesReading, ZoomsAreTheWholeNumberMatricesOfTheLinkedSet)
{
    // The layer links the set named second, so zoom 0 of the first set must not appear. The second
    // set lists 5, 3, 4, EPSG:3857:9 and 7: the identifier that is not a whole number is passed
    // over and the rest come out sorted.
    const std::string document = R"(<Capabilities xmlns="http://www.opengis.net/wmts/1.0" xmlns:ows="http://www.opengis.net/ows/1.1">
<Contents><Layer><ows:Identifier>a</ows:Identifier>
<TileMatrixSetLink><TileMatrixSet>second</TileMatrixSet></TileMatrixSetLink>
<ResourceURL format="image/png" resourceType="tile" template="http://h/{TileMatrix}/{TileRow}/{TileCol}.png"/></Layer>
<TileMatrixSet><ows:Identifier>first</ows:Identifier>
<TileMatrix><ows:Identifier>0</ows:Identifier><TileWidth>256</TileWidth><TileHeight>256</TileHeight></TileMatrix></TileMatrixSet>
<TileMatrixSet><ows:Identifier>second</ows:Identifier>
<TileMatrix><ows:Identifier>5</ows:Identifier></TileMatrix><TileMatrix><ows:Identifier>3</ows:Identifier></TileMatrix>
<TileMatrix><ows:Identifier>4</ows:Identifier></TileMatrix><TileMatrix><ows:Identifier>EPSG:3857:9</ows:Identifier></TileMatrix>
<TileMatrix><ows:Identifier>7</ows:Identifier></TileMatrix></TileMatrixSet>
</Contents></Capabilities>)";
    WmtsCapabilities capabilities;
    ErrorInfo error;
    ASSERT_EQ(readWmtsCapabilities(document, &capabilities, &error), 0) << errorMessage(&error);
    EXPECT_EQ(capabilities.zooms, (std::vector<int>{3, 4, 5, 7}));
    // Neighbouring zooms are joined into a range: 3, 4 and 5 become "3-5", while 7 stands alone.
    EXPECT_EQ(zoomListText(capabilities.zooms), "3-5, 7");
    EXPECT_EQ(zoomListText({}), "none");
}

TEST_F(WmtsCopy, CapabilitiesAnsweredWithAnHttpErrorFailThePreparation)
{
    // The path repeats the query that copy() puts into the service address, as special answers are
    // matched against the whole path.
    answerSpecially("/wmts?SERVICE=WMTS", plainAnswer(404, "text/html", "<html>not here</html>"));
    EXPECT_EQ(copy(), -3);
    EXPECT_EQ(error.domain, 6);
    EXPECT_EQ(error.code, 4);
    EXPECT_NE(std::string(errorMessage(&error)).find("HTTP status 404"), std::string::npos) << errorMessage(&error);
}

TEST(WmtsAddress, OnlyHttpAndHttpsServicesAreAsked)
{
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/wmts.xml", "/tmp/wmts.xml"}) {
        TilingJob job;
        const char* arguments[] = {"-o", "/tmp/never", "-wmts", address, "-zoom", "0", "1", "-wmts_bbox", "-1", "-1", "1", "1"};
        ErrorInfo error;
        // The parser accepts the address whatever its scheme; it is prepare() that refuses it. The
        // 12 is the number of entries in `arguments` and must change with them.
        ASSERT_EQ(parseArguments(job, 12, arguments, &error), 0) << errorMessage(&error);
        EXPECT_EQ(job.prepare(&error), -1);
        EXPECT_EQ(error.code, 4) << address;
        EXPECT_NE(std::string(errorMessage(&error)).find("only http and https"), std::string::npos) << address;
    }
}

TEST(WmtsAddress, InvalidBoxIsRefusedByTheParser)
{
    // In the first box the first value, 10, lies above the third, -10; the second box has no
    // extent. Both are refused while parsing, so no server is needed.
    for (const std::vector<const char*>& box : {std::vector<const char*>{"10", "0", "-10", "5"},
                                                std::vector<const char*>{"0", "0", "0", "0"}}) {
        TilingJob job;
        std::vector<const char*> arguments = {"-o", "/tmp/never", "-wmts", "http://127.0.0.1:9/wmts", "-zoom", "0", "1",
                                              "-wmts_bbox"};
        arguments.insert(arguments.end(), box.begin(), box.end());
        ErrorInfo error;
        EXPECT_EQ(parseArguments(job, static_cast<int>(arguments.size()), arguments.data(), &error), -1);
        EXPECT_EQ(error.domain, 2);
        EXPECT_EQ(error.code, 39);
    }
}

// --- the tile address template ------------------------------------------------------------------------------

struct AddressCase {
    const char* tileTemplate;
    const char* address;  // of zoom 3, column 2, row 1
};

TEST(WmtsTileAddress, PlaceholdersAreReplacedByNameInAnyOrderAndCase)
{
    // Zoom 3, column 2 and row 1 all differ, so a mix-up shows: row before column gives 3/1/2,
    // column before row 3/2/1. The other cases keep the scheme's upper case, let text that looks
    // like printf conversions through unchanged and fill a placeholder that occurs twice.
    const AddressCase cases[] = {
        {"http://h/wmts/{TileMatrix}/{TileCol}/{TileRow}.png", "http://h/wmts/3/2/1.png"},
        {"http://h/wmts/{TileMatrix}/{TileRow}/{TileCol}.png", "http://h/wmts/3/1/2.png"},
        {"HTTPS://h/t?x={tilecol}&y={TILEROW}&z={tileMatrix}", "HTTPS://h/t?x=2&y=1&z=3"},
        {"http://h/%s%n%d/{TileMatrix}/{TileRow}/{TileCol}", "http://h/%s%n%d/3/1/2"},
        {"http://h/{TileMatrix}-{TileCol}-{TileRow}/{TileMatrix}", "http://h/3-2-1/3"},
    };
    for (const AddressCase& c : cases) {
        const std::optional<WmtsTileAddress> address = WmtsTileAddress::parse(c.tileTemplate);
        // Ends the test on a refused template, because the optional is dereferenced in the next
        // check.
        ASSERT_TRUE(address) << c.tileTemplate;
        EXPECT_EQ(address->address(3, 2, 1), c.address);
    }
}

TEST(WmtsTileAddress, TemplatesItCannotFillAreRefused)
{
    // In order: two placeholders that have no value here, a missing column, three kinds of
    // unbalanced braces, two schemes other than http and https, and an address without a scheme.
    for (const char* tileTemplate : {
             "http://h/{Style}/{TileMatrix}/{TileRow}/{TileCol}.png",
             "http://h/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.png",
             "http://h/{TileMatrix}/{TileRow}.png",
             "http://h/{TileMatrix/{TileRow}/{TileCol}.png",
             "http://h/}{TileMatrix}/{TileRow}/{TileCol}.png",
             "http://h/{TileMatrix}/{TileRow}/{TileCol",
             "file:///srv/{TileMatrix}/{TileRow}/{TileCol}.png",
             "ftp://h/{TileMatrix}/{TileRow}/{TileCol}.png",
             "/tiles/{TileMatrix}/{TileRow}/{TileCol}.png",
         }) {
        EXPECT_FALSE(WmtsTileAddress::parse(tileTemplate)) << tileTemplate;
    }
}

// --- reading the capabilities -------------------------------------------------------------------------------

TEST(WmtsCapabilitiesReading, TakesTheTileResourceAndTheMatrixSetsTileSize)
{
    ServiceShape shape;
    // The feature-information resource comes first here, yet the template and the extension must
    // be those of the tile resource.
    shape.featureInfoFirst = true;
    // The blanks around the number must be ignored. Width 512 beside height 256 shows that the two
    // are read separately.
    shape.tileWidth = " 512 ";
    WmtsCapabilities capabilities;
    ErrorInfo error;
    ASSERT_EQ(readWmtsCapabilities(capabilitiesText(shape, "http://h"), &capabilities, &error), 0)
        << errorMessage(&error);
    EXPECT_EQ(capabilities.tileTemplate, "http://h/tiles/{TileMatrix}/{TileRow}/{TileCol}.png");
    EXPECT_EQ(capabilities.extension, ".png");
    EXPECT_EQ(capabilities.tileWidth, 512);
    EXPECT_EQ(capabilities.tileHeight, 256);
}

struct FormatCase {
    const char* format;
    const char* extension;  // null: refused
};

TEST(WmtsCapabilitiesReading, ExtensionIsTheFormatsSubtypeWhenItIsAPlainName)
{
    // The subtype is put in lower case and cut at its parameters: "image/PNG; mode=8bit" gives
    // ".png". It becomes the end of a tile's file name, so an empty subtype or one with slashes,
    // dots, blanks or backslashes is refused, as is a format without the "image/" part.
    const FormatCase cases[] = {
        {"image/png", ".png"},       {"image/jpeg", ".jpeg"},     {"image/PNG; mode=8bit", ".png"},
        {"image/webp", ".webp"},     {"png", nullptr},            {"image/", nullptr},
        {"image/../../x", nullptr},  {"image/a b", nullptr},      {"image/x\\y", nullptr},
    };
    for (const FormatCase& c : cases) {
        const std::optional<std::string> extension = tileExtensionOfFormat(c.format);
        if (c.extension) EXPECT_EQ(extension.value_or("(none)"), c.extension) << c.format;
        else EXPECT_FALSE(extension) << c.format;
    }
}

struct BrokenCapabilitiesCase {
    const char* name;
    std::string document;
    int code;
    // Compared as a whole, unlike the failing tiles' expected text, which just has to occur in the
    // message.
    const char* text;
};

TEST(WmtsCapabilitiesReading, MissingOrBadPartsAreNamed)
{
    ServiceShape badFormat;
    badFormat.format = "image/../../etc";
    ServiceShape badSize;
    // A decimal form is refused even though its value is whole; surrounding blanks, as in " 512 ",
    // are accepted.
    badSize.tileWidth = "256.0";
    // Code 5 stands for a document that can't be parsed as XML, code 7 for one that parses but
    // lacks a part or has an unusable one; the end of the message names that part.
    const BrokenCapabilitiesCase cases[] = {
        {"NotXml", "this is not XML <", 5, "Error parsing the WMTS XML configuration file."},
        {"NoResource", "<Capabilities><Contents/></Capabilities>", 7, "Error extracting WMTS configuration data: ResourceURL"},
        {"NoTemplate", "<Capabilities><ResourceURL format=\"image/png\"/></Capabilities>", 7,
         "Error extracting WMTS configuration data: resource url"},
        {"BadFormat", capabilitiesText(badFormat, "http://h"), 7,
         "Error extracting WMTS configuration data: tile format extension"},
        {"BadTileSize", capabilitiesText(badSize, "http://h"), 7, "Error extracting WMTS configuration data: tile size"},
    };
    for (const BrokenCapabilitiesCase& c : cases) {
        WmtsCapabilities capabilities;
        ErrorInfo error;
        EXPECT_EQ(readWmtsCapabilities(c.document, &capabilities, &error), -1) << c.name;
        EXPECT_EQ(error.domain, 6) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_STREQ(errorMessage(&error), c.text) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(WmtsCopy, CopiesIntoAnMbtilesStore)
{
    // The .mbtiles ending is the one difference from the folder copies, so it is what selects the
    // store. It must be set before copy(), which reads `out`.
    out = folder.file("copy.mbtiles");
    ASSERT_EQ(copy(), 0) << errorMessage(&error);
    EXPECT_EQ(job.tilesWritten(), 5u);
    // Opening the result with GDAL checks it with an independent reader: the file must be
    // recognised by the MBTiles driver, not merely exist.
    GDALDatasetUniquePtr dataset(GDALDataset::Open(out.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(dataset);
    EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "MBTiles");
}

}  // namespace
