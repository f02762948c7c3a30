// Windows has no poll() for a pipe: standard input is read by a thread of
// its own into a queue the tool waits on; a UDP port is waited on with
// Winsock's select().
#include "live_source.h"

#include "udp_datagrams.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the reading thread has brought and the tool not taken yet, at most
// kMaxQueued bytes: beyond, the thread waits, and the pipe holds the sender
// back as it does on Linux. Shared, so that a thread still blocked in its
// read when the tool ends may outlive the source.
constexpr std::size_t kMaxQueued = std::size_t{4} << 20;

struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::condition_variable room;
    std::deque<unsigned char> bytes;
    bool ended = false;
    std::string failure;  // why the read ended, when not at the pipe's end
};

std::string socketError();

class PipeSource final : public LiveSource {
public:
    PipeSource() : queue_(std::make_shared<Queue>())
    {
        // Bytes as they are, not text: a 0x1A is no end and CR LF no LF.
        _setmode(_fileno(stdin), _O_BINARY);
        std::thread([queue = queue_] {
            std::vector<unsigned char> piece(64 * 1024);
            for (;;) {
                {
                    std::unique_lock<std::mutex> hold(queue->lock);
                    queue->room.wait(hold, [&] { return queue->bytes.size() < kMaxQueued; });
                }
                const int got = _read(_fileno(stdin), piece.data(), static_cast<unsigned>(piece.size()));
                const int reason = errno;
                std::lock_guard<std::mutex> hold(queue->lock);
                if (got < 0)
                    queue->failure = std::strerror(reason);
                if (got <= 0)
                    queue->ended = true;
                else
                    queue->bytes.insert(queue->bytes.end(), piece.begin(), piece.begin() + got);
                queue->arrived.notify_one();
                if (got <= 0)
                    return;
            }
        }).detach();
    }

    long long receive(unsigned char* to, std::size_t size, int waitMs) override
    {
        std::unique_lock<std::mutex> hold(queue_->lock);
        queue_->arrived.wait_for(hold, std::chrono::milliseconds(waitMs),
                                 [&] { return !queue_->bytes.empty() || queue_->ended; });
        if (queue_->bytes.empty() && !queue_->failure.empty()) {
            failure_ = queue_->failure;
            return kReceiveFailed;
        }
        if (queue_->bytes.empty())
            return queue_->ended ? 0 : -1;
        const std::size_t n = std::min(size, queue_->bytes.size());
        std::copy_n(queue_->bytes.begin(), n, to);
        queue_->bytes.erase(queue_->bytes.begin(), queue_->bytes.begin() + static_cast<long>(n));
        queue_->room.notify_one();
        return static_cast<long long>(n);
    }

private:
    std::shared_ptr<Queue> queue_;
};

long long steadyNanoseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

class SocketSource final : public FilteredDatagrams {
public:
    SocketSource(SOCKET socket, std::size_t frameBytes, long long rate, const std::string& from)
        : FilteredDatagrams(frameBytes, from, rate), socket_(socket)
    {
    }
    ~SocketSource() override { closesocket(socket_); }

    long long receive(unsigned char* to, std::size_t size, int waitMs) override
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        timeval wait = {waitMs / 1000, waitMs % 1000 * 1000};
        const int selected = select(0, &readable, nullptr, nullptr, &wait);
        if (selected == 0) {
            filter_.quiet(steadyNanoseconds());
            return -1;
        }
        if (selected < 0) {
            failure_ = socketError();
            return kReceiveFailed;
        }
        sockaddr_storage sender = {};
        int senderSize = sizeof sender;
        const int got =
            recvfrom(socket_, reinterpret_cast<char*>(to), static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0,
                     reinterpret_cast<sockaddr*>(&sender), &senderSize);
        // A datagram larger than the room is cut.
        const bool cut = got < 0 && WSAGetLastError() == WSAEMSGSIZE;
        const std::size_t length = got > 0 ? static_cast<std::size_t>(got) : cut ? size : 0;
        if (got < 0 && !cut) {
            // A port-unreachable answer to some earlier datagram is no fault of this input.
            if (WSAGetLastError() == WSAECONNRESET)
                return -1;
            failure_ = socketError();
            return kReceiveFailed;
        }
        char address[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
        if (getnameinfo(reinterpret_cast<sockaddr*>(&sender), senderSize, address, sizeof address, port, sizeof port,
                        NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            address[0] = '\0';
        // Winsock keeps no arrival time: the time it is read stands for it.
        // An empty datagram is no end of the input.
        if (length == 0 || !filter_.take(length, address, std::atoi(port), cut, steadyNanoseconds()))
            return -1;
        return static_cast<long long>(length);
    }

private:
    SOCKET socket_;
};

// The words the Linux tool says for the errors a bind meets, else Windows' own.
std::string socketError()
{
    switch (WSAGetLastError()) {
    case WSAEADDRINUSE:
        return "Address already in use";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address";
    case WSAEACCES:
        return "Permission denied";
    case WSAEAFNOSUPPORT:
        return "Address family not supported by protocol";
    }
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(WSAGetLastError()), 0, text, sizeof text, nullptr);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

}  // namespace

std::unique_ptr<LiveSource> standardInputSource()
{
    return std::make_unique<PipeSource>();
}

std::unique_ptr<LiveSource> udpSource(const std::string& where, std::size_t frameBytes, long long rate,
                                      const std::string& from, std::string& failure)
{
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        failure = "cannot listen on UDP " + where + ": Winsock did not start";
        return nullptr;
    }
    addrinfo* found = resolveUdpAddress(where, failure);
    if (found == nullptr)
        return nullptr;
    const std::string sender = from.empty() ? "" : numericAddress(from, failure);
    if (!from.empty() && sender.empty()) {
        freeaddrinfo(found);
        return nullptr;
    }
    const SOCKET socket = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    // Exclusive: Windows otherwise lets a second program bind the same port.
    const BOOL exclusive = TRUE;
    if (socket != INVALID_SOCKET)
        setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive);
    if (socket == INVALID_SOCKET || bind(socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
        failure = "cannot listen on UDP " + where + ": " + socketError();
        if (socket != INVALID_SOCKET)
            closesocket(socket);
        freeaddrinfo(found);
        return nullptr;
    }
    freeaddrinfo(found);
    // Room for the bursts a receiver sends while a batch is measured.
    const int bytes = 4 << 20;
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) != 0) {
        failure = "cannot listen on UDP " + where + ": receive buffer: " + socketError();
        closesocket(socket);
        return nullptr;
    }
    return std::make_unique<SocketSource>(socket, frameBytes, rate, sender);
}
