#pragma once
// GameServer: the host of one LAN offer. It broadcasts the offer at once and every two seconds,
// and accepts exactly one joiner: the first connection whose first frame, within a time limit,
// is a "match_accept". Joiners are heard side by side, so none holds up another. That connection
// goes to the callback (on the accept thread); the owner then stops the host so that no more offers
// go out.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/lan/lan_config.h"
#include "net/lan/lan_messages.h"
#include "net/lan/lan_socket.h"

namespace jorvo::net::lan {

class GameServer {
  public:
    using OnConnect =
        std::function<void(Socket connection, const std::string& address, const MatchAccept&)>;

    GameServer(std::string name, std::string rank, double elo, MatchSettings conditions,
               OnConnect on_connect_cb, LanEndpoints endpoints = lan_endpoints());
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Opens the TCP listener and starts the accept and broadcast threads; false when the
    // listener cannot be opened (nothing runs then).
    bool start();
    // Ends both threads and closes the sockets; callable from any thread, the callback's own
    // included.
    void stop();
    bool running() const;
    // The TCP port the system assigned (0 before start).
    int port() const { return _port; }
    // How long a new connection may take to send its whole first frame.
    int first_read_timeout_ms = LAN_HANDSHAKE_TIMEOUT_MS;
    int broadcast_interval_ms = LAN_BROADCAST_INTERVAL_MS;

    const std::string name;
    const std::string rank;
    const double elo;
    const MatchSettings conditions;

  private:
    struct State;
    static void accept_loop(State& state, const OnConnect& on_connect,
                            std::chrono::milliseconds first_read_limit);
    OnConnect on_connect_cb;
    LanEndpoints endpoints_;
    std::shared_ptr<State> state_;
    std::thread accept_thread_;
    std::thread broadcast_thread_;
    int _port = 0;
};

}  // namespace jorvo::net::lan
