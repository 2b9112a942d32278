#pragma once
// A small HTTP server on 127.0.0.1 for the browser tests: it serves the
// files below one folder to GET requests and records every request.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixtures {

struct ServedRequest {
    std::string path;  // without the query
    int status = 0;
};

class LoopbackHttpServer {
public:
    // Listens on an ephemeral port of 127.0.0.1; port() is 0 when that failed.
    explicit LoopbackHttpServer(std::string root);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string address(const std::string& path) const;
    std::vector<ServedRequest> requests() const;

private:
    void acceptConnections();
    void serve(int connection);
    int respond(int connection, const std::string& path) const;
    void record(const std::string& path, int status);

    std::string root_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;  // guards connections_ and requests_
    std::vector<std::thread> connections_;
    std::vector<ServedRequest> requests_;
};

}  // namespace fixtures
