// A small HTTP/1.1 server of the tests on 127.0.0.1 at a free port: it
// keeps every request it is sent and answers each with the next status of a
// script (then 204), so that a client's requests can be checked byte for
// byte where no real server of that kind is here.
#pragma once

#include "test_helpers.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
    std::string method;
    std::string target;                          // the path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    int answered = 0;                          // the status it was given
    std::chrono::steady_clock::time_point at;  // when it was all in
};

struct HttpAnswer {
    int status = 204;     // 0: no answer at all, the connection held until the listener ends
    std::string headers;  // extra header lines, each with CR LF
    std::string body;
};

class HttpListener {
public:
    explicit HttpListener(std::deque<HttpAnswer> script = {}) : script_(std::move(script))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpListener()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }

    int port() const { return port_; }
    std::vector<HttpRequest> requests() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

private:
    // Connections one at a time, requests on each until it closes.
    void serve()
    {
        while (!stopping_) {
            pollfd ready = {listener_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string pending;
            while (!stopping_ && answer(connection, pending)) {
            }
            close(connection);
        }
    }

    // Reads one request and answers it; false once the connection is done.
    bool answer(int connection, std::string& pending)
    {
        std::size_t headerEnd;
        while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!receive(connection, pending))
                return false;
        }
        HttpRequest request;
        std::size_t lineEnd = pending.find("\r\n");
        const std::string first = pending.substr(0, lineEnd);
        request.method = first.substr(0, first.find(' '));
        request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        for (std::size_t at = lineEnd + 2; at < headerEnd; at = lineEnd + 2) {
            lineEnd = pending.find("\r\n", at);
            const std::string line = pending.substr(at, lineEnd - at);
            const std::size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        const std::size_t length =
            request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        while (pending.size() < headerEnd + 4 + length) {
            if (!receive(connection, pending))
                return false;
        }
        request.body = pending.substr(headerEnd + 4, length);
        request.at = std::chrono::steady_clock::now();
        pending.erase(0, headerEnd + 4 + length);
        HttpAnswer reply;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!script_.empty()) {
                reply = script_.front();
                script_.pop_front();
            }
            request.answered = reply.status;
            requests_.push_back(request);
        }
        if (reply.status == 0) {
            while (!stopping_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        }
        const std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n" + reply.headers +
                                 "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        return send(connection, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    bool receive(int connection, std::string& pending)
    {
        pollfd ready = {connection, POLLIN, 0};
        while (poll(&ready, 1, 50) == 0) {
            if (stopping_)
                return false;
        }
        char block[65536];
        const ssize_t got = recv(connection, block, sizeof block, 0);
        if (got <= 0)
            return false;
        pending.append(block, static_cast<std::size_t>(got));
        return true;
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::deque<HttpAnswer> script_;
    std::vector<HttpRequest> requests_;
};
