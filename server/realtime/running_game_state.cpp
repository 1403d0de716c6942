/*
 * Turns a running game into one JSON text and back, so that the clocks, seats, terms and moves
 * survive outside the process. Writer and reader are mirror images: a key or array position
 * changed in one has to change in the other. The reader builds a complete state or gives none, and
 * it reports a missing seat or clock field as nullopt by catching the JSON library's exception.
 */
#include "realtime/running_game_state.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"

namespace jorvo::server::realtime {

namespace {

using Json = nlohmann::json;
using Duration = MeasuredClock::Duration;

// Written into each text and compared on reading, so raising it makes the reader turn away the
// texts stored under the old number.
constexpr int kFormat = 1;

// The cast cuts toward zero, so a fraction of a millisecond is lost: 1500.9 ms is stored as 1500.
long long milliseconds_of(Duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

Json seat_json(const KeptSeat& seat) {
    return {{"handle", seat.handle},       {"elo", seat.elo},
            {"rank", seat.rank},           {"bot", seat.is_bot},
            {"shown_elo", seat.shown_elo}, {"shown_rank", seat.shown_rank}};
}

Json clock_json(const MeasuredClock::Reading& clock) {
    return {{"remaining_ms", milliseconds_of(clock.remaining)},
            {"byo_remaining_ms", milliseconds_of(clock.byo_remaining)},
            {"byo_periods_left", clock.byo_periods_left},
            {"in_byoyomi", clock.in_byoyomi},
            {"expired", clock.expired}};
}

KeptSeat read_seat(const Json& seat) {
    KeptSeat kept;
    kept.handle = seat.at("handle").get<std::string>();
    kept.elo = seat.at("elo").get<double>();
    kept.rank = seat.at("rank").get<std::string>();
    kept.is_bot = seat.at("bot").get<bool>();
    kept.shown_elo = seat.at("shown_elo").get<double>();
    kept.shown_rank = seat.at("shown_rank").get<std::string>();
    return kept;
}

// Each field is required: `at` throws on a missing key, and read_running_game_state turns that
// into nullopt.
MeasuredClock::Reading read_clock(const Json& clock) {
    MeasuredClock::Reading reading;
    reading.remaining = std::chrono::milliseconds(clock.at("remaining_ms").get<long long>());
    reading.byo_remaining =
        std::chrono::milliseconds(clock.at("byo_remaining_ms").get<long long>());
    reading.byo_periods_left = clock.at("byo_periods_left").get<int>();
    reading.in_byoyomi = clock.at("in_byoyomi").get<bool>();
    reading.expired = clock.at("expired").get<bool>();
    return reading;
}

}  // namespace

std::string write_running_game_state(const RunningGameState& state) {
    Json moves = Json::array();
    for (const auto& move : state.moves) {
        // A move is stored by position, not by key: action, player, x, y. Passes and resignations
        // carry coordinates too, but the reader looks at positions 2 and 3 only for a placed move.
        moves.push_back(
            Json::array({std::string(to_text(move.action)), move.player, move.x, move.y}));
    }
    const Json text{{"format", kFormat},
                    {"black", seat_json(state.black)},
                    {"white", seat_json(state.white)},
                    {"terms", Json(state.settings.to_dict())},
                    {"kind", state.kind},
                    {"moves", std::move(moves)},
                    {"black_clock", clock_json(state.black_clock)},
                    {"white_clock", clock_json(state.white_clock)},
                    {"extra", state.extra}};
    return text.dump();
}

std::optional<RunningGameState> read_running_game_state(const std::string& text) {
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and so fails the next test. An object without "format" counts as 0, which differs from
    // kFormat and is refused as well.
    const Json read = Json::parse(text, nullptr, false);
    if (!read.is_object() || read.value("format", 0) != kFormat) return std::nullopt;
    try {
        RunningGameState state;
        state.black = read_seat(read.at("black"));
        state.white = read_seat(read.at("white"));
        state.settings = MatchSettings::from_dict(read.at("terms"));
        state.kind = read.at("kind").get<std::string>();
        for (const auto& entry : read.at("moves")) {
            const auto action = move_action_from_text(entry.at(0).get<std::string>());
            const int player = entry.at(1).get<int>();
            // One unknown action or player refuses the whole text, since leaving out a single
            // entry would bring back a different game.
            if (!action || (player != BLACK && player != WHITE)) return std::nullopt;
            if (*action == MoveAction::Move) {
                state.moves.push_back(
                    MoveRecord::move(player, entry.at(2).get<int>(), entry.at(3).get<int>()));
            } else if (*action == MoveAction::Pass) {
                state.moves.push_back(MoveRecord::pass(player));
            } else {
                state.moves.push_back(MoveRecord::resign(player));
            }
        }
        state.black_clock = read_clock(read.at("black_clock"));
        state.white_clock = read_clock(read.at("white_clock"));
        // The only optional key: without it `extra` keeps its null default, the value for a game
        // between people.
        if (auto extra = read.find("extra"); extra != read.end()) state.extra = *extra;
        return state;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace jorvo::server::realtime
