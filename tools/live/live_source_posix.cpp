#include "live_source.h"

#include "udp_datagrams.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#ifdef __linux__
#include <linux/sock_diag.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Waits up to waitMs for bytes on fd: 1 when they are there, 0 when none
// came (or a signal came first), -1 on an error (errno says which).
int awaitBytes(int fd, int waitMs)
{
    pollfd in = {fd, POLLIN, 0};
    const int polled = poll(&in, 1, waitMs);
    if (polled == 0 || (polled < 0 && errno == EINTR))
        return 0;
    return polled < 0 ? -1 : 1;
}

// The clock of the kernel's arrival stamps (SO_TIMESTAMPNS), in nanoseconds.
long long realtimeNanoseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

class DescriptorSource final : public LiveSource {
public:
    explicit DescriptorSource(int fd) : fd_(fd) {}
    ~DescriptorSource() override
    {
        if (fd_ != STDIN_FILENO)
            close(fd_);
    }

    long long receive(unsigned char* to, std::size_t size, int waitMs) override
    {
        if (const int ready = awaitBytes(fd_, waitMs); ready <= 0)
            return ready == 0 ? -1 : failed();
        const ssize_t got = ::read(fd_, to, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return -1;
        if (got < 0)
            return failed();
        return got;
    }

private:
    long long failed()
    {
        failure_ = std::strerror(errno);
        return kReceiveFailed;
    }

    int fd_;
};

// A bound UDP socket: each datagram whole, with its sender, its arrival time
// (the kernel's where it stamps one: the decoder's batches delay the reads),
// and the system's count of those it dropped where it keeps one.
class DatagramSource final : public FilteredDatagrams {
public:
    DatagramSource(int fd, std::size_t frameBytes, long long rate, const std::string& from)
        : FilteredDatagrams(frameBytes, from, rate), fd_(fd)
    {
    }
    ~DatagramSource() override { close(fd_); }

    long long receive(unsigned char* to, std::size_t size, int waitMs) override
    {
        if (const int ready = awaitBytes(fd_, waitMs); ready <= 0) {
            if (ready < 0)
                return failed();
            filter_.quiet(realtimeNanoseconds());
            return -1;
        }
        sockaddr_storage sender = {};
        iovec piece = {to, size};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(std::uint32_t)) + CMSG_SPACE(sizeof(timespec))] = {};
        msghdr message = {};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(fd_, &message, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return -1;
        if (got < 0)
            return failed();
        long long arrival = realtimeNanoseconds();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
#ifdef SO_RXQ_OVFL
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                std::uint32_t dropped = 0;
                std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                filter_.systemDropped(dropped);
            }
#endif
#ifdef SCM_TIMESTAMPNS
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp = {};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                arrival = stamp.tv_sec * 1000000000LL + stamp.tv_nsec;
            }
#endif
        }
        char address[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
        if (getnameinfo(reinterpret_cast<sockaddr*>(&sender), message.msg_namelen, address, sizeof address, port,
                        sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            address[0] = '\0';
        // An empty datagram is no end of the input.
        if (got == 0 || !filter_.take(static_cast<std::size_t>(got), address, std::atoi(port),
                                      (message.msg_flags & MSG_TRUNC) != 0, arrival))
            return -1;
        return got;
    }

    std::string dropTotals() override
    {
#ifdef SO_MEMINFO
        // Drops after the last datagram read carry no count of their own.
        std::uint32_t memory[SK_MEMINFO_VARS] = {};
        socklen_t size = sizeof memory;
        if (getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, memory, &size) == 0 && size > SK_MEMINFO_DROPS * sizeof memory[0])
            filter_.systemDropped(memory[SK_MEMINFO_DROPS]);
#endif
        return filter_.totals();
    }

private:
    long long failed()
    {
        failure_ = std::strerror(errno);
        return kReceiveFailed;
    }

    int fd_;
};

}  // namespace

std::unique_ptr<LiveSource> standardInputSource()
{
    return std::make_unique<DescriptorSource>(STDIN_FILENO);
}

std::unique_ptr<LiveSource> udpSource(const std::string& where, std::size_t frameBytes, long long rate,
                                      const std::string& from, std::string& failure)
{
    addrinfo* found = resolveUdpAddress(where, failure);
    if (found == nullptr)
        return nullptr;
    const std::string sender = from.empty() ? "" : numericAddress(from, failure);
    if (!from.empty() && sender.empty()) {
        freeaddrinfo(found);
        return nullptr;
    }
    const int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        failure = "cannot listen on UDP " + where + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        freeaddrinfo(found);
        return nullptr;
    }
    freeaddrinfo(found);
    // Room for the bursts a receiver sends while a batch is measured.
    const int bytes = 4 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        failure = "cannot listen on UDP " + where + ": receive buffer: " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
#ifdef SO_RXQ_OVFL
    const int count = 1;
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &count, sizeof count);  // a count to tell, where there is one
#endif
#ifdef SO_TIMESTAMPNS
    const int stamp = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);  // else the reading's time stands for it
#endif
    return std::make_unique<DatagramSource>(fd, frameBytes, rate, sender);
}
