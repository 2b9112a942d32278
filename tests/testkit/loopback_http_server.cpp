/*
 * Serves files below root_ to GET requests, one request per connection. The listener runs serve()
 * on a thread for each connection: receiveRequestHead() reads the head, requestedPath() takes the
 * path from it, respond() sends the file or a 404, and record() notes the outcome. Because these
 * threads run side by side, the list of requests is touched only under mutex_, and requests()
 * hands out a copy.
 */
#include "testkit/loopback_http_server.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace fixtures {

namespace {

// Bounds each wait for a silent peer. `stopping` is looked at only between reads, so without a
// time-out a blocked recv() could hold up the listener's destructor, which joins this thread.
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
    // In "/v1.2/page" the last dot is before the last slash, so it is no extension and the page
    // type applies; "/tiles/0.png" looks up ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "text/html; charset=utf-8";
    const auto type = kTypes.find(path.substr(dot));
    return type == kTypes.end() ? "application/octet-stream" : type->second;
}

// The request line's path, or empty when the request is not a GET.
std::string requestedPath(const std::string& request)
{
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    if (method != "GET") return {};
    // "GET /map.html?z=3 HTTP/1.1" gives "/map.html"; without a "?" the whole target stays.
    return target.substr(0, target.find('?'));
}

}  // namespace

std::string receiveRequestHead(int connection, const std::atomic<bool>& stopping)
{
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[4096];
    // The whole text is searched after each read, because the blank line may arrive split over two
    // of them.
    while (request.find("\r\n\r\n") == std::string::npos && !stopping) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        // Zero means the peer closed, a negative count an error or the time-out; what came so far
        // is still returned.
        if (count <= 0) break;
        request.append(buffer, static_cast<size_t>(count));
    }
    return request;
}

void sendAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return, where SIGPIPE would by default end the process.
        const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<size_t>(count);
    }
}

LoopbackHttpServer::LoopbackHttpServer(std::string root) : root_(std::move(root)) {}

std::string LoopbackHttpServer::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<ServedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::serve(int connection)
{
    const std::string path = requestedPath(receiveRequestHead(connection, listener_.stopping()));
    // Recording needs the status and so follows the sending: a client can hold its reply a moment
    // before requests() lists it. A request that is not a GET gets neither a reply nor an entry.
    if (!path.empty()) record(path, respond(connection, path));
}

int LoopbackHttpServer::respond(int connection, const std::string& path) const
{
    std::string body;
    int status = 404;
    // The path must start with a slash, as it is appended to root_ directly. Any ".." in it, even
    // inside a name, leads to the 404.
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
