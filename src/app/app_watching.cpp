// App: watching a game that runs on the server — the list window, the game's state when the
// server lets the user in, the win rates that follow it, and the two ways watching ends (the
// game ended, or the user stopped).

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <memory>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "core/ratings.h"
#include "net/cloud_messages.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.spectate");
}

// A string that is not valid UTF-8 still converts; QString puts replacement characters in its
// place.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A missing rate gives an empty text while a real zero gives "0.0%", so the two stay apart on
// screen. For example 52.34 becomes "52.3%".
QString rate_text(const std::optional<double>& rate) {
    return rate ? QString::number(*rate, 'f', 1) + "%" : QString();
}

}  // namespace

void App::open_spectator_dialog() {
    // A dialog that exists and is not closed is brought to the front, so there is one open list at
    // a time. A closed one still waiting for deletion falls through and is replaced.
    if (_spectator_dialog && !_spectator_dialog->closed()) {
        _spectator_dialog->show();
        _spectator_dialog->raise();
        _spectator_dialog->activateWindow();
        return;
    }
    try {
        // A closed dialog counts as gone at once; the pointer clears itself when it is deleted.
        auto opened = std::make_shared<QWidget*>(nullptr);
        _spectator_dialog = new SpectatorDialog(
            root, this,
            [this, opened] {
                // `opened` is filled in only after the constructor returns, because the callback
                // is made before the dialog has an address. The comparison keeps the callback from
                // forgetting a different dialog that took the focus later.
                if (_last_focused_dialog == *opened) _last_focused_dialog = nullptr;
            },
            scheduler_);
        *opened = _spectator_dialog;
    } catch (const std::exception& e) {
        log()->error("Watching window failed: {}", e.what());
        _spectator_dialog = nullptr;
    }
}

// An empty handle gives white even when the black player's name is empty too, and so does any
// handle that is not exactly black's.
std::string App::_spec_color_word(const std::string& handle) const {
    return !handle.empty() && handle == _spec_black ? "黒" : "白";
}

// The kanji from _spec_color_word serves as an internal token here: it picks a language key, and
// the translated colour is put into the text for `key`.
std::string App::_spec_result_text(std::string_view key, const std::string& colour_word) const {
    return L(key, L(colour_word == "黒" ? "color_black" : "color_white"));
}

// Takes over the board in a fixed order: refuse, close the matchmaking windows, clear and set up
// the board, set the flags, replay the moves, then set clocks, rates and buttons. A message that
// cannot be read, or a missing board, changes nothing.
void App::_start_spectating(const nlohmann::json& message) {
    const std::optional<cloud::SpectateState> state = cloud::read_spectate_state(message);
    if (!state || !go_board) return;
    GoBoard& board = *go_board;
    // net_mode alone does not tell playing from watching. A start that arrives while another game
    // is being watched passes this test and replaces that game.
    if (board.net_mode && !board._spectating) {
        log()->info("Watching refused while the user plays a game");
        return;
    }

    // Whatever was about matchmaking goes: the user is busy from now on.
    if (_current_offer_dialog) {
        try {
            _current_offer_dialog->_cleanup();
            delete _current_offer_dialog.data();
        } catch (const std::exception& e) {
            log()->warn("Offers window not removed cleanly: {}", e.what());
        }
    }
    _offer_dialog_open = false;
    _current_offer_dialog = nullptr;
    if (_current_match_dialog) {
        _cancel_hosting_if_active();
        delete _current_match_dialog.data();
        _current_match_dialog = nullptr;
    }
    _drop_tournament_windows();
    // Covers hosting that goes on without a match dialog, or that is still active after the
    // dialog's own cancel above.
    if (_is_hosting) stop_hosting("user");

    if (board._auto_playing) board._auto_stop();
    board.clear_game_screen();
    board.hide_nav_bar();
    board._reviewing = false;
    const MatchSettings& tc = state->tc;
    board.setup_network_game(std::nullopt, tc.main_time, tc.byo_time, tc.byo_periods, tc.komi,
                             tc.time_control, tc.fischer_increment, true);

    board._spectating = true;
    _spectating = true;
    _refresh_judge_note();
    _refresh_availability();
    _spectate_no = state->no;
    _clock_viewer_on = true;

    _spec_black = state->black;
    _spec_white = state->white;
    const std::string lang = get_language();
    auto rank_of = [&lang](double elo) {
        // A rating of 0 counts as no rating and gives an empty rank. The fraction is cut off, not
        // rounded: 1834.7 is looked up as 1834.
        return elo != 0 ? elo_to_display_rank(static_cast<int>(elo), lang) : std::string();
    };
    board.set_players(state->black, rank_of(state->black_elo), state->white,
                      rank_of(state->white_elo));
    // A language change writes the ranks again in the new language.
    _rank_maker = [this, black_elo = state->black_elo, white_elo = state->white_elo] {
        // This function outlives the call, so it holds the two ratings by value and checks the
        // board again each time it runs.
        if (!go_board) return;
        // Unlike rank_of above, which keeps the language of this moment, this asks for the current
        // language on each run.
        auto rank_in = [](double elo) {
            return elo != 0 ? elo_to_display_rank(static_cast<int>(elo), get_language())
                            : std::string();
        };
        go_board->show_ranks(rank_in(black_elo), rank_in(white_elo));
    };
    // An empty text leaves a label as it was: a rank of an earlier game must not stay.
    board.black_name = state->black;
    board.white_name = state->white;
    board.black_rank = rank_of(state->black_elo);
    board.white_rank = rank_of(state->white_elo);
    // The labels are written directly, so an empty name or rank really empties its label. A label
    // the board does not have is skipped.
    const std::pair<QLabel*, const std::string*> labels[] = {
        {board.black_name_label, &board.black_name},
        {board.white_name_label, &board.white_name},
        {board.black_rank_label, &board.black_rank},
        {board.white_rank_label, &board.white_rank}};
    for (const auto& [label, value] : labels) {
        if (!label) continue;
        const bool rank = label == board.black_rank_label || label == board.white_rank_label;
        label->setText(qs(*value));
        label->setStyleSheet(QString("color: %1; background: transparent; border: none;")
                                 .arg(css_color(T(rank ? "rank_fg" : "text_primary"))));
    }

    // The colour is set from each move instead of relying on turns alternating, so two black moves
    // in a row are replayed as sent. A move of unknown type or one the rules reject is logged and
    // left out, and the replay goes on; the board's history can then be shorter than the server's
    // list.
    for (const cloud::SpectateMove& move : state->moves) {
        board.game.current_player = move.black ? BLACK : WHITE;
        if (move.type == "pass") {
            board.game.pass_turn();
        } else if (move.type != "move" || !board.game.place_stone(move.x, move.y).ok) {
            log()->warn("Watched game's move {} ({}, {}) skipped", move.type, move.x, move.y);
        }
    }
    // Nothing more to play: this draws the position and the captures and shows the clocks.
    board.replay_network_moves({});
    // A side's clock is set only when the board has a timer for it and the message carries its
    // state. This comes after the replay has drawn the clocks, so the display has to be updated
    // once more.
    if (board.timer_black && state->clk.b) apply_clock_state(*board.timer_black, *state->clk.b);
    if (board.timer_white && state->clk.w) apply_clock_state(*board.timer_white, *state->clk.w);
    board._update_time_display();

    _spec_form_black = state->black_form;
    _spec_form_white = state->white_form;
    _show_spectate_form();

    if (board.btn_spectate) {
        board.set_toolbar_text(board.btn_spectate, qs(L("btn_spectate_stop")));
        board.btn_spectate->setEnabled(true);
    }
    if (board.btn_kifu) board.btn_kifu->setEnabled(false);
    _show_title([this] { return user_title_text(); });
    _sync_game_menu_state();
    log()->info("Watching game {} ({} against {}) from move {}", state->no, state->black,
                state->white, board.game.move_history.size());
}

// Replaces both rates at once: a side missing from the message loses its earlier rate. A message
// that arrives after watching has ended is dropped, so it cannot write on a later board.
void App::_apply_spectate_form(const nlohmann::json& message) {
    if (!_spectating) return;
    const cloud::FormRates form = cloud::read_form(message);
    _spec_form_black = form.b;
    _spec_form_white = form.w;
    _show_spectate_form();
}

void App::_show_spectate_form() {
    if (!go_board || !go_board->black_winrate_label || !go_board->white_winrate_label) return;
    // The joint display needs both rates. With only one, each label is written separately: black
    // 55.0 and no white rate give "55.0%" and an empty label.
    if (_spec_form_black && _spec_form_white) {
        go_board->_display_winrate(*_spec_form_black, *_spec_form_white);
        return;
    }
    go_board->black_winrate_label->setText(rate_text(_spec_form_black));
    go_board->white_winrate_label->setText(rate_text(_spec_form_white));
}

// Ends watching but leaves the final position, names and rates on the board. _stop_spectating
// builds on this and then empties the board as well.
void App::_finish_spectate_passive() {
    // Read before the flags are cleared, since it decides whether the server is told. A second
    // call finds both flags false and sends nothing.
    const bool was_watching = _spectating || (go_board && go_board->_spectating);
    _spectating = false;
    _spectate_no.reset();
    if (go_board) go_board->_spectating = false;
    _refresh_judge_note();
    // An exception here must not keep the leave message from being sent or the buttons from being
    // restored.
    try {
        _refresh_availability();
    } catch (const std::exception& e) {
        log()->debug("Availability not told: {}", e.what());
    }
    _clock_viewer_on = false;
    if (was_watching) send_cloud_message(cloud::spectate_leave());

    // Everything above also applies without a board; only the board's own state is left to
    // restore.
    if (!go_board) return;
    GoBoard& board = *go_board;
    board.net_mode = false;
    board._stop_timer();
    if (board.btn_spectate) {
        board.set_toolbar_text(board.btn_spectate, qs(L("btn_spectate")));
        board.btn_spectate->setEnabled(true);
    }
    if (board.btn_pass) board.btn_pass->setEnabled(false);
    if (board.btn_resign) board.btn_resign->setEnabled(false);
    if (board.btn_kifu) board.btn_kifu->setEnabled(board.can_open(BoardDialog::Records));
    if (board.btn_review) {
        // Review also needs at least one move on the board.
        board.btn_review->setEnabled(board.can_open(BoardDialog::Review) &&
                                     !board.game.move_history.empty());
    }
    _sync_game_menu_state();
}

void App::_stop_spectating() {
    // Must come first: it tells the server and stops the board's timer before the two player
    // clocks are destroyed below.
    _finish_spectate_passive();
    if (!go_board) return;
    GoBoard& board = *go_board;
    board.my_color.reset();
    board.timer_black.reset();
    board.timer_white.reset();
    // The count of a game that ended a moment ago is not wanted any more either.
    board.clear_game_screen();
    board._full_redraw();
    for (QLabel* label : {board.black_time_label, board.white_time_label}) {
        if (!label) continue;
        // The player clocks are gone by now, so the text is reset by hand.
        label->setText("00:00");
        label->setFont(ui_font("Consolas", 18, true));
    }
    // Dropped along with the label texts, otherwise the next _show_spectate_form would bring the
    // old rates back.
    _spec_form_black.reset();
    _spec_form_white.reset();
    for (QLabel* label : {board.black_winrate_label, board.white_winrate_label}) {
        if (label) label->clear();
    }
    board._hide_overlay();
}

}  // namespace jorvo
