/*
 * Supplies the behaviour a controller gets for whatever it does not override: actions do nothing,
 * and questions get a fixed answer. The dialog calls answer false or an empty list, so a caller
 * sees nothing to open, raise or collect. No state is kept, so calls may come in any order.
 */
#include "ui/board/board_host.h"

namespace jorvo {

BoardHost::~BoardHost() = default;

void BoardHost::send_net_message(const nlohmann::json&) {}
void BoardHost::_save_game_record(const std::string&) {}
void BoardHost::_update_elo_after_game(std::optional<int>) {}
void BoardHost::_sync_game_menu_state() {}
void BoardHost::_reset_to_initial() {}
void BoardHost::_cancel_hosting_if_active() {}
void BoardHost::_save_geometry() {}
void BoardHost::_update_online_status(bool) {}
void BoardHost::_disconnect_cloud() {}
void BoardHost::_stop_match_listener() {}
void BoardHost::_ai_cleanup() {}
void BoardHost::_network_game_ended() {}
void BoardHost::_stop_spectating() {}
void BoardHost::_finish_spectate_passive() {}
void BoardHost::_stop_lan_game() {}
void BoardHost::_send_status(const std::string&) {}
void BoardHost::_destroy_main_window() {}
// True matches a board without a host: GoBoard::_update_winrate blanks the rates only when a host
// answers false.
bool BoardHost::_show_winrate() const {
    return true;
}
bool BoardHost::_clock_viewer() const {
    return false;
}
bool BoardHost::_byoyomi_voice_enabled() const {
    return true;
}
bool BoardHost::resign_on_any_turn() const {
    return false;
}

bool BoardHost::_is_local_sim() const {
    return false;
}
void BoardHost::_broadcast_clock_tick() {}
// Text, because GoBoard::auto_play_interval_ms parses it: "2" becomes 2000 ms, the same as its
// fallback for unreadable text.
std::string BoardHost::auto_speed() const {
    return "2";
}
bool BoardHost::tournament_mode() const {
    return false;
}
bool BoardHost::has_dialog(BoardDialog) const {
    return false;
}
bool BoardHost::raise_dialog(BoardDialog) {
    return false;
}
std::vector<nlohmann::json> BoardHost::take_pending_offers() {
    return {};
}
void BoardHost::open_match_dialog(const std::vector<nlohmann::json>&) {}
void BoardHost::open_tournament_request_dialog() {}
void BoardHost::open_records_dialog() {}
void BoardHost::close_records_dialog() {}
void BoardHost::open_spectator_dialog() {}
bool BoardHost::open_review_screen() {
    return false;
}

}  // namespace jorvo
