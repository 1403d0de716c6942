#pragma once
// The PROXY protocol header (versions 1 and 2) that a trusted load balancer sends before a
// connection's own bytes, read piece by piece: the reader says how many bytes it wants next and
// never wants more than the header holds, so the connection's first byte of its own (HTTP, or a
// TLS handshake) stays in the socket. No I/O here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo::server {

class ProxyHeaderReader {
  public:
    enum class State { Reading, Done, Refused };

    // How many bytes to read next while Reading (at least one); 0 otherwise.
    std::size_t wanted() const;
    // Bytes read, no more than wanted().
    void take(std::string_view bytes);
    State state() const { return state_; }
    // Once Done: the client's address the proxy names, or nothing when the connection is the
    // proxy's own (a health check: version 2 LOCAL, version 1 UNKNOWN, an unspecified family).
    const std::optional<std::string>& client() const { return client_; }
    // Once Refused: why.
    const std::string& problem() const { return problem_; }

    // The longest header taken (version 1 allows 107 bytes; version 2 a little more than the
    // addresses, for the extensions a proxy may add).
    static constexpr std::size_t kMaxVersion1 = 107;
    static constexpr std::size_t kMaxVersion2Body = 4096;

  private:
    void refuse(std::string why);
    void read_version1();
    void read_version2();

    std::string bytes_;
    State state_ = State::Reading;
    std::optional<std::string> client_;
    std::string problem_;
};

}  // namespace jorvo::server
