/*
 * Accepts loopback connections on one thread and runs serve_ for each on a thread of its own.
 * stopping_ links the two sides: the destructor sets it, the accept loop sees it after at most one
 * poll interval, and the connection threads are joined once the acceptor has ended.
 */
#include "testkit/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fixtures {

namespace {

constexpr int kAcceptPollMilliseconds = 50;

}  // namespace

LoopbackListener::LoopbackListener(std::function<void(int connection)> serve) : serve_(std::move(serve))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    // Port 0 let the system choose; getsockname() has put the chosen port into `address`.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptConnections(); });
}

LoopbackListener::~LoopbackListener()
{
    stopping_ = true;
    // The acceptor goes first, since it alone adds to connections_. It was never started if
    // listening failed, hence the check.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    if (listener_ >= 0) ::close(listener_);
}

void LoopbackListener::acceptConnections()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The time limit brings the loop back to stopping_ even when nobody connects.
        if (::poll(&waiting, 1, kAcceptPollMilliseconds) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] {
            serve_(connection);
            ::close(connection);
        });
    }
}

}  // namespace fixtures
