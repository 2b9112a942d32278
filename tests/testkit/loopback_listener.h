#pragma once
// The listening half of the tests' loopback servers: a socket on an
// ephemeral port of 127.0.0.1, a thread that accepts connections and one
// thread per connection that runs the server's handler and then closes the
// connection. The destructor asks the handlers to stop (stopping()) and
// joins every thread, so a server declares its listener last: it goes first.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fixtures {

class LoopbackListener {
public:
    // Starts accepting at once; port() is 0 when listening failed.
    explicit LoopbackListener(std::function<void(int connection)> serve);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // Set once the owner is going: handlers end their loops.
    const std::atomic<bool>& stopping() const { return stopping_; }

private:
    void acceptConnections();

    std::function<void(int)> serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards connections_
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace fixtures
