// GoBoard: clicks, the opponent's actions, game set-up and end, turn buttons and the dialogs
// the toolbar opens through the controller.
#include <QPushButton>

#include "base/lang.h"
#include "base/log.h"
#include "base/shown_values.h"
#include "core/result_text.h"
#include "ui/accessibility/board_narration.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Accepts a null button, so callers need no check of their own.
void set_enabled(QPushButton* button, bool enabled) {
    if (button) button->setEnabled(enabled);
}

}  // namespace

void GoBoard::on_click(QPointF pos) {
    if (const std::optional<Point> p = geometry.point_at(pos.x(), pos.y())) play_point(p->x, p->y);
}

// Plays the local user's stone: checks the turn, lets the game judge the move, then updates clock,
// peer, narration and canvas. An empty my_color skips the turn check, so either side may then be
// played from here.
void GoBoard::play_point(int x, int y) {
    if (_spectating || _robot_katago_init_block) return;
    if (!net_mode || game.game_over) return;
    if (my_color && *my_color != game.current_player) return;
    // Read before place_stone so that the clock, the narration and the drawing below all use the
    // side that played, not the side to move next.
    const int mover = game.current_player;
    const GoGame::PlaceResult placed = game.place_stone(x, y);
    // A refused move leaves before the clock is credited or anything is sent, so the peer only
    // hears of moves this board accepted.
    if (!placed.ok) return;
    const std::vector<Point> captured(placed.captured.begin(), placed.captured.end());
    if (GameClock* clock = clock_of(mover)) on_move(*clock);
    // Needed when setup_network_game was told to delay the timer: the clocks then start with the
    // first move.
    if (!_timer_running) _start_timer();
    if (app) app->send_net_message({{"type", "move"}, {"x", x}, {"y", y}});
    narrate_move(*this, mover, {x, y}, static_cast<int>(captured.size()));
    for (const Point& c : captured) {
        // The stone's canvas item and its map entry go together; an entry left behind would point
        // at a removed item.
        if (auto it = _stone_ids.find({c.x, c.y}); it != _stone_ids.end()) {
            canvas->remove(it->second);
            _stone_ids.erase(it);
        }
    }
    _draw_stone(x, y, geometry.px(x), geometry.py(y), mover);
    _draw_last_move_marker(x, y, mover);
    // The new stone and marker were just drawn, so the overlays have to be brought back above
    // them.
    raise_overlays();
    _play_stone_sound();
    _update_time_display();
    refresh_capture_labels();
    _update_winrate();
    _sync_turn_buttons();
}

// The counterpart of play_point for a move that arrived from outside: the same clock, canvas and
// button updates, but no turn or mode checks and nothing sent back.
void GoBoard::handle_network_move(int x, int y) {
    const int mover = game.current_player;
    const GoGame::PlaceResult placed = game.place_stone(x, y);
    if (!placed.ok) return;
    const std::vector<Point> captured(placed.captured.begin(), placed.captured.end());
    narrate_move(*this, mover, {x, y}, static_cast<int>(captured.size()));
    if (GameClock* clock = clock_of(mover)) on_move(*clock);
    if (!_timer_running) _start_timer();
    for (const Point& c : captured) {
        if (auto it = _stone_ids.find({c.x, c.y}); it != _stone_ids.end()) {
            canvas->remove(it->second);
            _stone_ids.erase(it);
        }
    }
    _draw_stone(x, y, geometry.px(x), geometry.py(y), mover);
    _draw_last_move_marker(x, y, mover);
    raise_overlays();
    _play_stone_sound();
    _update_time_display();
    refresh_capture_labels();
    _update_winrate();
    _sync_turn_buttons();
}

// Applies a pass that came from outside. If it ends the game, the timer stops and the score is
// worked out 3 seconds later; a player's game is also closed through end_network_game, a spectated
// one is not.
void GoBoard::handle_network_pass() {
    const int passer = game.current_player;
    const std::string& name = passer == BLACK ? black_name : white_name;
    // The lambda holds its own copy of the name and looks the text up when called, so it does not
    // depend on black_name or white_name staying unchanged while the overlay is up.
    _show_temp_overlay(
        ShownText([name] {
            return qs(L("opponent_passed", name.empty() ? L("opponent_default") : name));
        }),
        5000);
    // The clock belongs to the passer, so it is handled before pass_turn changes the game state.
    if (GameClock* clock = clock_of(passer)) on_move(*clock);
    game.pass_turn();
    _update_time_display();
    _sync_turn_buttons();
    if (!game.game_over) return;
    _stop_timer();
    if (_spectating) {
        // Cancelling first leaves at most one scoring job waiting.
        _delayed_score_after_id.cancel();
        _delayed_score_after_id = after(3000, [this] { _calculate_score(); });
        return;
    }
    _pass_disconnect = true;
    end_network_game();
    _delayed_score_after_id.cancel();
    _delayed_score_after_id = after(3000, [this] { _calculate_score(); });
}

// The local user's pass, with the same guards as play_point. Narration and clock both read
// game.current_player, so they must come before pass_turn.
void GoBoard::_pass_turn() {
    if (_spectating || !net_mode || game.game_over || _robot_katago_init_block) return;
    if (my_color && *my_color != game.current_player) return;
    narrate_pass(*this, game.current_player);
    if (GameClock* clock = clock_of(game.current_player)) on_move(*clock);
    game.pass_turn();
    _update_time_display();
    if (app) app->send_net_message({{"type", "pass"}});
    _sync_turn_buttons();
    // Only a pass that finished the game goes on from here; after any other pass the game and its
    // timer continue.
    if (!game.game_over) return;
    _stop_timer();
    _pass_disconnect = true;
    end_network_game();
    _delayed_score_after_id.cancel();
    _delayed_score_after_id = after(3000, [this] { _calculate_score(); });
}

void GoBoard::handle_network_game_end() {
    // A game already over is left alone, so a repeated end notice cannot close it twice or restart
    // the scoring delay.
    if (game.game_over) return;
    game.game_over = true;
    _stop_timer();
    _pass_disconnect = true;
    end_network_game();
    _delayed_score_after_id.cancel();
    _delayed_score_after_id = after(3000, [this] { _calculate_score(); });
}

void GoBoard::_resign() {
    if (_spectating || !net_mode || game.game_over || _robot_katago_init_block) return;
    _show_resign_confirm();
}

// The "Yes" of the resignation question.
void GoBoard::_resign_confirmed() {
    _hide_resign_confirm();
    // Checked again because the game may have ended while the question was open.
    if (!net_mode || game.game_over) return;
    // Must be read before end_network_game, which clears my_color. Without an own colour, the side
    // to move is the one that resigns.
    const int loser = my_color.value_or(game.current_player);
    const int winner = other_color(loser);
    game.resign(loser);
    _stop_timer();
    // No message box tells the user of their own resignation; a screen reader still says it.
    narrate_shown_text(*this, qs(shown_result(resignation_result_text(winner))));
    if (app) app->send_net_message({{"type", "resign"}});
    if (app) app->_save_game_record(resignation_result_text(winner));
    end_network_game();
    // end_network_game sets this flag when there was an own colour. The result is already known
    // here and the rating is updated on the next line, so the flag is taken back.
    _own_result_pending = false;
    if (app) app->_update_elo_after_game(winner);
    show_nav_bar();
}

// Handles a resignation received for loser_color. The record is saved at once, while the rating
// update and the navigation bar wait in the message box's callback.
void GoBoard::handle_network_resign(int loser_color) {
    const int winner = other_color(loser_color);
    game.resign(loser_color);
    _stop_timer();
    // Fetched before the game is torn down and copied into the text lambda, which may run later.
    const std::string name = opponent_name();
    if (app) app->_save_game_record(resignation_result_text(winner));
    _resign_disconnect = true;
    if (app) app->_stop_lan_game();
    end_network_game();
    _own_result_pending = false;
    celebrate_win();
    _show_centered_msgbox([] { return qs(L("resign_title")); },
                          [name] { return qs(L("resign_opponent", name)); },
                          [this, winner] {
                              if (app) app->_update_elo_after_game(winner);
                              show_nav_bar();
                          });
}

void GoBoard::handle_network_timeout(int loser_color) {
    // A timeout that _tick has already settled here has set the game as over or cleared net_mode,
    // so a later notice for it does nothing.
    if (game.game_over || !net_mode) return;
    game.time_out(loser_color);
    _stop_timer();
    const int winner = other_color(loser_color);
    // The default wording is for the user's own loss; it is replaced only when the own colour is
    // the winner.
    ShownText text = [] { return qs(L("timeout_self")); };
    if (my_color && *my_color == winner) {
        text = [name = opponent_name()] { return qs(L("timeout_opponent", name)); };
        celebrate_win();
    }
    if (app) app->_save_game_record(timeout_result_text(winner));
    _timeout_disconnect = true;
    if (app) app->_stop_lan_game();
    end_network_game();
    _own_result_pending = false;
    _show_centered_msgbox([] { return qs(L("timeout_title")); }, text,
                          [this, winner] {
                              if (app) app->_update_elo_after_game(winner);
                              show_nav_bar();
                          });
}

// Finishes a game whose time ran out on this machine: _tick has called game.time_out before coming
// here, so only the record, the teardown and the message are left.
void GoBoard::_show_time_out(int loser) {
    _stop_timer();
    const int winner = other_color(loser);
    ShownText text = [winner] {
        return qs(L("timeout_winner", L(winner == WHITE ? "color_white" : "color_black")));
    };
    // The wording depends on net_mode and my_color, both of which end_network_game resets, so it
    // is chosen before that call. Without an own colour the neutral text naming the winning colour
    // stays.
    if (net_mode && my_color && *my_color == winner) {
        text = [name = opponent_name()] { return qs(L("timeout_opponent", name)); };
        celebrate_win();
    } else if (net_mode && my_color) {
        text = [] { return qs(L("timeout_self")); };
    }
    if (app) app->_save_game_record(timeout_result_text(winner));
    _timeout_disconnect = true;
    if (app) app->_stop_lan_game();
    end_network_game();
    _own_result_pending = false;
    _show_centered_msgbox([] { return qs(L("timeout_title")); }, text,
                          [this, winner] {
                              if (app) app->_update_elo_after_game(winner);
                              show_nav_bar();
                          });
}

// Starts a fresh game on this board. Leftovers of the last one, such as the engine notice, marker,
// win rates and waiting score job, are cleared so they cannot show up in the new game. An empty
// colour means no side is the user's own.
void GoBoard::setup_network_game(std::optional<int> colour, int main_time, int byo_time,
                                 int byo_periods, double komi, const std::string& time_control,
                                 int fischer_increment, bool delay_timer) {
    _katago_tune_timer_hold = false;
    _robot_katago_init_block = false;
    engine_notice_text_.reset();
    engine_notice_job_.cancel();
    canvas->remove_tag(ENGINE_INIT_OVERLAY_TAG);

    net_mode = true;
    set_enabled(btn_spectate, false);
    my_color = colour;
    _komi = komi;
    _rules = "chinese";
    _time_control = time_control;
    _own_result_pending = false;
    // Each side gets its own clock object. Any value other than "fischer" gives byoyomi clocks,
    // and fischer_increment is then unused.
    if (time_control == "fischer") {
        timer_black = GameClock(FischerTimer(main_time, fischer_increment));
        timer_white = GameClock(FischerTimer(main_time, fischer_increment));
    } else {
        timer_black = GameClock(ByoyomiTimer(main_time, byo_time, byo_periods));
        timer_white = GameClock(ByoyomiTimer(main_time, byo_time, byo_periods));
    }
    game = GoGame();
    _last_move_pos.reset();
    // The last game's win rates say nothing about this one.
    black_winrate_label->clear();
    white_winrate_label->clear();
    _full_redraw();
    refresh_capture_labels();
    _update_time_display();
    // With delay_timer the clocks show their starting values until the first move starts the tick
    // chain.
    if (!delay_timer) _start_timer();

    // An empty my_color compares unequal to BLACK, so the pass button is then off.
    const bool black_to_play = my_color == BLACK;
    set_enabled(btn_pass, black_to_play);
    set_enabled(btn_resign, black_to_play || (app && app->resign_on_any_turn()));
    set_enabled(btn_score, false);
    // A score job left from the previous game would otherwise run against the new position.
    _delayed_score_after_id.cancel();
    _hide_overlay();
    if (app) app->_sync_game_menu_state();
    // The keys go to the board when the game starts (the cursor shows at the first of them),
    // unless they are somewhere else on the main window than this board.
    const QWidget* last_focus = window()->focusWidget();
    if (!last_focus || last_focus == this || isAncestorOf(last_focus)) {
        canvas->setFocus(Qt::OtherFocusReason);
    }
}

// Brings pass and resign in line with the turn; called after each move or pass and when the engine
// block is lifted. It does nothing outside a running network game, where end_network_game has set
// the buttons.
void GoBoard::_sync_turn_buttons() {
    if (!net_mode || game.game_over) return;
    if (_robot_katago_init_block) {
        set_enabled(btn_pass, false);
        set_enabled(btn_resign, false);
    } else {
        const bool mine = my_color && *my_color == game.current_player;
        set_enabled(btn_pass, mine);
        set_enabled(btn_resign, mine || (app && app->resign_on_any_turn()));
    }
    if (app) app->_sync_game_menu_state();
}

// The common teardown for every way a game ends. It does not set game.game_over or save a record;
// callers do what they need of that themselves.
void GoBoard::end_network_game() {
    // The colour is kept for later use before it is reset below. A second call finds my_color
    // empty and so keeps the values of the first.
    if (my_color) {
        _last_my_color = my_color;
        _own_result_pending = true;
    }
    if (opponent_elo) _last_opponent_elo = opponent_elo;
    // Cleared, with the timer stopped, before _update_time_display, which would otherwise still
    // paint a side as running if the game is not marked over.
    net_mode = false;
    my_color.reset();
    _stop_timer();
    _update_time_display();
    // The persistent banner tells of the opponent of a running game.
    hide_persistent_overlay();
    _robot_katago_init_block = false;
    engine_notice_text_.reset();
    engine_notice_job_.cancel();
    canvas->remove_tag(ENGINE_INIT_OVERLAY_TAG);
    set_enabled(btn_spectate, true);
    set_enabled(btn_score, true);
    set_enabled(btn_kifu, true);
    set_enabled(btn_pass, false);
    set_enabled(btn_resign, false);
    update_dialog_buttons();
    if (app) {
        app->_ai_cleanup();
        app->_sync_game_menu_state();
        app->_network_game_ended();
    }
}

// Sets or lifts the block that stops local moves, passes and resignations and holds the tick
// chain. Any earlier notice is dropped first, whichever way the flag goes.
void GoBoard::set_robot_katago_init_blocking(bool block, std::optional<QString> message) {
    _robot_katago_init_block = block;
    engine_notice_job_.cancel();
    engine_notice_text_.reset();
    canvas->remove_tag(ENGINE_INIT_OVERLAY_TAG);
    if (!block) {
        _sync_turn_buttons();
        return;
    }
    set_enabled(btn_pass, false);
    set_enabled(btn_resign, false);
    if (!message) return;
    // A fixed string is wrapped as a ShownText and handed to the other overload, which calls back
    // here without a message; that call returns at the check above, so the recursion ends.
    set_robot_katago_init_blocking(true, ShownText([text = *message] { return text; }));
}

void GoBoard::set_robot_katago_init_blocking(bool block, ShownText message) {
    if (!block || !message) {
        set_robot_katago_init_blocking(block);
        return;
    }
    // Goes first because it clears the previous notice; the new text and paint job are stored
    // after it.
    set_robot_katago_init_blocking(true);
    narrate_shown_text(*this, message());
    engine_notice_text_ = std::move(message);
    // The job is kept so that lifting the block before it runs cancels the painting.
    engine_notice_job_ = after(0, [this] { paint_engine_notice(60); });
}

bool GoBoard::_robot_katago_init_blocked() const {
    return _robot_katago_init_block;
}

// While held, _tick keeps rescheduling itself without taking time off a clock, so the count
// resumes by itself once the hold is lifted.
void GoBoard::set_katago_tune_timer_hold(bool hold) {
    _katago_tune_timer_hold = hold;
}

void GoBoard::_after_game_end() {
    board_overlay_text_.reset();
    canvas->remove_tag(BOARD_OVERLAY_TAG);
    if (app) app->_stop_lan_game();
    end_network_game();
    show_nav_bar();
}

// Empties the board for a new game without touching net_mode or the clocks; setup_network_game
// does that when the game really starts.
void GoBoard::_prepare_for_new_game() {
    clear_game_screen();
    if (app) app->close_records_dialog();
    hide_nav_bar();
    _reviewing = false;
    game = GoGame();
    _last_move_pos.reset();
    _own_result_pending = false;
    _full_redraw();
    refresh_capture_labels();
    set_enabled(btn_kifu, false);
    set_score_enabled(false);
}

void GoBoard::_open_match_dialog() {
    // A running game stays on the board: preparing for a new one would wipe it here while the
    // server and the opponent play on.
    if (!app || net_mode) return;
    // Tried before anything is cleared: if the dialog is already open, raising it is enough and
    // the board stays as it is.
    if (app->raise_dialog(BoardDialog::Match)) return;
    if (!app->has_dialog(BoardDialog::Match)) return;
    // Taken before the screen is cleared and the listener stopped, then passed on to the match
    // dialog.
    const std::vector<nlohmann::json> offers = app->take_pending_offers();
    _prepare_for_new_game();
    app->_stop_match_listener();
    if (app->tournament_mode()) {
        app->open_tournament_request_dialog();
        return;
    }
    app->open_match_dialog(offers);
}

void GoBoard::_open_kifu_dialog() {
    if (!app) return;
    if (app->raise_dialog(BoardDialog::Records)) return;
    if (app->has_dialog(BoardDialog::Records)) app->open_records_dialog();
}

void GoBoard::_open_spectator_dialog() {
    if (!app) return;
    // While spectating, the same command leaves the spectated game instead of opening the dialog.
    if (_spectating) {
        app->_stop_spectating();
        return;
    }
    if (net_mode) return;
    if (app->raise_dialog(BoardDialog::Spectator)) return;
    if (app->has_dialog(BoardDialog::Spectator)) app->open_spectator_dialog();
}

void GoBoard::_open_review_screen() {
    if (!app || !app->has_dialog(BoardDialog::Review)) return;
    if (!app->open_review_screen()) {
        logging::channel("board")->warn("review screen failed to open");
    }
}

// Without a controller only the timer stops. Otherwise the window is destroyed last, since the
// geometry and the connections are dealt with while it still exists.
void GoBoard::_logout() {
    _stop_timer();
    if (!app) return;
    app->_cancel_hosting_if_active();
    app->_save_geometry();
    app->_stop_match_listener();
    app->_update_online_status(false);
    app->_disconnect_cloud();
    app->_destroy_main_window();
}

}  // namespace jorvo
