// App: games between two people — the user's own offer, starting a game on the board, where the
// board's moves go, what the opponent and the server send, the server's clocks, an opponent who
// went away, and the game given back after a lost connection.

#include <QLabel>
#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "core/ratings.h"
#include "net/cloud_messages.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.game");
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void copy_snapshot(std::optional<GameClock>& clock, const std::optional<ClockStateUpdate>& update) {
    if (clock && update) apply_clock_state(*clock, *update);
}

}  // namespace

bool App::_is_local_sim() const {
    return _ai_mode && !_persona_bot_mode;
}

// ---- The user's own offer ----------------------------------------------------------------------

void App::start_hosting(const MatchSettings& conditions, std::function<void()> on_opponent_found) {
    _stop_match_listener();
    _hosting_elo = own_elo();
    _hosting_cb = std::move(on_opponent_found);
    _match_settings = conditions;
    // Offered to the server while there is a session with it (during an outage it is sent
    // again once the connection is back), otherwise on the local network.
    if (_cloud_mode && _cloud_client) {
        _cloud_match_settings = conditions;
        _is_hosting = true;
        if (!cloud_connected()) {
            log()->info("Offer made while the connection is down; it goes out on reconnection");
            show_notice(L("msg_disconnect"), L("net_offer_waits"));
            return;
        }
        send_cloud_message(
            cloud::match_offer_broadcast(own_display_rank(), _hosting_elo, conditions));
        return;
    }
    _start_lan_hosting();
}

void App::stop_hosting(const std::string& reason) {
    _is_hosting = false;
    _hosting_cb = nullptr;
    if (_cloud_mode && _cloud_client) send_cloud_message(cloud::match_cancel(reason));
    _stop_lan_server(true);
}

void App::_cancel_hosting_if_active() {
    if (_current_match_dialog && _current_match_dialog->is_hosting()) {
        _current_match_dialog->clear_hosting();
        stop_hosting("user");
    } else if (_is_hosting || _server) {
        stop_hosting("user");
    }
}

// ---- Starting a game ---------------------------------------------------------------------------

void App::_start_network_game(int my_color, const std::string& opponent_name,
                              const std::string& opponent_rank, const MatchSettings& conditions,
                              double opponent_elo, bool delay_timer) {
    if (!go_board) return;
    // An offloaded robot of the last game has nothing more to play, and a robot game that
    // ended here is not the one the server may give back from now on.
    _offload_cleanup();
    _ai_opponent.clear();
    // A connection left from a LAN game ends; a LAN start sets up its own after this.
    _stop_lan_game();
    _lan_game = false;
    GoBoard& board = *go_board;
    // Ranks are written in the language of the moment: a language change writes them again.
    const auto opponent_shown_rank = [opponent_elo, opponent_rank] {
        return opponent_elo != 0
                   ? elo_to_display_rank(static_cast<int>(opponent_elo), get_language())
                   : opponent_rank;
    };
    const std::string my_name = current_user ? current_user->handle_name : "?";

    const QString name_style = QString("color: %1; background: transparent; border: none;")
                                   .arg(css_color(T("text_primary")));
    const QString rank_style =
        QString("color: %1; background: transparent; border: none;").arg(css_color(T("rank_fg")));
    for (QLabel* label : {board.black_name_label, board.white_name_label}) {
        if (label) label->setStyleSheet(name_style);
    }
    for (QLabel* label : {board.black_rank_label, board.white_rank_label}) {
        if (label) label->setStyleSheet(rank_style);
    }
    if (my_color == BLACK) {
        board.set_players(my_name, {}, opponent_name, {});
    } else {
        board.set_players(opponent_name, {}, my_name, {});
    }
    _rank_maker = [this, my_color, opponent_shown_rank] {
        if (!go_board) return;
        if (my_color == BLACK) {
            go_board->show_ranks(own_display_rank(), opponent_shown_rank());
        } else {
            go_board->show_ranks(opponent_shown_rank(), own_display_rank());
        }
    };
    _rank_maker();
    board.setup_network_game(my_color, conditions.main_time, conditions.byo_time,
                             conditions.byo_periods, conditions.komi, conditions.time_control,
                             conditions.fischer_increment, delay_timer);
    board.opponent_elo = opponent_elo;
    _show_title([this, my_name, opponent_name, opponent_shown_rank] {
        std::string title =
            L("title_playing", my_name, own_display_rank(), opponent_name, opponent_shown_rank());
        if (!_game_rated) title += "\u3000／\u3000" + L("title_unrated");
        return title;
    });
    _refresh_availability();
}

void App::_start_cloud_game(int my_color, const std::string& opponent_name,
                            const std::string& opponent_rank, double opponent_elo) {
    if (!go_board) return;
    _waiting_for_accept.clear();
    _is_hosting = false;
    _hosting_cb = nullptr;
    _close_windows_for_game();
    _stop_disconnect_countdown();
    go_board->hide_persistent_overlay();
    _start_network_game(my_color, opponent_name, opponent_rank, _cloud_match_settings,
                        opponent_elo);
}

void App::_close_windows_for_game() {
    _close_promotion_popup();
    if (_current_match_dialog) {
        _current_match_dialog->clear_hosting();
        _current_match_dialog->_on_close();
        _current_match_dialog = nullptr;
    }
    if (_current_offer_dialog) {
        _current_offer_dialog->_close();
        _current_offer_dialog = nullptr;
        _offer_dialog_open = false;
    }
    _close_tournament_windows();
    // A record list left open from before would offer to replace the game with a record.
    close_records_dialog();
}

void App::_resume_cloud_game(const nlohmann::json& message) {
    const std::optional<cloud::GameResume> resume = cloud::read_game_resume(message);
    if (!resume) {
        // Nothing to rebuild the game from: the board must not stay blocked waiting for it.
        _give_up_kept_game("The game given back could not be read; it is given up",
                           L("net_resume_unreadable"));
        return;
    }
    _awaiting_resume = false;
    _resume_give_up_job.cancel();
    if (!go_board) return;
    GoBoard& board = *go_board;
    const int my_color = resume->you_are_black ? BLACK : WHITE;
    log()->info("Game with {} given back after {} moves", resume->opponent, resume->moves.size());
    // A robot game this client computes and still holds goes on as it stands here.
    const bool robot = resume->is_bot && !resume->offloaded && !_persona_bot_mode;
    if (robot && _ai_take_back(*resume)) return;
    // Another robot game left on the board goes without a word: the server's is the one.
    _ai_forget_game();

    // The server's game is the truth: rebuild the board from it rather than from what this
    // client saw before the loss.
    _cloud_match_settings = resume->tc;
    _clock_viewer_on = false;
    _game_rated = resume->rated;
    _stop_disconnect_countdown();
    board.hide_persistent_overlay();
    _start_network_game(my_color, resume->opponent, resume->rank, resume->tc, resume->elo, true);
    if (!board.replay_network_moves(resume->moves)) {
        log()->warn("The game given back could not be rebuilt completely");
    }
    copy_snapshot(board.timer_black, resume->clk.b);
    copy_snapshot(board.timer_white, resume->clk.w);
    board._update_time_display();
    if (robot) {
        // Its clocks start once its engine is ready on the position.
        _ai_restart(*resume);
        return;
    }
    board._start_timer();
    board._show_temp_overlay(ShownText([] { return qs(L("net_resumed")); }), 3000);
    // A robot account whose turn it is plays on without waiting for the opponent.
    if (_persona_solo) _persona_solo_job = after(300, [this] { _persona_solo_play(); });
    if (resume->is_bot && resume->offloaded && !_persona_bot_mode) _offload_resume(*resume);
}

// ---- Messages of the game -----------------------------------------------------------------------

void App::send_net_message(const nlohmann::json& msg) {
    if (_is_local_sim()) {
        // Relayed first: a last pass or a resignation ends the robot game, and its "game_end"
        // must reach the server after the move that ended it.
        _ai_relay(msg);
        _ai_handle_user_move(msg);
        return;
    }
    // A LAN game's moves go to its peer, whether or not a server connection exists.
    if (_lan_game) {
        _lan_send(msg);
        return;
    }
    if (_cloud_mode && _cloud_client) {
        send_cloud_message(msg);
        const std::string type = cloud::message_type(msg);
        if (_offload && (type == "move" || type == "pass")) {
            // The robot's turn: its search starts once the move is on its way.
            _offload_drive_job = after(150, [this] { _offload_drive_bot(); });
        }
        return;
    }
    log()->debug("No opponent to send '{}' to", cloud::message_type(msg));
}

void App::_handle_net_message(const nlohmann::json& message) {
    if (!go_board) return;
    GoBoard& board = *go_board;
    const std::string type = cloud::message_type(message);
    // A game that left the board (a watched game that ended or was left, a finished game of the
    // user's) takes no more stones; its end was shown already.
    if (!board.net_mode && !_is_local_sim() &&
        (type == "move" || type == "pass" || type == "game_end")) {
        log()->debug("'{}' of a game no longer on the board ignored", type);
        return;
    }
    if (type == "move") {
        // A move without its point is refused rather than played at the corner.
        if (const std::optional<Point> p = cloud::read_board_point(message)) {
            board.handle_network_move(p->x, p->y);
        } else {
            log()->warn("Move without a board point ignored");
        }
    } else if (type == "pass") {
        board.handle_network_pass();
    } else if (type == "resign") {
        if (board._spectating) {
            end_watched_game([this, colour = _spec_color_word(cloud::read_resign_from(message))] {
                return _spec_result_text("spec_result_resign", colour);
            });
        } else if (board.net_mode && board.my_color) {
            board.handle_network_resign(other_color(*board.my_color));
        }
    } else if (type == "timeout") {
        if (_is_local_sim()) return;
        const std::string player = cloud::read_timeout_player(message);
        if (board._spectating) {
            end_watched_game([this, colour = std::string(player == "black" ? "黒" : "白")] {
                return _spec_result_text("spec_result_timeout", colour);
            });
        } else if (board.net_mode) {
            board.handle_network_timeout(player == "black" ? BLACK : WHITE);
        }
    } else if (type == "game_end") {
        if (board._spectating) {
            board._stop_timer();
            if (!board.game.game_over && !board._delayed_score_after_id.pending()) {
                board._delayed_score_after_id = after(3000, [this] {
                    if (go_board) go_board->_calculate_score();
                });
            }
        } else {
            board.handle_network_game_end();
        }
    }
    if (message.contains("clk")) _apply_peer_clock(message["clk"], type == "clock");
    // A stone clears the win rates on the board; a watcher's are the server's and stay.
    if (_spectating && (type == "move" || type == "pass")) _show_spectate_form();
}

void App::end_watched_game(std::function<std::string()> overlay_text) {
    if (!go_board) return;
    go_board->_stop_timer();
    go_board->_show_board_overlay(
        ShownText([make = std::move(overlay_text)] { return qs(make()); }));
    _finish_spectate_passive();
}

void App::_apply_peer_clock(const nlohmann::json& clk, bool voice) {
    if (!go_board || _is_local_sim() || go_board->_robot_katago_init_blocked()) return;
    GoBoard& board = *go_board;
    if (!board.timer_black || !board.timer_white) return;
    const cloud::ClockSnapshot snapshot = cloud::read_clock_snapshot({{"clk", clk}});
    copy_snapshot(board.timer_black, snapshot.b);
    copy_snapshot(board.timer_white, snapshot.w);
    board._update_time_display();
    if (voice && !_clock_viewer_on && board.net_mode && !board.game.game_over) {
        board._play_byoyomi_if_enabled(board.clock_of(board.game.current_player));
    }
}

// ---- The opponent went away --------------------------------------------------------------------

void App::_start_disconnect_countdown(int seconds) {
    _stop_disconnect_countdown();
    _disconnect_countdown_remaining = std::max(0, seconds);
    _disconnect_countdown_tick();
}

void App::_disconnect_countdown_tick() {
    if (!go_board || !go_board->net_mode) return;
    if (_disconnect_countdown_remaining <= 0) {
        go_board->show_persistent_overlay(qs(L("opp_away_countdown", 0)));
        return;
    }
    go_board->show_persistent_overlay(qs(L("opp_away_countdown", _disconnect_countdown_remaining)));
    --_disconnect_countdown_remaining;
    _disconnect_countdown_after = after(1000, [this] { _disconnect_countdown_tick(); });
}

void App::_stop_disconnect_countdown() {
    _disconnect_countdown_after.cancel();
    _disconnect_countdown_remaining = 0;
    if (go_board) go_board->hide_persistent_overlay();
}

}  // namespace jorvo
