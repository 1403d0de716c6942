// GoBoard: the navigation bar, stepping through a record by full replays, the automatic
// replay, loading a record and the win-rate display.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/background_work.h"
#include "base/log.h"
#include "base/theme.h"
#include "core/replay.h"
#include "core/sgf_game_info.h"
#include "ui/accessibility/board_narration.h"
#include "ui/board/go_board.h"
#include "ui/resource_paths.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The key picks the icon in _nav_images; the fallback is the button's text when that icon could
// not be loaded.
struct NavSpec {
    const char* key;
    const char* fallback;
};

// The order is a contract: build_nav_bar pairs entry i with actions[i], and the keyboard's
// press_nav uses the same positions, 0 for first, 3 for auto and 6 for last.
constexpr NavSpec NAV_SPECS[] = {
    {"first", "⏮"}, {"prevX", "⏪"}, {"prev", "◀"}, {"auto", "Auto"},
    {"next", "▶"},  {"nextX", "⏩"}, {"last", "⏭"},
};

// Accepts a number only if it fills the whole text apart from spaces at the ends: " 2 " gives 2,
// while "2s" and an empty text give nullopt.
std::optional<double> parse_number(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The ptr test rejects trailing characters; the isfinite test is needed because from_chars
    // also accepts "inf" and "nan".
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes of
// non-ASCII text can be where char is signed.
std::string to_lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Has to run before the other navigation methods, several of which use nav_frame and _auto_btn
// without a null check. The bar starts hidden.
void GoBoard::build_nav_bar() {
    nav_frame = new QFrame(this);
    nav_frame->setObjectName("navFrame");
    nav_frame->setStyleSheet(
        QString("QFrame#navFrame { background: %1; border: none; }").arg(css_color(T("root_bg"))));
    auto* outer = new QHBoxLayout(nav_frame);
    outer->setContentsMargins(0, 0, 0, 0);
    _nav_inner = new QWidget(nav_frame);
    auto* row = new QHBoxLayout(_nav_inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    outer->addWidget(_nav_inner, 0, Qt::AlignHCenter);

    // "stop" has no button of its own: its icon replaces the auto button's during automatic
    // replay. A file that cannot be loaded leaves a null pixmap, which refresh_nav_button answers
    // with text.
    for (const char* key : {"first", "prevX", "prev", "auto", "next", "nextX", "last", "stop"}) {
        const auto path = ui_resource_dir() / (std::string("nav_") + key + ".png");
        QPixmap icon(qs(path.string()));
        _nav_images[key] = icon;
    }
    // The focus rule gives up 1 px of padding on each side for its 1 px border, so a button keeps
    // its size when focus arrives.
    const QString style = QString(
                              "QPushButton { background: %1; color: %2; border: none;"
                              " padding: 2px 4px; }"
                              "QPushButton:pressed { background: %3; }"
                              "QPushButton:disabled { color: %4; }"
                              "QPushButton:focus { border: 1px solid #0b57d0; padding: 1px 3px; }")
                              .arg(css_color(T("root_bg")), css_color(T("text_primary")),
                                   css_color(T("hover_bg")), css_color(T("text_disabled")));
    std::vector<std::function<void()>> actions = {
        [this] { _nav_first(); },   [this] { _nav_prev20(); }, [this] { _nav_prev(); },
        [this] { _auto_toggle(); }, [this] { _nav_next(); },   [this] { _nav_next20(); },
        [this] { _nav_last(); },
    };
    for (std::size_t i = 0; i < std::size(NAV_SPECS); ++i) {
        auto* b = new QPushButton(_nav_inner);
        b->setFlat(true);
        b->setStyleSheet(style);
        b->setCursor(Qt::PointingHandCursor);
        // Reachable by Tab, but a mouse click does not take the keyboard focus away from the
        // board.
        b->setFocusPolicy(Qt::TabFocus);
        b->setFont(ui_font("Yu Gothic UI", 12));
        refresh_nav_button(b, NAV_SPECS[i].key, NAV_SPECS[i].fallback);
        connect(b, &QPushButton::clicked, this, actions[i]);
        row->addWidget(b);
        _nav_buttons.push_back(b);
    }
    _auto_btn = _nav_buttons[static_cast<std::size_t>(_auto_btn_index)];
    nav_frame->adjustSize();
    nav_frame->hide();
}

// Shows either the icon or the text and clears the other, so the auto button can switch between
// its two looks. An unknown key inserts a null pixmap into the map and so falls back to the text.
void GoBoard::refresh_nav_button(QPushButton* button, const std::string& key, const QString& text) {
    const QPixmap& icon = _nav_images[key];
    if (!icon.isNull()) {
        button->setIcon(QIcon(icon));
        button->setIconSize(icon.size());
        button->setText(QString());
    } else {
        button->setIcon(QIcon());
        button->setText(text);
    }
}

// Starts a review of the game on the board, positioned after its last move. The history is copied
// because _replay_to replaces game with one holding only the moves up to the chosen step.
void GoBoard::show_nav_bar() {
    _reviewing = true;
    _replay_history = game.move_history;
    _replay_index = static_cast<int>(_replay_history.size());
    nav_frame->show();
    // Returns at once unless _reviewing is set, so the flag has to be set first.
    _position_nav_bar();
    if (btn_review && app && app->has_dialog(BoardDialog::Review)) btn_review->setEnabled(true);
    nav_reposition_hooked_ = true;
    if (app) {
        app->_send_status("検討中");
        app->_sync_game_menu_state();
    }
}

void GoBoard::hide_nav_bar() {
    // Stopped while the bar's state is still intact; this also cancels the pending step and gives
    // the auto button its normal look back.
    if (_auto_playing) _auto_stop();
    _reviewing = false;
    _replay_index = 0;
    _replay_history.clear();
    nav_frame->hide();
    if (btn_review) btn_review->setEnabled(false);
    if (app) app->_send_status("ログイン");
}

// Uses 30 px while the frame does not exist or has no useful size hint, so the height can be asked
// for during early layout.
int GoBoard::nav_bar_height() const {
    const int hint = nav_frame ? nav_frame->sizeHint().height() : 0;
    return hint > 0 ? hint : 30;
}

int GoBoard::canvas_height_for_width(int width) const {
    return canvas_height_for_board(width, NAV_BAR_GAP + nav_bar_height() + 2);
}

void GoBoard::_position_nav_bar() {
    if (!_reviewing || !nav_frame) return;
    nav_frame->adjustSize();
    const int bar_h = nav_bar_height();
    int top = canvas->y() + board_bottom(geometry) + NAV_BAR_GAP;
    // On a short window the bar moves up over the board rather than off the bottom: with a height
    // of 700 and a 30 px bar, top is at most 668.
    top = std::min(top, height() - bar_h - 2);
    const int w = nav_frame->sizeHint().width();
    nav_frame->setGeometry(width() / 2 - w / 2, top, w, bar_h);
    nav_frame->raise();
}

// Rebuilds the position from the setup stones and the first index moves, so stepping back needs no
// undo of captures. Any index is accepted and clamped, which the navigation methods rely on: going
// back 20 from move 12 asks for -8 and lands on 0.
void GoBoard::_replay_to(int index) {
    const int length = static_cast<int>(_replay_history.size());
    const int previous = _replay_index;
    index = std::clamp(index, 0, length);
    _replay_index = index;
    // The setup comes from the game being replaced, so each rebuilt game must still carry it for
    // the next step.
    game = replay_moves(SetupStones(game.setup), _replay_history, static_cast<std::size_t>(index));
    _last_move_pos.reset();
    // Searches back past passes for the latest stone played: if moves 8 and 9 are passes, move 7
    // is considered. The search ends there even if that stone has been captured, leaving no
    // marker.
    for (int i = index - 1; i >= 0; --i) {
        const MoveRecord& r = _replay_history[static_cast<std::size_t>(i)];
        if (r.action == MoveAction::Move) {
            // Only a move that is really on the board carries the marker.
            if (game.at(r.x, r.y) != EMPTY) _last_move_pos = Point{r.x, r.y};
            break;
        }
    }
    _full_redraw();
    refresh_capture_labels();
    // One sound per forward jump, however long, and none when the step reached is not a stone.
    // Since index exceeds previous, it is at least 1 and index - 1 is valid.
    if (index > previous &&
        _replay_history[static_cast<std::size_t>(index - 1)].action == MoveAction::Move) {
        // A sound failure is only logged, so the narration and win rate below still follow.
        try {
            _play_stone_sound();
        } catch (const std::exception& e) {
            logging::channel("board")->debug("replay sound failed: {}", e.what());
        }
    }
    narrate_record_step(*this, index);
    _update_winrate(MoveHistory(_replay_history.begin(), _replay_history.begin() + index));
}

void GoBoard::_nav_first() {
    _replay_to(0);
}
void GoBoard::_nav_prev20() {
    _replay_to(_replay_index - 20);
}
void GoBoard::_nav_prev() {
    _replay_to(_replay_index - 1);
}
void GoBoard::_nav_next() {
    _replay_to(_replay_index + 1);
}
void GoBoard::_nav_next20() {
    _replay_to(_replay_index + 20);
}
void GoBoard::_nav_last() {
    _replay_to(static_cast<int>(_replay_history.size()));
}

void GoBoard::_auto_toggle() {
    if (_auto_playing) {
        _auto_stop();
    } else {
        _auto_play_start();
    }
}

void GoBoard::_auto_play_start() {
    if (_auto_playing) return;
    // Set before the first step, because _auto_play_step returns without it and _update_winrate
    // uses it to skip calculations during the replay.
    _auto_playing = true;
    refresh_nav_button(_auto_btn, "stop", "Stop");
    // Only the auto button, now showing stop, stays usable. The shortcuts obey this too, since
    // they press only enabled buttons.
    for (QPushButton* b : _nav_buttons) {
        if (b != _auto_btn) b->setEnabled(false);
    }
    _auto_play_step();
}

// Limits the wait to between half a second and one hour: "0.1" gives 500 ms, "3" gives 3000, and
// unreadable text gives 2000. Limiting before the cast keeps huge values within int.
int GoBoard::auto_play_interval_ms() const {
    const std::string speed = app ? app->auto_speed() : _auto_speed_var;
    const std::optional<double> seconds = parse_number(speed);
    const double ms = seconds ? *seconds * 1000.0 : 2000.0;
    return static_cast<int>(std::max(500.0, std::min(ms, 3600.0 * 1000.0)));
}

// Each step schedules the next and reads the interval afresh, so a changed setting applies from
// the following wait. After the last move one more call comes, finds nothing left and stops the
// replay.
void GoBoard::_auto_play_step() {
    if (!_auto_playing) return;
    if (_replay_index >= static_cast<int>(_replay_history.size())) {
        _auto_stop();
        return;
    }
    _replay_to(_replay_index + 1);
    _auto_play_after_id = after(auto_play_interval_ms(), [this] { _auto_play_step(); });
}

void GoBoard::_auto_stop() {
    _auto_playing = false;
    _auto_play_after_id.cancel();
    refresh_nav_button(_auto_btn, "auto", "Auto");
    for (QPushButton* b : _nav_buttons) b->setEnabled(true);
}

// Uses the given moves, or the current game's when there are none. One calculation runs at a time,
// and a request made meanwhile is dropped, not queued.
void GoBoard::_update_winrate(std::optional<MoveHistory> moves) {
    if (app && !app->_show_winrate()) {
        black_winrate_label->clear();
        white_winrate_label->clear();
        return;
    }
    if (_auto_playing || _winrate_running) return;
    MoveHistory list = moves ? std::move(*moves) : game.move_history;
    if (list.empty()) {
        black_winrate_label->clear();
        white_winrate_label->clear();
        return;
    }
    if (!services_.winrate) return;
    _winrate_running = true;
    // Counted before the list is moved into the task; it is stored with the best move to tell
    // which length of game that move belongs to.
    const std::size_t moves_seen = list.size();
    // The task holds its own copies and a QPointer, as the board may be destroyed while it runs.
    // The pointer is tested only back on the UI thread.
    const bool started =
        run_in_background([guard = QPointer<GoBoard>(this), fn = services_.winrate,
                           list = std::move(list), komi = _komi, rules = _rules, moves_seen] {
            WinrateOutcome result;
            bool failed = false;
            // Any exception becomes a flag, so the UI callback is still posted and can clear
            // _winrate_running.
            try {
                result = fn(list, komi, rules);
            } catch (...) {
                failed = true;
            }
            post_to_ui([guard, result, failed, moves_seen] {
                if (!guard) return;
                guard->_winrate_running = false;
                if (failed) {
                    logging::channel("board")->debug("KataGo winrate calculation failed");
                    return;
                }
                guard->_katago_best_move = result.best_move;
                guard->_katago_best_move_moves = moves_seen;
                // Needs both rates; with either missing the labels keep their text, though the
                // best move above is still stored.
                if (result.black && result.white)
                    guard->_display_winrate(*result.black, *result.white);
            });
        });
    // No callback will come to clear the flag in this case, and leaving it set would block every
    // later calculation.
    if (!started) _winrate_running = false;
}

// Takes percentages, not fractions: 55.32 shows as "55.3%". The higher side is orange-red and the
// other green; an exact tie counts as Black's.
void GoBoard::_display_winrate(double black_wr, double white_wr) {
    black_winrate_label->setText(QString::number(black_wr, 'f', 1) + "%");
    white_winrate_label->setText(QString::number(white_wr, 'f', 1) + "%");
    const bool black_higher = black_wr >= white_wr;
    auto style = [](const char* colour) {
        return QString("color: %1; background: transparent; border: none;").arg(colour);
    };
    black_winrate_label->setStyleSheet(style(black_higher ? "#ff4500" : "#008000"));
    white_winrate_label->setStyleSheet(style(black_higher ? "#008000" : "#ff4500"));
    // The clock beside each rate gets what room the rate leaves.
    _update_time_display();
}

// Replaces whatever is on the board with a record and opens it for review at its last move.
// Network play and the timer are switched off before the record's details and position are filled
// in.
void GoBoard::load_sgf_to_board(const MoveHistory& moves,
                                const std::map<std::string, std::string>& metadata,
                                const SetupStones& setup) {
    // A missing property reads as an empty string, so absent and empty entries get the same
    // defaults below.
    auto meta = [&metadata](const char* key) {
        auto it = metadata.find(key);
        return it == metadata.end() ? std::string() : it->second;
    };
    // Comes first so that no step scheduled for the previous record can run on the new one.
    if (_auto_playing) _auto_stop();
    clear_game_screen();
    game = GoGame();
    net_mode = false;
    my_color.reset();
    _stop_timer();
    _own_result_pending = false;
    if (btn_pass) btn_pass->setEnabled(false);
    if (btn_resign) btn_resign->setEnabled(false);

    const std::string pb = meta("PB");
    const std::string pw = meta("PW");
    set_players(pb.empty() ? "黒" : pb, {}, pw.empty() ? "白" : pw, {});
    // The record's own ranks, or none: never those of the game shown before it.
    show_ranks(meta("BR"), meta("WR"));
    black_winrate_label->clear();
    white_winrate_label->clear();
    const QString name_style = QString("color: %1; background: transparent; border: none;")
                                   .arg(css_color(T("text_primary")));
    const QString rank_style =
        QString("color: %1; background: transparent; border: none;").arg(css_color(T("rank_fg")));
    black_name_label->setStyleSheet(name_style);
    white_name_label->setStyleSheet(name_style);
    black_rank_label->setStyleSheet(rank_style);
    white_rank_label->setStyleSheet(rank_style);

    // A missing or unreadable komi becomes 6.5. Komi and rules are what _update_winrate later
    // hands to the calculation.
    _komi = sgf_komi_value(meta("KM")).value_or(6.5);
    // Matching ignores case and looks for a part of the text, so "Chinese" selects chinese;
    // anything else, including no entry, means japanese.
    const std::string ru = to_lower(meta("RU"));
    _rules = ru.find("chinese") != std::string::npos || ru.find("china") != std::string::npos
                 ? "chinese"
                 : "japanese";

    game = replay_moves(setup, moves);
    _last_move_pos.reset();
    for (auto it = game.move_history.rbegin(); it != game.move_history.rend(); ++it) {
        if (it->action == MoveAction::Move) {
            _last_move_pos = Point{it->x, it->y};
            break;
        }
    }
    _full_redraw();
    refresh_capture_labels();
    // A record has no running clocks: the panels show none rather than the last game's.
    timer_black.reset();
    timer_white.reset();
    _update_time_display();

    // Taken from the rebuilt game rather than from the moves argument, so the replay index counts
    // the moves that game recorded.
    _replay_history = game.move_history;
    _replay_index = static_cast<int>(_replay_history.size());
    _reviewing = true;
    nav_frame->show();
    _position_nav_bar();
    nav_reposition_hooked_ = true;
    if (btn_review && can_open(BoardDialog::Review)) btn_review->setEnabled(true);
    set_score_enabled(true);
}

}  // namespace jorvo
