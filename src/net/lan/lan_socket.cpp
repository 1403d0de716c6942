/*
 * Wraps the POSIX calls behind LAN play: UDP sockets for listening and broadcasting, TCP sockets
 * for a game connection. Each opening function puts its new descriptor into a Socket at once, so
 * an early return closes it and hands the caller an invalid Socket instead. The send and receive
 * helpers take a bare descriptor and leave its ownership with the caller. Reads block, and the UDP
 * listener bounds them with a receive time-out that receive_datagram tells apart from a real
 * failure by errno.
 */
#include "net/lan/lan_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace jorvo::net::lan {

namespace {

// Splits milliseconds into seconds and microseconds, because tv_usec must stay below one million:
// 1500 becomes 1 s and 500000 us. Zero gives a zero timeval, which the socket options take as no
// limit.
timeval as_timeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

// Takes dotted IPv4 text only: inet_pton resolves no host names, so "localhost" gives nothing. The
// cast keeps the low 16 bits of the port, so callers must pass a value from 0 to 65535.
std::optional<sockaddr_in> ipv4_address(const std::string& address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return std::nullopt;
    return to;
}

}  // namespace

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check a self-move would close the descriptor and then go on holding its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

// Gives up ownership: the destructor then closes nothing, and whoever takes the result must close
// it. Both move operations use this to leave their source invalid.
int Socket::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Socket::shut_down() const {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void set_receive_timeout(int fd, int timeout_ms) {
    const timeval tv = as_timeval(timeout_ms);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void set_send_timeout(int fd, int timeout_ms) {
    const timeval tv = as_timeval(timeout_ms);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

Socket open_udp_listener(int port, int receive_timeout_ms) {
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return {};
    const int on = 1;
    // SO_REUSEADDR, not SO_REUSEPORT: every listener on the port must get every broadcast.
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return {};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    set_receive_timeout(socket.fd(), receive_timeout_ms);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Address reuse is consulted at bind time, so the option has to be set before this call for a
    // second listener to share the port.
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
    return socket;
}

ReceiveStatus receive_datagram(int fd, Datagram& out, int max_bytes) {
    // The kernel discards whatever does not fit the buffer, so the tail of a cut datagram does not
    // turn up in the next call.
    std::vector<char> buffer(static_cast<std::size_t>(max_bytes));
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0) {
        // An expired receive time-out arrives as EAGAIN or EWOULDBLOCK. A signal is reported the
        // same way, so a caller can treat both as a reason to try again.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? ReceiveStatus::TimedOut
                                                                         : ReceiveStatus::Failed;
    }
    // A zero-length read after a shutdown is no datagram; an empty datagram is malformed anyway.
    if (got == 0) return ReceiveStatus::Failed;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    // The output is filled only on this path; after TimedOut or Failed it still holds what the
    // caller had in it.
    out.text.assign(buffer.data(), static_cast<std::size_t>(got));
    out.from = text;
    return ReceiveStatus::Got;
}

Socket open_broadcast_sender() {
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return {};
    const int on = 1;
    // Sending to a broadcast address is refused with EACCES unless this option is on, so a failure
    // here makes the socket useless for its purpose.
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return {};
    return socket;
}

bool send_datagram_on(int fd, const std::string& address, int port, std::string_view text) {
    const std::optional<sockaddr_in> to = ipv4_address(address, port);
    if (!to) return false;
    const ssize_t sent = ::sendto(fd, text.data(), text.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&*to), sizeof *to);
    // A datagram goes out whole or not at all, so this comparison mainly catches the -1 of a
    // failed send, for instance when the text is too long for one UDP packet.
    return sent == static_cast<ssize_t>(text.size());
}

bool send_datagram(const std::string& address, int port, std::string_view text) {
    const Socket socket = open_broadcast_sender();
    return socket.valid() && send_datagram_on(socket.fd(), address, port, text);
}

Socket open_tcp_listener(int& port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return {};
    const int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
    if (::listen(socket.fd(), 1) != 0) return {};
    // The structure still says port 0, the request for a free one. getsockname replaces it with
    // the port chosen at the bind, in network byte order. The caller's port stays unchanged when
    // any step fails.
    socklen_t size = sizeof local;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return {};
    port = ntohs(local.sin_port);
    return socket;
}

Socket connect_tcp(const std::string& address, int port, int timeout_ms, std::string& error) {
    const std::optional<sockaddr_in> to = ipv4_address(address, port);
    if (!to) {
        error = "invalid address " + address;
        return {};
    }
    // Non-blocking from the start, so that connect returns at once and poll can bound the wait,
    // which a blocking connect would leave to the system's own limit.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        error = std::strerror(errno);
        return {};
    }
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*to), sizeof *to) != 0) {
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            return {};
        }
        // The socket turns writable when the attempt ends, whether it succeeded or not, so poll
        // cannot tell the two apart; SO_ERROR below does.
        pollfd wait{socket.fd(), POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&wait, 1, timeout_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            error = std::strerror(ETIMEDOUT);
            return {};
        }
        int failure = 0;
        socklen_t size = sizeof failure;
        if (ready < 0 || ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0 ||
            failure) {
            // A non-zero failure is the connection's own error, such as ECONNREFUSED. When it is
            // 0, poll or getsockopt itself failed and errno holds the reason.
            error = std::strerror(failure ? failure : errno);
            return {};
        }
    }
    // Back to blocking: the frame reader relies on the read time-out, not on polling.
    const int flags = ::fcntl(socket.fd(), F_GETFL);
    ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
    return socket;
}

}  // namespace jorvo::net::lan
