/*
 * Turns the board's requests into plain data: those with a payload are appended to a vector in
 * call order, the others raise a counter or set a flag. Nothing is sent, saved or stopped. The
 * settings are public fields read anew on each question, so a test can change an answer midway.
 */
#pragma once
// A controller double that records what the board asks of it and answers the few settings the
// board reads; the board's real behaviour is what the tests look at.

#include <optional>
#include <string>
#include <vector>

#include "ui/board/board_host.h"

namespace jorvo::test {

class RecordingHost : public BoardHost {
  public:
    void send_net_message(const nlohmann::json& msg) override { sent.push_back(msg); }
    void _save_game_record(const std::string& result_text) override {
        saved_results.push_back(result_text);
    }
    void _update_elo_after_game(std::optional<int> winner) override {
        // An empty winner is stored as an entry as well, so the size of the list is the number of
        // calls.
        rating_updates.push_back(winner);
    }
    void _send_status(const std::string& status) override { statuses.push_back(status); }
    void _stop_lan_game() override { ++lan_stops; }
    void _stop_match_listener() override { ++listener_stops; }
    void _finish_spectate_passive() override { ++spectate_finished; }
    // Only notes the request; a repeated one leaves no further trace, unlike with the counters.
    void _destroy_main_window() override { main_window_destroyed = true; }
    bool _show_winrate() const override { return show_winrate; }
    bool _clock_viewer() const override { return clock_viewer; }
    bool _byoyomi_voice_enabled() const override { return voice; }
    bool _is_local_sim() const override { return local_sim; }
    std::string auto_speed() const override { return speed; }
    bool has_dialog(BoardDialog) const override { return dialogs; }

    std::vector<nlohmann::json> sent;
    std::vector<std::string> saved_results;
    std::vector<std::optional<int>> rating_updates;
    std::vector<std::string> statuses;
    int lan_stops = 0;
    int listener_stops = 0;
    int spectate_finished = 0;
    bool main_window_destroyed = false;

    // The answers a board gets unless the test sets others, which it must do before the board
    // asks.
    bool show_winrate = true;
    bool clock_viewer = false;
    bool voice = true;
    bool local_sim = false;
    bool dialogs = false;
    std::string speed = "2";
};

}  // namespace jorvo::test
