#pragma once
// Where LAN traffic goes. The defaults are the documented ports and the limited broadcast
// address; JORVO_LAN_BROADCAST, JORVO_LAN_UDP_PORT (offers; "taken" notices use the next port,
// status datagrams the one after) and JORVO_LAN_TCP_PORT override them, so that tests and
// several instances on one machine keep off each other's ports.

#include <string>

namespace jorvo::net::lan {

struct LanEndpoints {
    std::string broadcast_address = "255.255.255.255";
    int offer_port = 19938;
    int taken_port = 19939;
    int status_port = 19940;
    // The port a joiner uses when an offer names none.
    int fallback_tcp_port = 19937;
};

// The defaults with the environment's overrides applied (read on every call).
LanEndpoints lan_endpoints();

// A joiner waits this long for the connection and for the host's answer; the host waits as
// long for a new connection's first frame.
inline constexpr int LAN_HANDSHAKE_TIMEOUT_MS = 5000;
inline constexpr int LAN_BROADCAST_INTERVAL_MS = 2000;
// Every UDP listener reads at most this much of a datagram.
inline constexpr int LAN_DATAGRAM_MAX = 4096;

}  // namespace jorvo::net::lan
