#pragma once
// The listening server: I/O threads, a worker pool for handlers, and an orderly stop on
// SIGTERM or SIGINT (no new connections, running handlers finish, then the process returns).

#include <memory>
#include <string>

#include "http/router.h"
#include "http/server_options.h"
#include "http/websocket_door.h"

namespace boost::asio {
class io_context;
class thread_pool;
}  // namespace boost::asio

namespace jorvo::server {

class HttpServer {
  public:
    HttpServer(const Router& router, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listening socket and writes the port file; false (logged) when it cannot.
    bool open(std::string& error);
    unsigned short port() const;

    // Serves until SIGTERM or SIGINT arrives or stop() is called; returns after the stop.
    void run();
    // Safe from any thread.
    void stop();

    // For components that live on the server's threads (the WebSocket side): the I/O context
    // of the connections and the pool on which blocking work runs.
    boost::asio::io_context& io_context();
    boost::asio::thread_pool& workers();
    // Before run().
    void set_websocket_door(std::shared_ptr<WebSocketDoor> door);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jorvo::server
