#pragma once
// What LAN peers say to each other: the broadcast datagrams ("match_offer", "match_taken",
// "heartbeat") and the game connection's handshake and game messages. The readers trust
// nothing a peer sends: missing fields take the documented defaults, values out of range or of
// the wrong kind refuse the whole message, texts are capped.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/match_settings.h"

namespace jorvo::net::lan {

using Json = nlohmann::json;

// Bounds of what a peer may announce.
inline constexpr int LAN_MAX_MAIN_TIME = 24 * 3600;
inline constexpr int LAN_MAX_BYO_TIME = 3600;
inline constexpr int LAN_MAX_BYO_PERIODS = 100;
inline constexpr int LAN_MAX_INCREMENT = 3600;
inline constexpr double LAN_MAX_KOMI = 1000;
inline constexpr double LAN_MAX_ELO = 10000;
inline constexpr std::size_t LAN_MAX_TEXT = 64;  // bytes of a name or rank

// ---- "match_offer" ----

struct LanOffer {
    std::string name = "?";
    std::string rank = "?";
    double elo = 0;
    MatchSettings conditions;
    std::optional<int> port;  // the host's TCP port; none: the fallback port
};

// The datagram text (non-ASCII unescaped).
std::string match_offer_datagram(const LanOffer& offer);
// Nothing unless it is a well-formed "match_offer" within bounds.
std::optional<LanOffer> read_match_offer(std::string_view datagram);
// The offer record the dialogs list: `type`, `name`, `rank`, `elo`, the six conditions and
// `port` when there is one.
Json offer_record(const LanOffer& offer);
// The same record read back (from a dialog's entry); nothing when out of bounds.
std::optional<LanOffer> read_offer_record(const Json& record);

// ---- "match_taken" ----

struct MatchTaken {
    std::string host_name;
    std::optional<std::string> accepter_name;  // none: the host withdrew
};

// The datagram text (non-ASCII escaped).
std::string match_taken_datagram(const MatchTaken& taken);
std::optional<MatchTaken> read_match_taken(std::string_view datagram);

// ---- "heartbeat" (online status, for an administration screen) ----

std::string status_datagram(const std::string& handle, bool online, const std::string& opponent);

// ---- the game connection ----

// Joiner to host, first: who is asking.
Json match_accept(const std::string& name, const std::string& rank, double elo);
struct MatchAccept {
    std::string name = "?";
    std::string rank = "?";
    std::optional<double> elo;  // none when missing or out of bounds
};
// Nothing unless it is a "match_accept" whose texts are within bounds.
std::optional<MatchAccept> read_match_accept(const Json& message);

// Host to joiner: the joiner's colour ("black" or "white") and the host's conditions.
Json game_start(bool joiner_black, const MatchSettings& conditions);
struct GameStart {
    bool joiner_black = true;
    MatchSettings conditions;
};
// Missing conditions take 600, 30, 5, 7.5, "byoyomi", 0; nothing unless it is a "game_start"
// within bounds.
std::optional<GameStart> read_game_start(const Json& message);

// Which side of a game connection a message comes from.
enum class PeerRole { Host, Joiner };

// A game message from the peer as this side may apply it, or nothing. Both sides send "move"
// (integer coordinates on the board), "pass" and "resign"; only the host, which keeps the
// clocks, sends "clock" and "timeout" (`player` "black" or "white") and attaches `clk`, whose
// fields must be in range. Anything else is dropped.
std::optional<Json> read_peer_message(const Json& message, PeerRole from);

}  // namespace jorvo::net::lan
