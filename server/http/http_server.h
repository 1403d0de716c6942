#pragma once
// The listening server: I/O threads, worker lanes for handlers, TLS when it has an identity, and
// an orderly stop on SIGTERM or SIGINT (no new connections, running handlers finish, then the
// process returns).

#include <functional>
#include <memory>
#include <string>

#include "http/router.h"
#include "http/server_options.h"
#include "http/websocket_door.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace jorvo::server {

class HttpServer {
  public:
    HttpServer(const Router& router, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Reads the TLS identity when the options name one, binds the listening socket and writes
    // the port file; false (logged) when any of it fails.
    bool open(std::string& error);
    unsigned short port() const;

    // Serves until SIGTERM or SIGINT arrives or stop() is called; returns after the stop.
    void run();
    // Safe from any thread.
    void stop();
    // Runs when a stop begins, once no new connections are taken and before the running
    // requests are waited for, on a thread of its own while the I/O threads go on. Before run().
    void on_stopping(std::function<void()> hook);

    // Open connections (HTTP and WebSocket), and requests waiting for a worker of `lane`; any
    // thread.
    int open_connections() const;
    std::size_t queued_requests(Lane lane) const;

    // For components that live on the server's threads (the WebSocket side): the I/O context
    // of the connections.
    boost::asio::io_context& io_context();
    // Before run().
    void set_websocket_door(std::shared_ptr<WebSocketDoor> door);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jorvo::server
