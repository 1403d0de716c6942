#pragma once
// What every connection of one server shares: the endpoint table, the worker pool that runs
// handlers off the I/O threads, the options and the count of open connections.

#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <memory>

#include "http/router.h"
#include "http/server_options.h"
#include "http/websocket_door.h"

namespace jorvo::server {

class SharedState {
  public:
    SharedState(const Router& router, ServerOptions options);

    const Router& router() const { return router_; }
    const ServerOptions& options() const { return options_; }
    boost::asio::thread_pool& workers() { return workers_; }

    // Where WebSocket upgrades go; none until set (before the server runs).
    void set_websocket_door(std::shared_ptr<WebSocketDoor> door) { door_ = std::move(door); }
    WebSocketDoor* websocket_door() const { return door_.get(); }

    // Takes a connection slot; false when the server is full.
    bool try_open_connection();
    void close_connection();
    int open_connections() const { return open_connections_.load(); }

    // Lets queued and running handlers finish, then stops the pool.
    void drain_workers();

  private:
    const Router& router_;
    ServerOptions options_;
    boost::asio::thread_pool workers_;
    std::shared_ptr<WebSocketDoor> door_;
    std::atomic<int> open_connections_{0};
};

// Releases a connection slot when the connection object goes away.
class ConnectionSlot {
  public:
    explicit ConnectionSlot(std::shared_ptr<SharedState> state) : state_(std::move(state)) {}
    ~ConnectionSlot() {
        if (state_) state_->close_connection();
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    // The slot travels with the connection when another protocol takes it over.
    ConnectionSlot(ConnectionSlot&& other) noexcept : state_(std::move(other.state_)) {}
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;

  private:
    std::shared_ptr<SharedState> state_;
};

}  // namespace jorvo::server
