#pragma once
// One user who is online over the WebSocket, as the hub keeps them. Lives on the hub's strand.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "realtime/peer.h"

namespace jorvo::server::realtime {

struct Member {
    std::string handle;
    std::int64_t user_id = 0;
    bool is_bot = false;
    double elo = 0;
    std::string rank;      // as shown in the online list
    std::string language;  // of the account
    std::shared_ptr<Peer> peer;
    std::string token_digest;  // of the connection's login
    // A user connected to another process of the service, whose game (or watched game) runs
    // here: `peer` forwards to that process, which tells its own user the online list, offers
    // and everything else broadcast.
    bool guest = false;
    // The process that runs (or last ran) this member's game, when another process owns it,
    // and whether the game is still running there; the process where the member watches a game.
    std::string game_node;
    bool game_elsewhere = false;
    // An acceptance forwarded to another process, or a login that found the member's game
    // listed there: until that process says whether the game runs (or this time passes), the
    // member may be playing there and starts no game here.
    std::chrono::steady_clock::time_point game_pending_until{};
    std::string watch_node;
    int strikes = 0;  // refused messages so far
    // Messages of the member's game sent to the game's strand since the hub last made sure
    // they took effect, and the member's messages that wait for that (in order).
    bool game_events_pending = false;
    std::deque<nlohmann::json> held;

    // What the client tells about itself.
    bool busy = false;   // not available for challenges
    std::string status;  // "検討中" while going over a game, "ログイン" otherwise
    std::optional<double> kata_vps;                  // the engine speed of the user's machine
    bool tournament = false;                         // logged in for the running tournament
    std::optional<std::string> tournament_opponent;  // the drawn opponent, when known
    std::set<std::string> declined;                  // offerers whose offers this user declined

    // State that feature modules keep per member, under a key of their own.
    std::map<std::string, nlohmann::json> extras;
};

}  // namespace jorvo::server::realtime
