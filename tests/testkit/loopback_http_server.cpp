#include "testkit/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace fixtures {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kReceiveTimeoutSeconds = 10;

std::string contentType(const std::string& path)
{
    static const std::map<std::string, std::string> kTypes{
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".css", "text/css"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".webp", "image/webp"},
        {".json", "application/json"}, {".pbf", "application/x-protobuf"}};
    // A last segment without an extension is a page (web services name
    // their pages so).
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "text/html; charset=utf-8";
    const auto type = kTypes.find(path.substr(dot));
    return type == kTypes.end() ? "application/octet-stream" : type->second;
}

void sendAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<size_t>(count);
    }
}

// The request line's path, or empty when the request is not a GET.
std::string requestedPath(const std::string& request)
{
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    if (method != "GET") return {};
    return target.substr(0, target.find('?'));
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::string root) : root_(std::move(root))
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
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptConnections(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string LoopbackHttpServer::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ServedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::acceptConnections()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, connection] { serve(connection); });
    }
}

void LoopbackHttpServer::serve(int connection)
{
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        request.append(buffer, static_cast<size_t>(count));
    }
    const std::string path = requestedPath(request);
    if (!path.empty()) record(path, respond(connection, path));
    ::close(connection);
}

int LoopbackHttpServer::respond(int connection, const std::string& path) const
{
    std::string body;
    int status = 404;
    if (path.front() == '/' && path.find("..") == std::string::npos) {
        std::ifstream file(root_ + path, std::ios::binary);
        std::ostringstream bytes;
        if (file && bytes << file.rdbuf()) {
            body = bytes.str();
            status = 200;
        }
    }
    std::string head = status == 200 ? "HTTP/1.1 200 OK\r\nContent-Type: " + contentType(path) + "\r\n"
                                     : std::string("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n");
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(connection, head + body);
    return status;
}

void LoopbackHttpServer::record(const std::string& path, int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({path, status});
}

}  // namespace fixtures
