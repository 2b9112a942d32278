#pragma once
// A loopback server that holds every request unanswered until released, as
// a stalled network share holds a read: GDAL reads "/vsicurl/" + url() over
// it. Once released it closes each connection unanswered or, given a file,
// serves that file, so that a read which waited ends with what it asked for.
// Should a test wait in such a read itself, a watchdog releases the server
// after a bound, so that the test fails rather than hangs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "testkit/loopback_http_server.h"
#include "testkit/loopback_listener.h"

namespace guitest {

class HeldServer {
public:
    HeldServer() = default;
    // Once released, answers a HEAD or GET of "/" + name with the whole of
    // `content` (whatever range was asked for) and anything else with 404.
    HeldServer(std::string name, std::string content) : served_(Served{"/" + std::move(name), std::move(content)}) {}
    ~HeldServer() { release(); }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    // The address of a file on the server, as GDAL's network reader takes it.
    std::string vsiPath(const std::string& name) const
    {
        return "/vsicurl/http://127.0.0.1:" + std::to_string(listener_.port()) + "/" + name;
    }
    // A request is being held now.
    bool holding() const { return holding_.load() > 0; }
    // Lets every held request end.
    void release()
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    struct Served {
        std::string path;
        std::string content;
    };

    void hold()
    {
        std::unique_lock<std::mutex> held(lock_);
        ++holding_;
        changed_.wait_for(held, std::chrono::seconds(30), [this] { return released_; });
        --holding_;
    }

    void serve(int connection)
    {
        hold();
        if (!served_) return;
        const std::string request = fixtures::receiveRequestHead(connection, listener_.stopping());
        if (request.find("\r\n\r\n") == std::string::npos) return;
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method, target;
        line >> method >> target;
        const bool found = target.substr(0, target.find('?')) == served_->path && (method == "GET" || method == "HEAD");
        const std::string body = found ? served_->content : std::string();
        std::string reply = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (method == "GET") reply += body;
        fixtures::sendAll(connection, reply);
    }

    std::optional<Served> served_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    std::atomic<int> holding_{0};
    // Last: it goes first, joining the handlers once they were released.
    fixtures::LoopbackListener listener_{[this](int connection) { serve(connection); }};
};

}  // namespace guitest
