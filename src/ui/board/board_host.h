#pragma once
// What the game screen asks of the application controller. The controller implements it; the
// board works without one (no toolbar, no network, no dialogs). Every operation has a harmless
// default so that a host overrides only what it takes part in. Called on the UI thread only.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace jorvo {

// The dialogs and windows the board's buttons open through the controller.
enum class BoardDialog { Match, Records, Spectator, Review };

class BoardHost {
  public:
    virtual ~BoardHost();

    // A game message for the opponent ({"type": "move", "x", "y"}, {"type": "pass"}, ...).
    virtual void send_net_message(const nlohmann::json& msg);
    virtual void _save_game_record(const std::string& result_text);
    // The winner's colour, or nullopt for a draw.
    virtual void _update_elo_after_game(std::optional<int> winner);
    virtual void _sync_game_menu_state();
    virtual void _reset_to_initial();
    virtual void _cancel_hosting_if_active();
    virtual void _save_geometry();
    virtual void _update_online_status(bool online);
    virtual void _disconnect_cloud();
    virtual void _stop_match_listener();
    virtual void _ai_cleanup();
    // The board's game has ended, whatever ended it.
    virtual void _network_game_ended();
    virtual void _stop_spectating();
    virtual void _finish_spectate_passive();
    // Stops and forgets the LAN game connection, if there is one.
    virtual void _stop_lan_game();
    virtual void _send_status(const std::string& status);
    // Ends the program (the last step of logging out).
    virtual void _destroy_main_window();

    // Settings and state the board reads.
    virtual bool _show_winrate() const;
    virtual bool _clock_viewer() const;
    virtual bool _byoyomi_voice_enabled() const;
    virtual bool _is_local_sim() const;
    // Whether the user may resign while it is the opponent's turn.
    virtual bool resign_on_any_turn() const;
    // The driver of a bot game pushes its clock to a watching peer every second.
    virtual void _broadcast_clock_tick();
    // Seconds between automatic replay steps, as the per-user setting holds it ("1" … "10").
    virtual std::string auto_speed() const;
    virtual bool tournament_mode() const;

    // Dialogs. `has_dialog` says whether the controller can open it at all (the board disables
    // the buttons of those it cannot); `raise_dialog` brings an open one forward and tells
    // whether there was one.
    virtual bool has_dialog(BoardDialog kind) const;
    virtual bool raise_dialog(BoardDialog kind);
    // The pending offers of an open incoming-offers dialog, which is closed.
    virtual std::vector<nlohmann::json> take_pending_offers();
    virtual void open_match_dialog(const std::vector<nlohmann::json>& offers);
    virtual void open_tournament_request_dialog();
    virtual void open_records_dialog();
    virtual void close_records_dialog();
    virtual void open_spectator_dialog();
    // False when the review window could not be opened.
    virtual bool open_review_screen();
};

}  // namespace jorvo
