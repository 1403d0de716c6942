#pragma once
// Joining a LAN offer: connect to the host, ask for the game and read its answer, each within
// a time limit. Blocking: run it on a worker thread.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/lan/lan_config.h"
#include "net/lan/lan_messages.h"
#include "net/lan/lan_socket.h"

namespace jorvo::net::lan {

struct JoinResult {
    // Set with `start` when the host answered "game_start": the game connection.
    Socket connection;
    std::optional<GameStart> start;
    // Set when connecting or sending failed (the user is told); empty for a host that answered
    // anything else or nothing in time (which ends silently).
    std::string error;
};

JoinResult join_lan_game(const std::string& address, int port, const Json& accept_message,
                         int timeout_ms = LAN_HANDSHAKE_TIMEOUT_MS);

// The port to join an offer on: its own, else the fallback port.
int offer_port(const LanOffer& offer, const LanEndpoints& endpoints = lan_endpoints());

// The joins under way, each on a thread of its own; the owner's end waits for them (each ends
// within its time limits).
class JoinWorkers {
  public:
    JoinWorkers() = default;
    ~JoinWorkers();
    JoinWorkers(const JoinWorkers&) = delete;
    JoinWorkers& operator=(const JoinWorkers&) = delete;

    void run(std::function<void()> work);

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers_;
};

}  // namespace jorvo::net::lan
