#pragma once
// A raw HTTP client for the tile server tests: sends bytes on a connection
// of its own thread and collects everything until the server closes it,
// while the test's thread keeps running its event loop.

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "testkit/backstop.h"

namespace previewtest {

struct Exchange {
    bool closed = false;  // the server ended the connection within the time
    std::string reply;
};

// A connection to the loopback port with the request sent on it; -1 when
// either failed.
inline int connectAndSend(quint16 port, const std::string& request, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!request.empty() && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends on the connection until it closes it; the
// connection is closed then.
inline Exchange receiveAll(int fd)
{
    Exchange result;
    if (fd < 0) return result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            result.reply.append(buffer, size_t(got));
            continue;
        }
        result.closed = got == 0 || errno == ECONNRESET;
        break;
    }
    ::close(fd);
    return result;
}

inline Exchange exchangeBlocking(quint16 port, const std::string& request, int timeoutMs)
{
    return receiveAll(connectAndSend(port, request, timeoutMs));
}

// The client waits for the server's bytes up to the backstop: a server
// that answers, or closes, ends the exchange when it does.
inline std::future<Exchange> startExchange(quint16 port, const std::string& request,
                                           int timeoutMs = fixtures::kBackstopMs)
{
    return std::async(std::launch::async, exchangeBlocking, port, request, timeoutMs);
}

// The same, connected and the request sent before it returns: requests
// started one after another reach the server in that order.
inline std::future<Exchange> startExchangeInOrder(quint16 port, const std::string& request,
                                                  int timeoutMs = fixtures::kBackstopMs)
{
    return std::async(std::launch::async, receiveAll, connectAndSend(port, request, timeoutMs));
}

inline Exchange finish(std::future<Exchange>& pending, int timeoutMs = fixtures::kBackstopMs)
{
    (void)QTest::qWaitFor([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                    timeoutMs);
    return pending.get();
}

inline Exchange exchange(quint16 port, const std::string& request)
{
    auto pending = startExchange(port, request);
    return finish(pending);
}

// The body after the header block.
inline std::string bodyOf(const std::string& reply)
{
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace previewtest
