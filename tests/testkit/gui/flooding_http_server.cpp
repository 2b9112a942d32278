/*
 * Serves scripted HTTP replies over raw sockets, among them bodies that go on until the client
 * leaves. The listener hands each connection to serve, which reads a request, copies the reply
 * routed for its path and lets flood write it, again and again while the connection stays usable.
 * A false from flood or sendAll means the connection is done with and ends that loop. Waits are
 * cut into short steps so that a stopping listener is noticed soon. Routes, asked paths and the
 * last byte's time are shared with the test's thread under one mutex, and the byte count is
 * atomic.
 */
#include "testkit/gui/flooding_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fixtures {

namespace {

// The longest one wait on a socket lasts before the stopping flag is looked at again.
constexpr int kFloodPollMilliseconds = 50;
// Serves two ends: the least content in one chunk of a plain endless body, and the most of a
// request body read before a CloseWhileReceiving reply.
constexpr size_t kFloodPiece = 64 * 1024;
constexpr int kHeadDelayMilliseconds = 300;

std::string statusLine(int status)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Other") + "\r\n";
}

// The size line is in hexadecimal: 65536 bytes of data start with "10000". Empty data would give
// the zero chunk that ends a body.
std::string chunk(const std::string& data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// Makes the pieces of a gzip stream of `start` followed by 'x' without end.
class EndlessGzip {
public:
    explicit EndlessGzip(const std::string& start) : pending_(start)
    {
        // 15 asks for the largest window, and the added 16 makes zlib write a gzip header and
        // trailer in place of its own.
        ok_ = deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~EndlessGzip() { deflateEnd(&stream_); }
    // A copy would share the zlib state, and both destructors would end it.
    EndlessGzip(const EndlessGzip&) = delete;
    EndlessGzip& operator=(const EndlessGzip&) = delete;

    static constexpr size_t pieceBytes = 16u << 20;

    // The compressed form of the next 16 MiB.
    std::string next()
    {
        std::string input = std::move(pending_);
        // A moved-from string has no set content, so it is cleared to make sure that the start
        // goes out once.
        pending_.clear();
        // The start counts towards the first piece: 100 bytes of it are followed by 16777116 of
        // 'x', 16 MiB together.
        input.append(pieceBytes - input.size(), 'x');
        // A first guess of 66560 bytes, ample for a run of one letter; the loop doubles it if a
        // start that compresses badly needs more.
        std::string output(input.size() / 256 + 1024, '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        size_t written = 0;
        do {
            if (written == output.size()) output.resize(output.size() * 2);
            stream_.next_out = reinterpret_cast<Bytef*>(output.data() + written);
            stream_.avail_out = static_cast<uInt>(output.size() - written);
            // The sync flush brings out all the input so far, so the client can expand each piece
            // as it arrives instead of waiting for a later one.
            if (deflate(&stream_, Z_SYNC_FLUSH) == Z_STREAM_ERROR) return {};
            // Counted from the room left over. A full buffer may mean that more output is waiting,
            // hence another round.
            written = output.size() - stream_.avail_out;
        } while (stream_.avail_out == 0);
        output.resize(written);
        return output;
    }
    // The end of the stream.
    std::string finish()
    {
        std::string output(1024, '\0');
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        stream_.next_out = reinterpret_cast<Bytef*>(output.data());
        stream_.avail_out = static_cast<uInt>(output.size());
        // Each piece was flushed already, so what remains is a closing block and the gzip trailer,
        // which fit the buffer in one call.
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return {};
        output.resize(output.size() - stream_.avail_out);
        return output;
    }
    bool ok() const { return ok_; }

private:
    z_stream stream_{};
    std::string pending_;
    bool ok_ = false;
};

struct Request {
    std::string path;
    bool complete = false;
};

// Reads one request: its head and a body of Content-Length bytes, or of at
// most one piece when `bodyWanted` says no for its path.
Request readRequest(int connection, const std::atomic<bool>& stopping,
                    const std::function<bool(const std::string&)>& bodyWanted)
{
    // Takes the second word of the request line and cuts the query: "GET /a?b=1 HTTP/1.1" gives
    // "/a".
    const auto pathOf = [](const std::string& received) {
        std::istringstream line(received.substr(0, received.find("\r\n")));
        std::string method, target;
        line >> method >> target;
        return target.substr(0, target.find('?'));
    };
    std::string received;
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    char buffer[16384];
    while (!stopping) {
        // The 4 is the blank line "\r\n\r\n" that ends the head; the body is counted from behind
        // it.
        if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength) break;
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, kFloodPollMilliseconds) <= 0) continue;
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        // The client closed or the read failed: the request stays incomplete, and serve gives up
        // the connection.
        if (count <= 0) return {};
        received.append(buffer, size_t(count));
        // A TLS greeting gets the answer of a plain server: a 404.
        if (received[0] == '\x16') return {{}, true};
        // The search covers all that was received, so an end of head split over two reads is still
        // found. Once found, the head is not parsed again.
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
            std::string lower = received.substr(0, headEnd);
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t length = lower.find("\r\ncontent-length:");
            // 17 is the length of the text searched for, line break included, and strtoull skips
            // the blank after it. Without the header the body counts as empty.
            if (length != std::string::npos) bodyLength = std::strtoull(lower.c_str() + length + 17, nullptr, 10);
            // With a body of 10 MiB announced, the request then counts as complete after 64 KiB,
            // and the rest is still coming when the connection is given up.
            if (!bodyWanted(pathOf(received))) bodyLength = std::min<size_t>(bodyLength, kFloodPiece);
        }
    }
    if (stopping) return {};
    return {pathOf(received), true};
}

}  // namespace

FloodReply FloodReply::fixed(int status, std::string body, std::string headers)
{
    return {Kind::Fixed, status, std::move(body), std::move(headers)};
}

FloodReply FloodReply::endless(std::string start)
{
    return {Kind::Endless, 200, std::move(start), {}};
}

FloodReply FloodReply::endlessGzip(std::string start)
{
    // The header tells the client to expand the body itself, so a small transfer grows on its
    // side.
    return {Kind::EndlessGzip, 200, std::move(start), "Content-Encoding: gzip\r\n"};
}

FloodReply FloodReply::endlessRepeat(std::string piece, std::string headers)
{
    // The start is left empty and the piece fills the fifth field, repeated, in place of its
    // default "x".
    return {Kind::Endless, 200, {}, std::move(headers), std::move(piece)};
}

// Changes a copy, so the reply it is called on stays endless.
FloodReply FloodReply::endingAfter(long long contentBytes) const
{
    FloodReply ending = *this;
    ending.endAfter = contentBytes;
    return ending;
}

FloodReply FloodReply::headThenSilence()
{
    return {Kind::HeadThenSilence, 200, {}, {}};
}

FloodReply FloodReply::closeWhileReceiving()
{
    return {Kind::CloseWhileReceiving, 0, {}, {}};
}

QString FloodingHttpServer::origin(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
}

// Replaces an earlier reply for the path. An answer already under way goes on with its own copy.
void FloodingHttpServer::route(const std::string& path, FloodReply reply)
{
    const std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

std::optional<std::chrono::steady_clock::time_point> FloodingHttpServer::lastByteTime() const
{
    const std::lock_guard lock(mutex_);
    return lastByte_;
}

long long FloodingHttpServer::socketBufferBytes()
{
    long long total = 0;
    for (const char* sizes : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        long long low = 0, initial = 0, largest = 0;
        std::ifstream file(sizes);
        // Each file holds a smallest, an initial and a largest size, and the largest is added. A
        // file that can't be read counts as 32 MiB.
        total += (file >> low >> initial >> largest) ? largest : 32LL << 20;
    }
    return total;
}

std::vector<std::string> FloodingHttpServer::paths() const
{
    const std::lock_guard lock(mutex_);
    return paths_;
}

bool FloodingHttpServer::sendAll(int connection, const char* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        if (listener_.stopping()) return false;
        pollfd wait{connection, POLLOUT, 0};
        if (::poll(&wait, 1, kFloodPollMilliseconds) <= 0) continue;
        // MSG_NOSIGNAL turns a write to a connection the client has closed into an error; without
        // it the signal would end the whole test program.
        const ssize_t count = ::send(connection, data + sent, size - sent, MSG_NOSIGNAL);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (count <= 0) return false;
        sent += size_t(count);
    }
    return true;
}

void FloodingHttpServer::serve(int connection)
{
    while (!listener_.stopping()) {
        // Asked once the head is in, before the whole body is awaited. A path without a route has
        // its body read in full, then gets the 404.
        const Request request = readRequest(connection, listener_.stopping(), [this](const std::string& path) {
            const std::lock_guard lock(mutex_);
            const auto found = routes_.find(path);
            return found == routes_.end() || found->second.kind != FloodReply::Kind::CloseWhileReceiving;
        });
        if (!request.complete) return;
        FloodReply reply = FloodReply::fixed(404, "not here");
        {
            const std::lock_guard lock(mutex_);
            // Noted before the answer goes out, so a test that has the answer also finds the path.
            // A TLS greeting is noted as an empty path.
            paths_.push_back(request.path);
            const auto found = routes_.find(request.path);
            // Copied so that the lock is free while the reply is written; an endless one would
            // otherwise block route() and paths() for as long as it runs.
            if (found != routes_.end()) reply = found->second;
        }
        if (!flood(connection, reply)) return;
    }
}

// The last of a chunked body, `data` first; false when the connection is
// done with.
bool FloodingHttpServer::endBody(int connection, const std::string& data)
{
    // Empty data is skipped because its chunk would already end the body, and the closing one
    // would be left over as stray bytes.
    const std::string end = (data.empty() ? std::string() : chunk(data)) + "0\r\n\r\n";
    return sendAll(connection, end.data(), end.size());
}

// False when the connection is done with.
bool FloodingHttpServer::flood(int connection, const FloodReply& reply)
{
    std::string head = statusLine(reply.status) + reply.headers;
    switch (reply.kind) {
    case FloodReply::Kind::CloseWhileReceiving: return false;
    case FloodReply::Kind::Fixed:
        // The stated length tells the client where the body ends, so the connection can carry a
        // further request.
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        return sendAll(connection, head.data(), head.size());
    case FloodReply::Kind::HeadThenSilence: {
        // Ends the line but not the head: the blank line that would finish it is never sent.
        head += "Content-Type: application/octet-stream\r\nX-Waiting: yes\r\n";
        // Slept in 30 steps of 10 ms, so that stopping the server need not wait out the whole
        // delay.
        for (int waited = 0; waited < kHeadDelayMilliseconds && !listener_.stopping(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!sendAll(connection, head.data(), head.size())) return false;
        {
            const std::lock_guard lock(mutex_);
            lastByte_ = std::chrono::steady_clock::now();
        }
        // Nothing more until the client gives up.
        char byte;
        while (!listener_.stopping()) {
            pollfd wait{connection, POLLIN, 0};
            // Whatever the client still sends is read and dropped; a result of zero or less shows
            // that it has gone.
            if (::poll(&wait, 1, kFloodPollMilliseconds) > 0 && ::recv(connection, &byte, 1, 0) <= 0) break;
        }
        return false;
    }
    case FloodReply::Kind::Endless: {
        head += "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        // An empty chunk would end the body.
        if (!reply.body.empty()) head += chunk(reply.body);
        if (!sendAll(connection, head.data(), head.size())) return false;
        // Filled with whole copies of the repeated piece, so a piece of 100 bytes goes in 656
        // times, 65600 bytes, and no chunk ends inside a copy.
        std::string filler;
        while (filler.size() < kFloodPiece) filler += reply.repeated;
        const std::string piece = chunk(filler);
        // The limit is checked between chunks and leaves out the start: with "x" repeated, a limit
        // of 100000 lets two chunks through, 131072 bytes of content.
        for (long long content = 0; reply.endAfter == 0 || content < reply.endAfter; content += filler.size()) {
            if (!sendAll(connection, piece.data(), piece.size())) return false;
            // Counts the chunk's framing too, 65545 bytes for 65536 of content, but neither the
            // head nor the start sent with it.
            sent_ += static_cast<long long>(piece.size());
        }
        return endBody(connection, {});
    }
    case FloodReply::Kind::EndlessGzip: {
        head += "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        if (!sendAll(connection, head.data(), head.size())) return false;
        EndlessGzip compressor(reply.body);
        // Content is counted before compression and in steps of 16 MiB, with the start inside the
        // first, so a limit of 1 byte still lets one whole piece out.
        for (long long content = 0; compressor.ok() && (reply.endAfter == 0 || content < reply.endAfter);
             content += EndlessGzip::pieceBytes) {
            const std::string piece = chunk(compressor.next());
            if (!sendAll(connection, piece.data(), piece.size())) return false;
            sent_ += static_cast<long long>(piece.size());
        }
        return compressor.ok() && endBody(connection, compressor.finish());
    }
    }
    return false;
}

}  // namespace fixtures
