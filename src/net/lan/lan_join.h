#pragma once
// Joining a LAN offer: connect to the host, ask for the game and read its answer, each within
// a time limit. Blocking: run it on a worker thread.

#include <optional>
#include <string>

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

}  // namespace jorvo::net::lan
