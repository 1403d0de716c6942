/*
 * Converts LAN messages between JSON and typed values, treating everything received as untrusted.
 * Readers check the type first, then each field: an absent or null field usually takes a default,
 * while a present one with the wrong kind or range normally rejects the whole message. Unknown
 * fields are dropped, because results are built from the checked values instead of being copied
 * from the input. Offers, acceptances and game starts share the same field helpers, and in-game
 * messages are also filtered by the role of the sender.
 */
#include "net/lan/lan_messages.h"

#include <cmath>
#include <string>

#include "core/constants.h"
#include "net/lan/lan_frame.h"

namespace jorvo::net::lan {

namespace {

// Seven days, or 604800 seconds, is the most remaining main time a clock update may claim.
inline constexpr int kMaxClockSeconds = 7 * 24 * 3600;

// A field that is absent or null.
bool missing(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// Three outcomes: the fallback when the field is absent or null, the text when it is acceptable,
// and nullopt when it is present but wrong. Callers need the last to tell a bad field from a
// missing one.
std::optional<std::string> read_text(const Json& object, const char* key,
                                     const std::string& fallback) {
    if (missing(object, key)) return fallback;
    const Json& value = object[key];
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // Counts bytes, not characters, so text outside ASCII reaches the limit sooner.
    if (text.size() > LAN_MAX_TEXT) return std::nullopt;
    return text;
}

std::optional<double> read_number(const Json& object, const char* key, double fallback, double low,
                                  double high) {
    // Returns the fallback without a range check, so a caller may pass one outside low and high.
    // Testing first also matters for the lookup below, as a const JSON object must not be indexed
    // with an absent key.
    if (missing(object, key)) return fallback;
    const Json& value = object[key];
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // The finite test is needed for NaN, which compares false against both bounds and would slip
    // through.
    if (!std::isfinite(number) || number < low || number > high) return std::nullopt;
    return number;
}

// Whole numbers only (written as 5 or 5.0).
std::optional<int> read_whole(const Json& object, const char* key, int fallback, int low,
                              int high) {
    const std::optional<double> number = read_number(object, key, fallback, low, high);
    // 5.0 equals its floor and passes; 5.5 has floor 5 and is refused. The range was checked
    // beforehand, so the cast cannot overflow for a field that was present.
    if (!number || std::floor(*number) != *number) return std::nullopt;
    return static_cast<int>(*number);
}

bool has_type(const Json& message, std::string_view type) {
    const auto it = message.find("type");
    return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

std::optional<MatchSettings> read_conditions(const Json& object) {
    // The default settings double as the fallbacks, so a sender may leave out any condition.
    MatchSettings c;
    const auto main_time = read_whole(object, "main_time", c.main_time, 0, LAN_MAX_MAIN_TIME);
    const auto byo_time = read_whole(object, "byo_time", c.byo_time, 0, LAN_MAX_BYO_TIME);
    const auto periods = read_whole(object, "byo_periods", c.byo_periods, 0, LAN_MAX_BYO_PERIODS);
    const auto komi = read_number(object, "komi", c.komi, -LAN_MAX_KOMI, LAN_MAX_KOMI);
    const auto increment =
        read_whole(object, "fischer_increment", c.fischer_increment, 0, LAN_MAX_INCREMENT);
    const auto control = read_text(object, "time_control", c.time_control);
    // Nothing is stored until every field has passed, so a single bad one rejects the conditions
    // as a whole.
    if (!main_time || !byo_time || !periods || !komi || !increment || !control) return std::nullopt;
    if (*control != "byoyomi" && *control != "fischer") return std::nullopt;
    c.main_time = *main_time;
    c.byo_time = *byo_time;
    c.byo_periods = *periods;
    c.komi = *komi;
    c.fischer_increment = *increment;
    c.time_control = *control;
    return c;
}

// Keys must match those in read_conditions: a misspelt one would count as absent there and
// silently become a default.
void write_conditions(Json& object, const MatchSettings& c) {
    object["main_time"] = c.main_time;
    object["byo_time"] = c.byo_time;
    object["byo_periods"] = c.byo_periods;
    object["komi"] = c.komi;
    object["time_control"] = c.time_control;
    object["fischer_increment"] = c.fischer_increment;
}

std::optional<LanOffer> read_offer_fields(const Json& object) {
    if (!has_type(object, "match_offer")) return std::nullopt;
    LanOffer offer;
    const auto name = read_text(object, "name", "?");
    const auto rank = read_text(object, "rank", "?");
    const auto elo = read_number(object, "elo", 0, 0, LAN_MAX_ELO);
    const auto conditions = read_conditions(object);
    if (!name || !rank || !elo || !conditions) return std::nullopt;
    // No port leaves the field unset, which makes offer_port choose the fallback. A port that is
    // present must be valid, so 0 or 70000 rejects the offer.
    if (!missing(object, "port")) {
        const auto port = read_whole(object, "port", 0, 1, 65535);
        if (!port) return std::nullopt;
        offer.port = *port;
    }
    offer.name = *name;
    offer.rank = *rank;
    offer.elo = *elo;
    offer.conditions = *conditions;
    return offer;
}

// One side of `clk`, keeping only the known fields, each in range.
std::optional<Json> read_clock_side(const Json& side) {
    if (!side.is_object()) return std::nullopt;
    // Built up from nothing, so fields not named here never reach the caller.
    Json clean = Json::object();
    const std::pair<const char*, int> limits[] = {{"remaining", kMaxClockSeconds},
                                                  {"byo_remaining", LAN_MAX_BYO_TIME},
                                                  {"byo_periods_left", LAN_MAX_BYO_PERIODS}};
    for (const auto& [key, high] : limits) {
        if (missing(side, key)) continue;
        const auto value = read_whole(side, key, 0, 0, high);
        if (!value) return std::nullopt;
        clean[key] = *value;
    }
    if (!missing(side, "in_byoyomi")) {
        // Only true or false will do; 0 and 1 are refused.
        if (!side["in_byoyomi"].is_boolean()) return std::nullopt;
        clean["in_byoyomi"] = side["in_byoyomi"];
    }
    return clean;
}

std::optional<Json> read_clk(const Json& clk) {
    if (!clk.is_object()) return std::nullopt;
    Json clean = Json::object();
    for (const char* key : {"b", "w"}) {
        // Either side may be left out, and an empty object is accepted and stays empty.
        if (missing(clk, key)) continue;
        const auto side = read_clock_side(clk[key]);
        if (!side) return std::nullopt;
        clean[key] = *side;
    }
    return clean;
}

}  // namespace

// ---- "match_offer" ----

std::string match_offer_datagram(const LanOffer& offer) {
    return serialize_unescaped(offer_record(offer));
}

std::optional<LanOffer> read_match_offer(std::string_view datagram) {
    const std::optional<Json> object = parse_object(datagram);
    if (!object) return std::nullopt;
    return read_offer_fields(*object);
}

Json offer_record(const LanOffer& offer) {
    Json record = {
        {"type", "match_offer"}, {"name", offer.name}, {"rank", offer.rank}, {"elo", offer.elo}};
    write_conditions(record, offer.conditions);
    if (offer.port) record["port"] = *offer.port;
    return record;
}

std::optional<LanOffer> read_offer_record(const Json& record) {
    return record.is_object() ? read_offer_fields(record) : std::nullopt;
}

// ---- "match_taken" ----

std::string match_taken_datagram(const MatchTaken& taken) {
    Json object = {{"type", "match_taken"}, {"host_name", taken.host_name}};
    // Left out when unknown, so that read_match_taken can tell no name from an empty one.
    if (taken.accepter_name) object["accepter_name"] = *taken.accepter_name;
    return serialize_escaped(object);
}

std::optional<MatchTaken> read_match_taken(std::string_view datagram) {
    const std::optional<Json> object = parse_object(datagram);
    if (!object || !has_type(*object, "match_taken")) return std::nullopt;
    const auto host = read_text(*object, "host_name", "");
    if (!host) return std::nullopt;
    MatchTaken taken{*host, std::nullopt};
    if (!missing(*object, "accepter_name")) {
        const auto accepter = read_text(*object, "accepter_name", "");
        if (!accepter) return std::nullopt;
        taken.accepter_name = *accepter;
    }
    return taken;
}

// ---- "heartbeat" ----

std::string status_datagram(const std::string& handle, bool online, const std::string& opponent) {
    return serialize_escaped(
        {{"type", "heartbeat"}, {"handle", handle}, {"online", online}, {"opponent", opponent}});
}

// ---- the game connection ----

Json match_accept(const std::string& name, const std::string& rank, double elo) {
    return {{"type", "match_accept"}, {"name", name}, {"rank", rank}, {"elo", elo}};
}

std::optional<MatchAccept> read_match_accept(const Json& message) {
    if (!message.is_object() || !has_type(message, "match_accept")) return std::nullopt;
    const auto name = read_text(message, "name", "?");
    const auto rank = read_text(message, "rank", "?");
    if (!name || !rank) return std::nullopt;
    MatchAccept accept;
    accept.name = *name;
    accept.rank = *rank;
    // Unlike name and rank, a bad elo does not reject the acceptance: it is left unset, just as if
    // it had not been sent.
    if (!missing(message, "elo")) accept.elo = read_number(message, "elo", 0, 0, LAN_MAX_ELO);
    return accept;
}

Json game_start(bool joiner_black, const MatchSettings& conditions) {
    Json message = {{"type", "game_start"}, {"your_color", joiner_black ? "black" : "white"}};
    write_conditions(message, conditions);
    return message;
}

std::optional<GameStart> read_game_start(const Json& message) {
    if (!message.is_object() || !has_type(message, "game_start")) return std::nullopt;
    const auto conditions = read_conditions(message);
    if (!conditions) return std::nullopt;
    const auto colour = message.find("your_color");
    // Only an exact "white" makes the joiner white. An absent, mistyped or unknown colour means
    // black, so it never rejects the message.
    const bool white = colour != message.end() && colour->is_string() &&
                       colour->get_ref<const std::string&>() == "white";
    return GameStart{!white, *conditions};
}

// Checks one in-game message against what its sender may say: both sides may send move, pass and
// resign, but only the host may send timeout and clock. The result holds the type and the checked
// fields for it, nothing else.
std::optional<Json> read_peer_message(const Json& message, PeerRole from) {
    if (!message.is_object()) return std::nullopt;
    const auto type_it = message.find("type");
    if (type_it == message.end() || !type_it->is_string()) return std::nullopt;
    const std::string type = *type_it;
    const bool host = from == PeerRole::Host;
    Json clean = {{"type", type}};
    if (type == "move") {
        const auto x = read_whole(message, "x", -1, 0, BOARD_SIZE - 1);
        const auto y = read_whole(message, "y", -1, 0, BOARD_SIZE - 1);
        // The explicit test for missing fields is needed because an absent coordinate yields the
        // fallback -1, which skips the range check and would pass as a value.
        if (missing(message, "x") || missing(message, "y") || !x || !y) return std::nullopt;
        clean["x"] = *x;
        clean["y"] = *y;
    } else if (type == "timeout" && host) {
        const auto player = read_text(message, "player", "");
        if (!player || (*player != "black" && *player != "white")) return std::nullopt;
        clean["player"] = *player;
    } else if (!(type == "pass" || type == "resign" || (type == "clock" && host))) {
        return std::nullopt;
    }
    // Clock data counts only from the host and may come with any accepted type. From a joiner it
    // is dropped without rejecting the message.
    if (host && !missing(message, "clk")) {
        const auto clk = read_clk(message["clk"]);
        if (!clk) return std::nullopt;
        clean["clk"] = *clk;
    }
    // A clock message has no other content, so one without clk is refused.
    if (type == "clock" && !clean.contains("clk")) return std::nullopt;
    return clean;
}

}  // namespace jorvo::net::lan
