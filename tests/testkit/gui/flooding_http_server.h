#pragma once
// An HTTP server on 127.0.0.1 that runs on threads of its own, so that it
// can outpace the client it feeds: a path answers with a fixed reply, or
// with a body that never ends, written as fast as the connection takes it
// (chunked; plain, gzip-compressed or a piece repeated; or ending after all
// once far more went out than a bounded client takes in), or with the
// start of a head and then silence. Anything else gets 404, and so does a
// TLS greeting. Set the routes before the client asks.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "testkit/loopback_listener.h"

namespace fixtures {

struct FloodReply {
    enum class Kind { Fixed, Endless, EndlessGzip, HeadThenSilence, CloseWhileReceiving };

    Kind kind = Kind::Fixed;
    int status = 200;
    std::string body;  // the whole body, or the start of an endless one
    // Extra header lines, each ending in "\r\n".
    std::string headers;
    // What an endless body repeats after its start; never empty.
    std::string repeated = "x";
    // The bytes of content (before compression) after which an endless body
    // ends after all, as a whole answer; 0: never.
    long long endAfter = 0;

    static FloodReply fixed(int status, std::string body, std::string headers = {});
    // `start`, then 'x' without end.
    static FloodReply endless(std::string start);
    // The same, gzip-compressed (about a thousandth of it on the wire).
    static FloodReply endlessGzip(std::string start);
    // `piece` again and again without end, sent with the header lines given
    // (a gzip member without content, say, that never expands).
    static FloodReply endlessRepeat(std::string piece, std::string headers);
    // The status line and a few header lines, sent 300 ms after the request
    // came (the client's wait has surely begun), then nothing: the head
    // never ends and the connection stays open.
    static FloodReply headThenSilence();
    // No answer: the connection closes once the request's head and 64 KiB
    // of its body have come, while the rest is still on its way.
    static FloodReply closeWhileReceiving();
    // This endless reply, ending once `contentBytes` went out (far past a
    // bound it tests, so that a client without the bound takes in the
    // whole and the bytes sent tell so).
    FloodReply endingAfter(long long contentBytes) const;
};

class FloodingHttpServer {
public:
    FloodingHttpServer() = default;
    FloodingHttpServer(const FloodingHttpServer&) = delete;
    FloodingHttpServer& operator=(const FloodingHttpServer&) = delete;

    int port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString origin(const QString& path = {}) const;
    // The reply to every request for `path` (without the query).
    void route(const std::string& path, FloodReply reply);

    // Bytes of endless bodies written so far, as they went on the wire.
    long long bytesSent() const { return sent_; }
    // The most the system's socket buffers of a loopback connection may
    // hold: the largest sizes the kernel grows a receive and a send buffer
    // to. What a client that stopped reading still took in.
    static long long socketBufferBytes();
    // When the server last wrote a byte of a `HeadThenSilence` reply.
    std::optional<std::chrono::steady_clock::time_point> lastByteTime() const;
    // The paths asked for, oldest first.
    std::vector<std::string> paths() const;

private:
    void serve(int connection);
    bool flood(int connection, const FloodReply& reply);
    bool sendAll(int connection, const char* data, size_t size);
    bool endBody(int connection, const std::string& data);

    std::atomic<long long> sent_{0};
    mutable std::mutex mutex_;  // guards the three below
    std::map<std::string, FloodReply> routes_;
    std::vector<std::string> paths_;
    std::optional<std::chrono::steady_clock::time_point> lastByte_;
    LoopbackListener listener_{[this](int connection) { serve(connection); }};
};

}  // namespace fixtures
