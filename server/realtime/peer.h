#pragma once
// One logged-in WebSocket connection as the hub sees it: somewhere to send frames to, and
// something to close. Safe to call from any thread; the connection queues and writes on its own.

#include <memory>
#include <string>

namespace jorvo::server::realtime {

class GameInbox;

class Peer {
  public:
    virtual ~Peer() = default;

    // Queues one text frame. Dropped once the connection is closing.
    virtual void send_text(std::shared_ptr<const std::string> frame) = 0;
    // Sends what is queued, then the closing handshake.
    virtual void close() = 0;
    // For log lines: the remote address.
    virtual const std::string& address() const = 0;
    // The player's running game, which its game messages then reach directly; nullptr once it
    // has ended.
    virtual void route_game(std::shared_ptr<GameInbox> game) = 0;
};

}  // namespace jorvo::server::realtime
