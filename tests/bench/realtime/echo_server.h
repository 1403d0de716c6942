#pragma once
// The reference for the relay figures: a plain WebSocket echo on the same stack (Beast over
// Asio) with the same number of I/O threads as the game server, so that what remains of the
// difference is the game server's own work per message.

#include <memory>

namespace jorvo::bench {

class EchoServer {
  public:
    explicit EchoServer(int io_threads);
    ~EchoServer();  // stops and joins its threads
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    // Listens on a free loopback port; 0 when it cannot.
    unsigned short start();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jorvo::bench
