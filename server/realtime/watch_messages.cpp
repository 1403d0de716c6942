/*
 * Builds the JSON messages for watchers from a room and its win rates. The builders only read and
 * send nothing; the spectating code takes the room's lock around those that read a room, so that
 * moves and clocks in one message belong to the same moment.
 */
#include "realtime/watch_messages.h"

namespace jorvo::server::realtime {

namespace {

// A missing rate goes out as null, so the key is present either way and the client can tell
// "unknown" from 0.
Json rate(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json terms(const MatchSettings& settings) {
    return {
        {"main_time", settings.main_time},       {"byo_time", settings.byo_time},
        {"byo_periods", settings.byo_periods},   {"komi", settings.komi},
        {"time_control", settings.time_control}, {"fischer_increment", settings.fischer_increment}};
}

// Stones and passes in order; a resignation is no move and the game's end tells of it.
Json moves_so_far(const GameRoom& room) {
    Json moves = Json::array();
    for (const auto& record : room.game().move_history) {
        // A history record knows only the colour that played; the seat turns it into the handle
        // the message carries.
        const std::string& mover = room.seat(record.player).handle;
        if (record.action == MoveAction::Move) {
            moves.push_back({{"type", "move"}, {"from", mover}, {"x", record.x}, {"y", record.y}});
        } else if (record.action == MoveAction::Pass) {
            moves.push_back({{"type", "pass"}, {"from", mover}});
        }
    }
    return moves;
}

}  // namespace

// The move count is the size of the whole history, while moves_so_far leaves out entries that are
// neither a stone nor a pass.
Json game_list_entry(const GameRoom& room, const FormRates& form) {
    return {{"no", room.number()},
            {"black", room.black().handle},
            {"white", room.white().handle},
            {"black_elo", room.black().elo},
            {"white_elo", room.white().elo},
            {"black_form", rate(form.black)},
            {"white_form", rate(form.white)},
            {"moves", room.game().move_history.size()},
            {"type", room.kind}};
}

// Takes finished entries instead of rooms, so that games without a local room can be listed beside
// those that have one.
Json game_list(const std::vector<Json>& entries) {
    return {{"type", "game_list"}, {"games", entries}};
}

Json spectate_state(const GameRoom& room, const FormRates& form) {
    return {{"type", "spectate_state"},
            {"ok", true},
            {"no", room.number()},
            {"black", room.black().handle},
            {"white", room.white().handle},
            {"black_elo", room.black().elo},
            {"white_elo", room.white().elo},
            {"tc", terms(room.settings())},
            {"moves", moves_so_far(room)},
            {"clk", room.clock_snapshot()},
            {"black_form", rate(form.black)},
            {"white_form", rate(form.white)}};
}

// A request without a usable game number is answered with -1 here.
Json spectate_refusal(int no, const std::string& reason) {
    return {{"type", "spectate_state"}, {"ok", false}, {"no", no}, {"message", reason}};
}

Json form_message(const FormRates& form) {
    return {{"type", "form"}, {"b", rate(form.black)}, {"w", rate(form.white)}};
}

}  // namespace jorvo::server::realtime
