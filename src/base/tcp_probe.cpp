/*
 * Tests whether a TCP port can be reached by resolving the host and trying its addresses in turn
 * with non-blocking connects. The time limit starts anew for each address, so three silent ones
 * can take three times the timeout.
 */
#include "base/tcp_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace jorvo {

namespace {

bool connect_within(const addrinfo& address, std::chrono::milliseconds timeout) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address.ai_protocol);
    if (fd < 0) return false;
    bool connected = false;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        // The connection is still being set up; the socket turns writable once the attempt has
        // ended, whether it worked or not.
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 1) {
            // Writable alone does not mean connected: a refused attempt shows up as a non-zero
            // SO_ERROR.
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

}  // namespace

bool tcp_port_answers(const std::string& host, int port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    // Frees the address list on the early return as well.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        if (connect_within(*a, timeout)) return true;
    }
    return false;
}

}  // namespace jorvo
