#pragma once
// Where a connection's messages go. While its player has a running game, the game messages
// ("move", "pass", "resign", "clock", and the "bot_*" moves of an offloaded robot) go straight
// to the game, which deals with them on the reading thread when it is free: a move passes no
// other strand on its way to the opponent.
// Everything else goes to the hub. A message for the hub that follows game messages waits
// until they have taken effect (and so does everything after it), so that a player's messages
// take effect in the order sent: a record or an offer right after a resignation finds the game
// over. Used on the connection's strand only.

#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace jorvo::server::realtime {

class Peer;

// A running game as its players' connections reach it.
class GameInbox {
  public:
    virtual ~GameInbox() = default;
    // A game message of player `from`, read from its connection `peer`.
    virtual void take(const std::string& from, std::shared_ptr<Peer> peer,
                      nlohmann::json message) = 0;
    // Calls `done` once everything taken before has taken effect.
    virtual void after_events(std::function<void()> done) = 0;
};

class ConnectionRouter {
  public:
    using ToHub = std::function<void(const std::shared_ptr<Peer>& self, nlohmann::json message)>;
    // Runs work on the connection's strand.
    using Post = std::function<void(std::function<void()>)>;
    ConnectionRouter(ToHub to_hub, std::string handle, Post to_connection);

    // The player's running game; nullptr once it has ended.
    void set_game(std::shared_ptr<GameInbox> game);
    // One message read from the connection `self`.
    void deliver(const std::shared_ptr<Peer>& self, nlohmann::json message);

    // More than this waiting means a client that floods while its game catches up.
    static constexpr std::size_t kMaxHeld = 256;

  private:
    void route(const std::shared_ptr<Peer>& self, nlohmann::json message);
    // Holds everything from `message` on until the game messages sent so far took effect.
    void hold(const std::shared_ptr<Peer>& self, nlohmann::json message);
    void release(const std::shared_ptr<Peer>& self);

    ToHub to_hub_;
    std::string handle_;
    Post to_connection_;
    std::shared_ptr<GameInbox> game_;
    // The game that got messages since the connection last waited for one.
    std::shared_ptr<GameInbox> unsettled_;
    std::deque<nlohmann::json> held_;
    bool holding_ = false;
};

}  // namespace jorvo::server::realtime
