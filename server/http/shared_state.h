#pragma once
// What every connection of one server shares: the endpoint table, the worker lanes that run
// handlers off the I/O threads, the options, the TLS identity and the counts of open connections
// and engine requests, in all and per address.

#include <atomic>
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

#include "http/address_counter.h"
#include "http/router.h"
#include "http/server_options.h"
#include "http/websocket_door.h"
#include "http/work_lane.h"

namespace jorvo::server {

class SharedState {
  public:
    SharedState(const Router& router, ServerOptions options);

    const Router& router() const { return router_; }
    const ServerOptions& options() const { return options_; }
    WorkLane& lane(Lane lane) { return lane == Lane::Engine ? engine_workers_ : workers_; }
    // Engine requests in progress per address.
    const std::shared_ptr<AddressCounter>& engine_requests() const { return engine_requests_; }

    // TLS for every connection once set (before the server runs); none: plain TCP.
    void set_tls(std::shared_ptr<boost::asio::ssl::context> tls) { tls_ = std::move(tls); }
    boost::asio::ssl::context* tls() const { return tls_.get(); }

    // Where WebSocket upgrades go; none until set (before the server runs).
    void set_websocket_door(std::shared_ptr<WebSocketDoor> door) { door_ = std::move(door); }
    WebSocketDoor* websocket_door() const { return door_.get(); }

    enum class Admission { Open, ServerFull, AddressFull };
    // Takes a connection slot for `address` unless the server or that address is full (an IPv6
    // address counts with the rest of its /64).
    Admission try_open_connection(const std::string& address);
    void close_connection(const std::string& address);
    int open_connections() const { return open_connections_.load(); }

    // Lets queued and running handlers finish, then stops the lanes.
    void drain_workers();

  private:
    const Router& router_;
    ServerOptions options_;
    WorkLane workers_;
    WorkLane engine_workers_;
    std::shared_ptr<AddressCounter> engine_requests_;
    AddressCounter connections_per_address_;
    std::shared_ptr<boost::asio::ssl::context> tls_;
    std::shared_ptr<WebSocketDoor> door_;
    std::atomic<int> open_connections_{0};
};

// Releases a connection slot when the connection object goes away.
class ConnectionSlot {
  public:
    // An empty slot, for a connection that was never admitted.
    ConnectionSlot() = default;
    ConnectionSlot(std::shared_ptr<SharedState> state, std::string address)
        : state_(std::move(state)), address_(std::move(address)) {}
    ~ConnectionSlot() {
        if (state_) state_->close_connection(address_);
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    // The slot travels with the connection when another protocol takes it over.
    ConnectionSlot(ConnectionSlot&& other) noexcept
        : state_(std::move(other.state_)), address_(std::move(other.address_)) {}
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;

  private:
    std::shared_ptr<SharedState> state_;
    std::string address_;
};

}  // namespace jorvo::server
