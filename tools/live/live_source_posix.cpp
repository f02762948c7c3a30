#include "live_source.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class DescriptorSource final : public LiveSource {
public:
    DescriptorSource(int fd, bool datagrams) : fd_(fd), datagrams_(datagrams) {}
    ~DescriptorSource() override
    {
        if (fd_ != STDIN_FILENO)
            close(fd_);
    }

    long long receive(unsigned char* to, std::size_t size, int waitMs) override
    {
        pollfd in = {fd_, POLLIN, 0};
        const int polled = poll(&in, 1, waitMs);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            return -1;
        if (polled < 0)
            return failed();
        const ssize_t got = ::read(fd_, to, size);
        // An empty datagram is no end of the input.
        if ((got < 0 && (errno == EINTR || errno == EAGAIN)) || (got == 0 && datagrams_))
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
    bool datagrams_;
};

}  // namespace

std::unique_ptr<LiveSource> standardInputSource()
{
    return std::make_unique<DescriptorSource>(STDIN_FILENO, false);
}

std::unique_ptr<LiveSource> udpSource(const std::string& where, std::string& failure)
{
    addrinfo* found = resolveUdpAddress(where, failure);
    if (found == nullptr)
        return nullptr;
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
    return std::make_unique<DescriptorSource>(fd, true);
}
