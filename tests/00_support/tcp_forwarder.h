#pragma once
// A TCP forwarder on a loopback port: every connection made to it is relayed, byte for byte, to
// a target port on the same machine. A test points a client at it and can then cut all of that
// client's connections at once, as a network fault would, while new connections still pass.

#include <atomic>
#include <memory>

namespace jorvo::test {

class TcpForwarder {
  public:
    // Listens on 127.0.0.1 at a free port and relays to 127.0.0.1:`target_port`.
    explicit TcpForwarder(unsigned short target_port);
    ~TcpForwarder();
    TcpForwarder(const TcpForwarder&) = delete;
    TcpForwarder& operator=(const TcpForwarder&) = delete;

    // The port clients connect to; 0 when it could not listen.
    unsigned short port() const;
    // Closes every connection relayed now, both ends; returns once they are closed. Returns the
    // number of connections it closed.
    int drop_all();
    // Connections accepted from now on go to `target_port` (those relayed now stay where they are).
    void retarget(unsigned short target_port);
    // Connections accepted since the start.
    int accepted() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace jorvo::test
