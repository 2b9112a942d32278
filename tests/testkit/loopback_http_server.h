#pragma once
// A small HTTP server on 127.0.0.1 for the browser tests: it serves the
// files below one folder to GET requests and records every request.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/loopback_listener.h"

namespace fixtures {

// The head of one request on the connection, up to its blank line, as the
// loopback servers read it: what came before the peer stopped, a receive
// time-out passed or the owner began to go (`stopping`).
std::string receiveRequestHead(int connection, const std::atomic<bool>& stopping);
// Sends every byte, unless the peer goes first.
void sendAll(int connection, const std::string& bytes);

struct ServedRequest {
    std::string path;  // without the query
    int status = 0;
};

class LoopbackHttpServer {
public:
    // Listens on an ephemeral port of 127.0.0.1; port() is 0 when that failed.
    explicit LoopbackHttpServer(std::string root);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string address(const std::string& path) const;
    std::vector<ServedRequest> requests() const;

private:
    void serve(int connection);
    int respond(int connection, const std::string& path) const;
    void record(const std::string& path, int status);

    std::string root_;
    mutable std::mutex mutex_;  // guards requests_
    std::vector<ServedRequest> requests_;
    LoopbackListener listener_{[this](int connection) { serve(connection); }};
};

}  // namespace fixtures
