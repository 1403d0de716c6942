#pragma once
// The few socket operations LAN play needs, over plain POSIX sockets (IPv4 only).

#include <optional>
#include <string>
#include <string_view>

namespace jorvo::net::lan {

// Owns one descriptor; closes it when destroyed.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    // Wakes any thread blocked on the descriptor (its read returns at once); the descriptor
    // stays open until the owner closes it, so that its number cannot be reused meanwhile.
    void shut_down() const;

  private:
    int fd_ = -1;
};

// A UDP socket bound to `port` on all interfaces, with address reuse (several listeners share a
// port and each gets every broadcast) and a receive time-out; invalid when binding fails.
Socket open_udp_listener(int port, int receive_timeout_ms = 1000);

struct Datagram {
    std::string text;
    std::string from;  // the sender's IPv4 address
};
enum class ReceiveStatus { Got, TimedOut, Failed };
// One datagram of at most `max_bytes` (longer ones are cut).
ReceiveStatus receive_datagram(int fd, Datagram& out, int max_bytes);

// Sends one datagram from a fresh socket with broadcast enabled; false on any socket error.
bool send_datagram(const std::string& address, int port, std::string_view text);

// A UDP socket with broadcast enabled, for repeated sends.
Socket open_broadcast_sender();
bool send_datagram_on(int fd, const std::string& address, int port, std::string_view text);

// A TCP listener on all interfaces on a port the system picks, with address reuse and a
// backlog of one; invalid on failure. `port` receives the port.
Socket open_tcp_listener(int& port);

// A connection to `address`:`port` within `timeout_ms`; invalid with `error` set otherwise.
Socket connect_tcp(const std::string& address, int port, int timeout_ms, std::string& error);

// A read time-out on the socket (0: none).
void set_receive_timeout(int fd, int timeout_ms);
// Sends give up after this long instead of blocking for ever on a peer that stopped reading.
void set_send_timeout(int fd, int timeout_ms);

}  // namespace jorvo::net::lan
