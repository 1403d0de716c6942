/*
 * Builds the JSON messages of the game connection and reads them back into plain structs. A sender
 * calls a builder, which sets `type` and the payload, and passes the object to serialize; a
 * receiver calls parse, looks at message_type and picks the matching reader. The readers go
 * through a small set of lookup helpers that turn an absent, null or wrongly typed field into a
 * default or an empty optional. Where a default would falsify a game, as in read_game_resume or
 * read_board_point, the reader refuses with nullopt instead. No state is kept between calls, but
 * the key names in a builder and its reader must stay the same.
 */
#include "net/cloud_messages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "base/json_nesting.h"

namespace jorvo::net::cloud {

namespace {

// The lookup under every reader here. A JSON null counts as missing, and so does every key of a
// message that is not an object, so callers may pass array entries of unknown type. The pointer
// leads into `message` and holds only while that object lives unchanged.
const Json* field(const Json& message, const char* key) {
    if (!message.is_object()) return nullptr;
    auto found = message.find(key);
    if (found == message.end() || found->is_null()) return nullptr;
    return &*found;
}

// The fallback replaces a missing or non-text value, but not an empty text: `"time_control": ""`
// comes back as "". A caller that wants empty to mean missing has to test for it, as
// read_spectate_terms does.
std::string text_or(const Json& message, const char* key, std::string fallback = {}) {
    const Json* value = field(message, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

// Only real JSON numbers count: "12" as text and true both give nullopt. Infinity and NaN are
// dropped here, so that the comparisons and casts built on this work with finite values.
std::optional<double> number(const Json& message, const char* key) {
    const Json* value = field(message, key);
    if (!value || !value->is_number()) return std::nullopt;
    double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

double number_or(const Json& message, const char* key, double fallback) {
    return number(message, key).value_or(fallback);
}

// Goes through double, so a fraction is accepted and cut toward zero: 7.9 gives 7 and -0.5 gives
// 0. Use read_board_point where a fraction has to be refused.
std::optional<int> integer(const Json& message, const char* key) {
    auto value = number(message, key);
    // The range is tested before the cast, because converting a double outside int's range is
    // undefined behaviour. 3000000000 therefore gives nullopt, and integer_or its fallback.
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

int integer_or(const Json& message, const char* key, int fallback) {
    return integer(message, key).value_or(fallback);
}

// Only true and false are taken; 1 or "true" gives the fallback.
bool flag_or(const Json& message, const char* key, bool fallback) {
    const Json* value = field(message, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// Stays empty when the field is missing, so that the caller can tell an unknown rate from a rate
// of 0.
std::optional<double> percentage(const Json& message, const char* key) {
    return number(message, key);
}

// Without a clock the key is left out altogether instead of being written as null. `message` is
// taken by value, so the builders can hand over a temporary and get the extended object back.
Json with_clk(Json message, const std::optional<Json>& clk) {
    if (clk) message["clk"] = *clk;
    return message;
}

// The four keys are the ones read_clock_state looks up; rename them in both places or the reader
// silently finds nothing.
Json clock_state_json(const ClockState& state) {
    return {{"remaining", state.remaining},
            {"byo_remaining", state.byo_remaining},
            {"byo_periods_left", state.byo_periods_left},
            {"in_byoyomi", state.in_byoyomi}};
}

// Each field is optional by itself: {"remaining": 40} gives an update with only `remaining` set,
// which is not the same as nullopt for a side that is missing or no object.
std::optional<ClockStateUpdate> read_clock_state(const Json& clk, const char* side) {
    const Json* member = field(clk, side);
    if (!member || !member->is_object()) return std::nullopt;
    ClockStateUpdate update;
    update.remaining = integer(*member, "remaining");
    update.byo_remaining = integer(*member, "byo_remaining");
    update.byo_periods_left = integer(*member, "byo_periods_left");
    // flag_or would need a fallback and so could not leave `in_byoyomi` empty when it is absent.
    if (const Json* flag = field(*member, "in_byoyomi"); flag && flag->is_boolean()) {
        update.in_byoyomi = flag->get<bool>();
    }
    return update;
}

// A conversion as a lenient reader would do it: numbers, and texts that hold a number.
std::optional<double> convertible(const Json& value) {
    // Looser than number(): true counts as 1, false as 0, and text is parsed. Only
    // read_spectate_terms uses it.
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // std::stod throws when the text starts with no number or the number is out of range; the
        // catch turns both into nullopt, which keeps the readers free of exceptions from bad text.
        try {
            std::size_t used = 0;
            double parsed = std::stod(text, &used);
            // std::stod skips leading white space itself and stops at the first character it
            // cannot use. Skipping the trailing white space here lets " 30 " pass as 30, while
            // "30s" stops at the s and is refused.
            while (used < text.size() && std::isspace(static_cast<unsigned char>(text[used]))) {
                ++used;
            }
            // The finite test is needed because std::stod also accepts texts such as "inf" and
            // "nan".
            if (used == text.size() && std::isfinite(parsed)) return parsed;
        } catch (...) {
        }
    }
    return std::nullopt;
}

// These defaults differ from those of read_match_offer: 3 periods instead of 5 and an increment of
// 10 instead of 0. Keep the two sets apart when changing either.
MatchSettings read_spectate_terms(const Json& tc) {
    MatchSettings defaults;
    defaults.main_time = 600;
    defaults.byo_time = 30;
    defaults.byo_periods = 3;
    defaults.komi = 7.5;
    defaults.fischer_increment = 10;
    defaults.time_control = "byoyomi";
    MatchSettings terms = defaults;
    if (!tc.is_object()) return terms;
    // A value that is present but cannot be read sends all numbers back to their defaults.
    auto read = [&](const char* key, bool zero_is_missing, double& out) -> bool {
        // A missing or null value returns true, as it is no error: `out` simply keeps the default
        // it came in with.
        const Json* value = field(tc, key);
        if (!value) return true;
        auto parsed = convertible(*value);
        if (!parsed) return false;
        // For the fields with `zero_is_missing` a 0 keeps the default, so `byo_time` 0 becomes 30.
        // `main_time` is read without it, since a game may have no main time, and its 0 stays 0.
        if (!(zero_is_missing && *parsed == 0)) out = *parsed;
        return true;
    };
    // The numbers are collected in locals so that `terms` stays untouched until all of them have
    // proved readable.
    double main_time = terms.main_time, byo_time = terms.byo_time, byo_periods = terms.byo_periods,
           komi = terms.komi, increment = terms.fischer_increment;
    // One bad value drops the good ones too: `main_time` 300 with `byo_time` "abc" ends as 600 and
    // 30, not 300 and 30. The chain stops at the first failure, which does no harm because the
    // locals are then thrown away.
    bool readable = read("main_time", false, main_time) && read("byo_time", true, byo_time) &&
                    read("byo_periods", true, byo_periods) && read("komi", true, komi) &&
                    read("fischer_increment", true, increment);
    // 1e9 lies below int's maximum of 2147483647, so the casts below are defined. Komi is not
    // tested because it stays a double.
    auto fits = [](double v) { return std::abs(v) < 1e9; };
    if (readable && fits(main_time) && fits(byo_time) && fits(byo_periods) && fits(increment)) {
        terms.main_time = static_cast<int>(main_time);
        terms.byo_time = static_cast<int>(byo_time);
        terms.byo_periods = static_cast<int>(byo_periods);
        terms.komi = komi;
        terms.fischer_increment = static_cast<int>(increment);
    }
    // Read apart from the numbers: a readable `time_control` is kept even when the numbers went
    // back to their defaults.
    std::string control = text_or(tc, "time_control");
    terms.time_control = control.empty() ? "byoyomi" : control;
    return terms;
}

}  // namespace

std::string serialize(const Json& message) {
    // An indent of -1 writes the text compactly on one line. The `replace` handler matters for
    // names and other outside text: the library's default handler throws on invalid UTF-8.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse(std::string_view text) {
    return parse_bounded_object(text);
}

std::string message_type(const Json& message) {
    return text_or(message, "type");
}

Json clock_snapshot(const ClockState& black, const ClockState& white) {
    return {{"b", clock_state_json(black)}, {"w", clock_state_json(white)}};
}

// The two sides are read independently, so a snapshot may hold one clock and not the other. An
// absent `clk` gives both empty, which is why callers must test each side before use.
ClockSnapshot read_clock_snapshot(const Json& message) {
    ClockSnapshot snapshot;
    const Json* clk = field(message, "clk");
    if (!clk || !clk->is_object()) return snapshot;
    snapshot.b = read_clock_state(*clk, "b");
    snapshot.w = read_clock_state(*clk, "w");
    return snapshot;
}

// ---- client to server ----

Json set_ai_preference(bool ai_enabled) {
    return {{"type", "set_ai_preference"}, {"ai_enabled", ai_enabled}};
}

// Every `time_control` other than "fischer" is sent as byoyomi. The Fischer form carries no
// numbers, so `main_time` and `fischer_increment` of the settings are not transmitted.
Json set_bot_conditions(const MatchSettings& conditions) {
    if (conditions.time_control == "fischer") {
        return {{"type", "set_bot_conditions"}, {"time_control", "fischer"}};
    }
    return {{"type", "set_bot_conditions"},
            {"time_control", "byoyomi"},
            {"main_time", conditions.main_time},
            {"byo_time", conditions.byo_time},
            {"byo_periods", conditions.byo_periods}};
}

Json client_capability(double kata_vps) {
    return {{"type", "client_capability"}, {"kata_vps", kata_vps}};
}

Json set_tournament() {
    return {{"type", "set_tournament"}, {"on", true}};
}

// Also the base of match_offer, so a field added here appears in both messages; read_match_offer
// is the reader for both.
Json match_offer_broadcast(const std::string& rank, double elo, const MatchSettings& conditions) {
    return {{"type", "match_offer_broadcast"},
            {"rank", rank},
            {"elo", elo},
            {"main_time", conditions.main_time},
            {"byo_time", conditions.byo_time},
            {"byo_periods", conditions.byo_periods},
            {"komi", conditions.komi},
            {"time_control", conditions.time_control},
            {"fischer_increment", conditions.fischer_increment}};
}

Json match_cancel(const std::string& reason) {
    return {{"type", "match_cancel"}, {"reason", reason}};
}

Json match_accept(const std::string& target, const std::string& rank, double elo) {
    return {{"type", "match_accept"}, {"target", target}, {"rank", rank}, {"elo", elo}};
}

Json match_decline(const std::string& target) {
    return {{"type", "match_decline"}, {"target", target}};
}

Json tournament_decline() {
    return {{"type", "tournament_decline"}};
}

Json move(int x, int y, const std::optional<Json>& clk) {
    return with_clk({{"type", "move"}, {"x", x}, {"y", y}}, clk);
}

Json pass(const std::optional<Json>& clk) {
    return with_clk({{"type", "pass"}}, clk);
}

Json resign(const std::optional<Json>& clk) {
    return with_clk({{"type", "resign"}}, clk);
}

// Here `clk` is required, unlike in resign(), and is written as given, even if it is null.
Json robot_resign(const std::string& robot, const Json& clk) {
    return {{"type", "resign"}, {"from", robot}, {"clk", clk}};
}

Json clock(const Json& clk) {
    return {{"type", "clock"}, {"clk", clk}};
}

Json game_end() {
    return {{"type", "game_end"}};
}

Json game_abort(const std::string& reason) {
    return {{"type", "game_abort"}, {"reason", reason}};
}

Json reset_state() {
    return {{"type", "reset_state"}};
}

Json set_busy(bool on) {
    return {{"type", "set_busy"}, {"on", on}};
}

Json set_status(const std::string& status) {
    return {{"type", "set_status"}, {"status", status}};
}

Json list_games() {
    return {{"type", "list_games"}};
}

Json spectate_join(int no) {
    return {{"type", "spectate_join"}, {"no", no}};
}

Json spectate_leave() {
    return {{"type", "spectate_leave"}};
}

Json bot_ready() {
    return {{"type", "bot_ready"}};
}

Json bot_move(int x, int y) {
    return {{"type", "bot_move"}, {"x", x}, {"y", y}};
}

Json bot_pass() {
    return {{"type", "bot_pass"}};
}

Json record_game(const RecordGame& record) {
    // Starts as null so that a record without a kifu still carries the key. read_record_game takes
    // that null as absent and accepts the record.
    Json kifu = nullptr;
    if (record.kifu) {
        kifu = {{"black_name", record.kifu->black_name},
                {"black_rank", record.kifu->black_rank},
                {"white_name", record.kifu->white_name},
                {"white_rank", record.kifu->white_rank},
                {"result", record.kifu->result},
                {"komi", record.kifu->komi},
                {"sgf", record.kifu->sgf}};
    }
    return {{"type", "record_game"},
            {"opponent", record.opponent},
            {"opponent_is_bot", record.opponent_is_bot},
            {"my_color", record.my_color},
            {"my_elo", record.my_elo},
            {"opponent_elo", record.opponent_elo},
            {"result_for_me", record.result_for_me},
            {"result_for_opponent", record.result_for_opponent},
            {"total_moves", record.total_moves},
            {"kifu", kifu}};
}

// Refuses only what cannot be guessed: `my_color` must be exactly "black" or "white", and a kifu
// needs its `sgf` text. Names, ratings, results and the move count fall back to empty or 0.
std::optional<RecordGame> read_record_game(const Json& message) {
    RecordGame record;
    const Json* color = field(message, "my_color");
    if (!color || !color->is_string()) return std::nullopt;
    record.my_color = color->get<std::string>();
    if (record.my_color != "black" && record.my_color != "white") return std::nullopt;
    record.opponent = text_or(message, "opponent");
    record.opponent_is_bot = flag_or(message, "opponent_is_bot", false);
    record.my_elo = integer_or(message, "my_elo", 0);
    record.opponent_elo = integer_or(message, "opponent_elo", 0);
    record.result_for_me = text_or(message, "result_for_me");
    record.result_for_opponent = text_or(message, "result_for_opponent");
    record.total_moves = integer_or(message, "total_moves", 0);
    // No kifu is fine, but a damaged one refuses the whole record rather than storing it with the
    // kifu dropped.
    if (const Json* kifu = field(message, "kifu")) {
        if (!kifu->is_object()) return std::nullopt;
        const Json* sgf = field(*kifu, "sgf");
        if (!sgf || !sgf->is_string()) return std::nullopt;
        GameRecordKifu parsed;
        parsed.black_name = text_or(*kifu, "black_name");
        parsed.black_rank = text_or(*kifu, "black_rank");
        parsed.white_name = text_or(*kifu, "white_name");
        parsed.white_rank = text_or(*kifu, "white_rank");
        parsed.result = text_or(*kifu, "result");
        parsed.komi = number_or(*kifu, "komi", 7.5);
        parsed.sgf = sgf->get<std::string>();
        record.kifu = std::move(parsed);
    }
    return record;
}

// Reads through read_match_offer so that the defaults exist only once. A `from` in the message is
// read there but not passed on.
OfferTerms read_offer_broadcast(const Json& message) {
    MatchOffer offer = read_match_offer(message);
    return {offer.rank, offer.elo, offer.conditions};
}

std::optional<Point> read_board_point(const Json& message) {
    const Json* x = field(message, "x");
    const Json* y = field(message, "y");
    // Stricter than integer(): 3.0 is stored as a floating-point value and is refused, as nothing
    // is rounded onto the board.
    if (!x || !y || !x->is_number_integer() || !y->is_number_integer()) return std::nullopt;
    // The bounds are checked on 64-bit values before narrowing to int. Narrowed first, 4294967299
    // would typically wrap to 3 and look like a point on the board.
    auto px = x->get<long long>(), py = y->get<long long>();
    if (px < 0 || py < 0 || px >= BOARD_SIZE || py >= BOARD_SIZE) return std::nullopt;
    return Point{static_cast<int>(px), static_cast<int>(py)};
}

// ---- server to client ----

Json login_ok() {
    return {{"type", "login_ok"}};
}

Json pong() {
    return {{"type", "pong"}};
}

Json online_list(const std::vector<OnlineUser>& users) {
    // Starting from an array makes an empty list go out as [] instead of null.
    Json list = Json::array();
    for (const auto& user : users) {
        list.push_back({{"handle", user.handle}, {"is_bot", user.is_bot}, {"rank", user.rank}});
    }
    return {{"type", "online_list"}, {"users", list}};
}

// Entries that are not objects are skipped, but one without a handle is kept with an empty handle.
// read_online_change filters those out afterwards.
std::vector<OnlineUser> read_online_list(const Json& message) {
    std::vector<OnlineUser> users;
    const Json* list = field(message, "users");
    if (!list || !list->is_array()) return users;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        users.push_back(
            {text_or(entry, "handle"), flag_or(entry, "is_bot", false), text_or(entry, "rank")});
    }
    return users;
}

Json online_change(const OnlineChange& change) {
    Json users = Json::array();
    for (const auto& user : change.users) {
        users.push_back({{"handle", user.handle}, {"is_bot", user.is_bot}, {"rank", user.rank}});
    }
    return {{"type", "online_change"}, {"users", users}, {"left", change.left}};
}

OnlineChange read_online_change(const Json& message) {
    OnlineChange change;
    // `users` has the same shape as in "online_list", so that reader is reused. Empty handles are
    // dropped because apply_online_change finds entries by handle.
    for (auto& user : read_online_list(message)) {
        if (!user.handle.empty()) change.users.push_back(std::move(user));
    }
    if (const Json* left = field(message, "left"); left && left->is_array()) {
        for (const auto& handle : *left) {
            if (handle.is_string()) change.left.push_back(handle.get<std::string>());
        }
    }
    return change;
}

// Removal comes before adding, so a handle in both lists stays online with its new entry. With the
// list A, B, `left` A and `users` A and C, the result is B, A, C: A has lost its old place and is
// added again at the end.
void apply_online_change(std::vector<OnlineUser>& list, const OnlineChange& change) {
    std::erase_if(list, [&](const OnlineUser& user) {
        return std::find(change.left.begin(), change.left.end(), user.handle) != change.left.end();
    });
    for (const auto& user : change.users) {
        auto same = std::find_if(list.begin(), list.end(), [&](const OnlineUser& kept) {
            return kept.handle == user.handle;
        });
        if (same != list.end()) {
            *same = user;
        } else {
            list.push_back(user);
        }
    }
}

// Takes the broadcast object, overwrites its `type` and adds the sender, so the conditions are
// written in one place only.
Json match_offer(const MatchOffer& offer) {
    Json message = match_offer_broadcast(offer.rank, offer.elo, offer.conditions);
    message["type"] = "match_offer";
    message["from"] = offer.from;
    return message;
}

// Each field falls back by itself, unlike in read_spectate_terms, and numbers sent as text are not
// converted: `main_time` "300" gives 600 here but 300 there.
MatchOffer read_match_offer(const Json& message) {
    MatchOffer offer;
    offer.from = text_or(message, "from");
    offer.rank = text_or(message, "rank");
    offer.elo = number_or(message, "elo", 0);
    auto& c = offer.conditions;
    c.main_time = integer_or(message, "main_time", 600);
    c.byo_time = integer_or(message, "byo_time", 30);
    c.byo_periods = integer_or(message, "byo_periods", 5);
    c.komi = number_or(message, "komi", 7.5);
    c.time_control = text_or(message, "time_control", "byoyomi");
    c.fischer_increment = integer_or(message, "fischer_increment", 0);
    return offer;
}

// Writes none of the robot fields. A receiver then gets the defaults of read_match_accepted, such
// as `rated` true and 50 visits, unless the caller adds them to the returned object.
Json match_accepted(const std::string& type, const std::string& opponent, bool you_are_black,
                    const std::string& rank, double elo) {
    Json message = {{"type", type},
                    {"your_color", you_are_black ? "black" : "white"},
                    {"rank", rank},
                    {"elo", elo}};
    // The opponent's key depends on the type, and read_match_accepted makes the same choice. Any
    // type but "match_started" uses `from`.
    message[type == "match_started" ? "opponent" : "from"] = opponent;
    return message;
}

// Also called by read_game_resume for the robot fields, so a changed default here changes resumed
// games as well.
MatchAccepted read_match_accepted(const Json& message) {
    MatchAccepted accepted;
    accepted.opponent = message_type(message) == "match_started" ? text_or(message, "opponent")
                                                                 : text_or(message, "from");
    accepted.you_are_black = text_or(message, "your_color") == "black";
    accepted.rank = text_or(message, "rank");
    accepted.elo = number_or(message, "elo", 0);
    accepted.clock_viewer = flag_or(message, "clock_viewer", false);
    accepted.is_bot = flag_or(message, "is_bot", false);
    accepted.offloaded = flag_or(message, "offloaded", false);
    accepted.server_computes = flag_or(message, "server_computes", false);
    accepted.rated = flag_or(message, "rated", true);
    accepted.bot_visits = integer_or(message, "bot_visits", 50);
    // Must come after `bot_visits`, which is its fallback: a message with only `bot_visits` 200
    // gives 200 for both.
    accepted.bot_fallback_visits = integer_or(message, "bot_fallback_visits", accepted.bot_visits);
    accepted.bot_human_profile = text_or(message, "bot_human_profile");
    accepted.bot_human_lambda = number_or(message, "bot_human_lambda", 100000000);
    // The self_ fields stay optional instead of getting a default, so the caller can see whether
    // the server sent them.
    accepted.self_visits = integer(message, "self_visits");
    if (const Json* profile = field(message, "self_human_profile");
        profile && profile->is_string()) {
        accepted.self_human_profile = profile->get<std::string>();
    }
    accepted.self_human_lambda = number(message, "self_human_lambda");
    accepted.self_fallback_visits = integer(message, "self_fallback_visits");
    return accepted;
}

Json match_cancelled(const std::string& from) {
    return {{"type", "match_cancelled"}, {"from", from}};
}

std::string read_match_cancelled(const Json& message) {
    return text_or(message, "from");
}

Json offer_lapsed() {
    return {{"type", "offer_lapsed"}};
}

Json tournament_status(const TournamentStatus& status) {
    return {{"type", "tournament_status"},
            {"participant", status.participant},
            {"round", status.round},
            {"wins_left", status.wins_left},
            {"scheduled_at", status.scheduled_at},
            {"opponent", status.opponent},
            {"champion", status.champion}};
}

// A missing `participant` reads as false, which tells the client that the tournament is over for
// the player.
TournamentStatus read_tournament_status(const Json& message) {
    TournamentStatus status;
    status.participant = flag_or(message, "participant", false);
    status.round = integer_or(message, "round", 0);
    status.wins_left = integer_or(message, "wins_left", 0);
    status.scheduled_at = text_or(message, "scheduled_at");
    status.opponent = text_or(message, "opponent");
    status.champion = flag_or(message, "champion", false);
    return status;
}

Json match_taken(const MatchTaken& taken) {
    return {{"type", "match_taken"},
            {"reason", taken.reason},
            {"offerer", taken.offerer},
            {"accepter", taken.accepter}};
}

MatchTaken read_match_taken(const Json& message) {
    // Filled by position, so the order has to follow the struct: reason, offerer, accepter. All
    // three are strings, and the compiler would not notice a swap.
    return {text_or(message, "reason"), text_or(message, "offerer"), text_or(message, "accepter")};
}

Json relayed_move(int x, int y, const Json& clk) {
    return {{"type", "move"}, {"x", x}, {"y", y}, {"clk", clk}};
}

Json relayed_pass(const Json& clk) {
    return {{"type", "pass"}, {"clk", clk}};
}

// The keys stand in alphabetical order, as the library writes objects by default, so the text
// equals the serialized relayed_move. With x 3, y 15 and `clk_text` {} it is
// {"clk":{},"type":"move","x":3,"y":15}. `clk_text` is inserted unchecked and must be one complete
// JSON value; an empty one would make the frame unreadable.
std::string relayed_move_text(int x, int y, std::string_view clk_text) {
    std::string text = R"({"clk":)";
    text += clk_text;
    text += R"(,"type":"move","x":)";
    text += std::to_string(x);
    text += R"(,"y":)";
    text += std::to_string(y);
    text += '}';
    return text;
}

// `clk_text` follows the same rule as in relayed_move_text. Taking it as text lets a snapshot that
// is already serialized be used again without building an object.
std::string relayed_pass_text(std::string_view clk_text) {
    std::string text = R"({"clk":)";
    text += clk_text;
    text += R"(,"type":"pass"})";
    return text;
}

std::string clock_notice_text(std::string_view clk_text) {
    std::string text = R"({"clk":)";
    text += clk_text;
    text += R"(,"type":"clock"})";
    return text;
}

Json relayed_resign(const std::string& from, const Json& clk) {
    return {{"type", "resign"}, {"from", from}, {"clk", clk}};
}

Json timeout(const std::string& player, const Json& clk) {
    return {{"type", "timeout"}, {"player", player}, {"clk", clk}};
}

Json game_end_notice(const Json& clk) {
    return {{"type", "game_end"}, {"clk", clk}};
}

Json clock_notice(const Json& clk) {
    return {{"type", "clock"}, {"clk", clk}};
}

// Missing coordinates become 0, so a message without any, such as a pass, reads as the point 0, 0.
// The caller has to tell moves from passes by `type`. Nothing is checked against the board here,
// unlike in read_board_point.
ReceivedMove read_move(const Json& message) {
    return {integer_or(message, "x", 0), integer_or(message, "y", 0), read_clock_snapshot(message)};
}

std::string read_timeout_player(const Json& message) {
    return text_or(message, "player");
}

// Empty when the message names nobody, which the caller can use to tell the two kinds of
// resignation apart.
std::string read_resign_from(const Json& message) {
    return text_or(message, "from");
}

Json opponent_disconnected(int grace_sec) {
    return {{"type", "opponent_disconnected"}, {"grace_sec", grace_sec}};
}

// The fallback 0 brings a missing, an unreadable and a real 0 together into one test. A fraction
// below 1 is cut to 0 by integer() and so gives 60 too.
int read_grace_sec(const Json& message) {
    int grace = integer_or(message, "grace_sec", 0);
    return grace == 0 ? 60 : grace;
}

Json rating_update(const StoredRating& rating) {
    return {{"type", "rating_update"},
            {"elo", rating.elo},
            {"old_elo", rating.old_elo},
            {"outcome", rating.outcome},
            {"opponent", rating.opponent}};
}

// Only `elo` is required, since it is the number shown to the user. A missing `old_elo` becomes 0
// and does not refuse the message.
std::optional<StoredRating> read_rating_update(const Json& message) {
    const std::optional<double> elo = number(message, "elo");
    if (!elo || !std::isfinite(*elo) || *elo <= 0) return std::nullopt;
    StoredRating rating;
    rating.elo = *elo;
    rating.old_elo = number_or(message, "old_elo", 0);
    rating.outcome = text_or(message, "outcome");
    rating.opponent = text_or(message, "opponent");
    return rating;
}

Json record_refused(const std::string& reason) {
    return {{"type", "record_refused"}, {"reason", reason}};
}

std::string read_record_refused_reason(const Json& message) {
    return text_or(message, "reason");
}

Json opponent_reconnected() {
    return {{"type", "opponent_reconnected"}};
}

Json opponent_timeout_disconnect(const std::string& handle) {
    return {{"type", "opponent_timeout_disconnect"}, {"handle", handle}};
}

std::string read_disconnected_handle(const Json& message) {
    return text_or(message, "handle");
}

std::optional<SpectateState> read_spectate_state(const Json& message) {
    if (!flag_or(message, "ok", false)) return std::nullopt;
    SpectateState state;
    state.no = integer_or(message, "no", 0);
    state.black = text_or(message, "black");
    state.white = text_or(message, "white");
    state.black_elo = number_or(message, "black_elo", 0);
    state.white_elo = number_or(message, "white_elo", 0);
    const Json* tc = field(message, "tc");
    // An empty object stands in for a missing `tc`, so that the defaults come from
    // read_spectate_terms in either case.
    state.tc = read_spectate_terms(tc ? *tc : Json::object());
    if (const Json* moves = field(message, "moves"); moves && moves->is_array()) {
        for (const auto& entry : *moves) {
            // A malformed entry is skipped or filled with defaults and the rest is still shown;
            // read_game_resume refuses the whole game instead, because there the client plays on.
            if (!entry.is_object()) continue;
            SpectateMove move;
            move.type = text_or(entry, "type", "move");
            // A move's colour comes from comparing its `from` with Black's name, so `black` must
            // be read before this loop. Any other name counts as White.
            move.black = text_or(entry, "from") == state.black;
            move.x = integer_or(entry, "x", 0);
            move.y = integer_or(entry, "y", 0);
            state.moves.push_back(std::move(move));
        }
    }
    state.clk = read_clock_snapshot(message);
    state.black_form = percentage(message, "black_form");
    state.white_form = percentage(message, "white_form");
    return state;
}

std::vector<GameListEntry> read_game_list(const Json& message) {
    std::vector<GameListEntry> games;
    const Json* list = field(message, "games");
    if (!list || !list->is_array()) return games;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        GameListEntry game;
        game.no = integer_or(entry, "no", 0);
        game.black = text_or(entry, "black");
        game.white = text_or(entry, "white");
        game.black_elo = number_or(entry, "black_elo", 0);
        game.white_elo = number_or(entry, "white_elo", 0);
        game.black_form = percentage(entry, "black_form");
        game.white_form = percentage(entry, "white_form");
        // Here `moves` is a number, not the array of moves that "spectate_state" style messages
        // carry under the same key.
        game.moves = integer_or(entry, "moves", 0);
        game.tournament = text_or(entry, "type") == "tournament";
        games.push_back(std::move(game));
    }
    return games;
}

Json game_resume(const std::string& opponent, bool you_are_black, const std::string& rank,
                 double elo, const MatchSettings& tc, const MoveHistory& moves, const Json& clk,
                 bool black_to_move, bool tournament) {
    Json list = Json::array();
    for (const auto& entry : moves) {
        // Stops at a resignation, which has no form in the list; read_game_resume would refuse the
        // whole message over an unknown type.
        if (entry.action == MoveAction::Resign) break;
        // The colour is written with every entry, so the reader does not have to assume that the
        // players alternate.
        const char* color = entry.player == BLACK ? "black" : "white";
        if (entry.action == MoveAction::Pass) {
            list.push_back({{"type", "pass"}, {"color", color}});
        } else {
            list.push_back({{"type", "move"}, {"color", color}, {"x", entry.x}, {"y", entry.y}});
        }
    }
    // Neither `rated` nor the robot fields are written here. Unless the caller adds them, the
    // reader takes the game as rated and without a robot.
    return {{"type", "game_resume"},
            {"opponent", opponent},
            {"your_color", you_are_black ? "black" : "white"},
            {"rank", rank},
            {"elo", elo},
            {"tc", Json(tc.to_dict())},
            {"moves", std::move(list)},
            {"clk", clk},
            {"to_move", black_to_move ? "black" : "white"},
            {"tournament", tournament}};
}

std::optional<GameResume> read_game_resume(const Json& message) {
    GameResume resume;
    resume.opponent = text_or(message, "opponent");
    if (resume.opponent.empty()) return std::nullopt;
    resume.you_are_black = text_or(message, "your_color") == "black";
    resume.rank = text_or(message, "rank");
    resume.elo = number_or(message, "elo", 0);
    // The defaults here fill single missing fields. Without a `tc` object the settings keep the
    // values MatchSettings starts with.
    if (const Json* tc = field(message, "tc"); tc && tc->is_object()) {
        auto& c = resume.tc;
        c.main_time = integer_or(*tc, "main_time", 600);
        c.byo_time = integer_or(*tc, "byo_time", 30);
        c.byo_periods = integer_or(*tc, "byo_periods", 5);
        c.komi = number_or(*tc, "komi", 7.5);
        c.time_control = text_or(*tc, "time_control", "byoyomi");
        c.fischer_increment = integer_or(*tc, "fischer_increment", 0);
    }
    // A missing list is a game without moves yet, but a value of another type refuses the message.
    if (const Json* moves = field(message, "moves")) {
        if (!moves->is_array()) return std::nullopt;
        for (const auto& entry : *moves) {
            // An entry that is not an object needs no test of its own: text_or gives an empty
            // colour for it, and the next check refuses it.
            const std::string color = text_or(entry, "color");
            if (color != "black" && color != "white") return std::nullopt;
            const int player = color == "black" ? BLACK : WHITE;
            const std::string type = text_or(entry, "type");
            if (type == "pass") {
                resume.moves.push_back(MoveRecord::pass(player));
            } else if (type == "move") {
                const auto point = read_board_point(entry);
                if (!point) return std::nullopt;
                resume.moves.push_back(MoveRecord::move(player, point->x, point->y));
            } else {
                return std::nullopt;
            }
        }
    }
    resume.clk = read_clock_snapshot(message);
    const std::string to_move = text_or(message, "to_move");
    if (to_move == "black" || to_move == "white") {
        resume.black_to_move = to_move == "black";
    } else {
        // Without a usable `to_move` the turn follows from the history: after a move by Black it
        // is White's turn, and an empty board is Black's. The empty test must come first, since
        // back() on an empty list is undefined.
        resume.black_to_move = resume.moves.empty() || resume.moves.back().player == WHITE;
    }
    resume.tournament = flag_or(message, "tournament", false);
    resume.rated = flag_or(message, "rated", true);
    // The robot keys are the same as in "match_accepted", so its reader is run on this message and
    // only those fields are copied. Its `opponent` is not used: for this type it would be taken
    // from `from`.
    const MatchAccepted robot = read_match_accepted(message);
    resume.is_bot = robot.is_bot;
    resume.offloaded = robot.offloaded;
    resume.bot_visits = robot.bot_visits;
    resume.bot_fallback_visits = robot.bot_fallback_visits;
    resume.bot_human_profile = robot.bot_human_profile;
    resume.bot_human_lambda = robot.bot_human_lambda;
    return resume;
}

// `b` and `w` are numbers on the message itself here, not clock objects inside `clk`. Each may be
// empty on its own.
FormRates read_form(const Json& message) {
    return {percentage(message, "b"), percentage(message, "w")};
}

}  // namespace jorvo::net::cloud
