// GoBoard: the one-second tick chain, the clock labels and the spoken countdown.
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

#include "base/log.h"
#include "base/shown_values.h"
#include "base/theme.h"
#include "ui/accessibility/board_narration.h"
#include "ui/board/go_board.h"
#include "ui/sound/sound.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

constexpr int kSmallestClockSize = 8;
constexpr int kClockRowMargins = 16;  // the row's left and right margins
constexpr int kClockGap = 12;         // between the win rate and the clock

// The largest size up to `wanted` at which `text` fits `available` pixels; the byoyomi text of
// a narrow panel would otherwise lose its end under the win rate.
int fitted_clock_size(const QString& text, int wanted, int available) {
    if (available <= 0) return wanted;  // not laid out yet
    int size = wanted;
    while (size > kSmallestClockSize &&
           QFontMetrics(ui_font("Yu Gothic UI", size, true)).horizontalAdvance(text) > available) {
        --size;
    }
    return size;
}

// The clock's label in its row, beside the win rate of the same side: the text gets the room
// the row leaves once the win rate and a gap are taken.
void style_clock(QLabel* label, const QLabel* winrate, const std::string& text, int point_size,
                 const std::string& colour) {
    const QString t = QString::fromStdString(text);
    if (label->text() != t) label->setText(t);
    int available = 0;
    if (const QWidget* row = label->parentWidget(); row && label->isVisible()) {
        available = row->width() - kClockRowMargins;
        if (winrate && !winrate->text().isEmpty()) {
            available -= winrate->sizeHint().width() + kClockGap;
        }
    }
    const QFont font = ui_font("Yu Gothic UI", fitted_clock_size(t, point_size, available), true);
    if (label->font() != font) label->setFont(font);
    const QString style =
        QString("color: %1; background: transparent; border: none;").arg(css_color(colour));
    if (label->styleSheet() != style) label->setStyleSheet(style);
}

bool in_byoyomi(const GameClock& clock) {
    return std::visit([](const auto& c) { return c.in_byoyomi; }, clock);
}

}  // namespace

GameClock* GoBoard::clock_of(int color) {
    std::optional<GameClock>& clock = color == BLACK ? timer_black : timer_white;
    return clock ? &*clock : nullptr;
}

// Each start opens a new generation, and a pending tick of an older one ends itself. If the timer
// stops and restarts within a second, a waiting tick of generation 3 finds generation 4 and
// returns, so two chains never count the same clock. The first tick runs at once, not a second
// later.
void GoBoard::_start_timer() {
    if (_timer_running) return;
    _timer_running = true;
    ++_timer_gen;
    _tick(_timer_gen);
}

void GoBoard::_stop_timer() {
    // The pending tick sees this and ends the chain.
    _timer_running = false;
}

void GoBoard::_tick(std::optional<int> gen) {
    if (gen && *gen != _timer_gen) return;
    if (game.game_over || !_timer_running) return;
    auto again = [this] {
        const int current = _timer_gen;
        after(1000, [this, current] { _tick(current); });
    };
    if (app && app->_clock_viewer()) {
        _update_time_display();
        again();
        return;
    }
    // During a hold the chain stays alive but takes no time, so the clock goes on from the same
    // value afterwards.
    if (_katago_tune_timer_hold || _robot_katago_init_block) {
        again();
        return;
    }
    if (net_mode && app && !app->_is_local_sim()) {
        // The server owns the time; its snapshots and the moves change the clocks.
        _update_time_display();
        again();
        return;
    }
    const int mover = game.current_player;
    GameClock* clock = clock_of(mover);
    if (clock) {
        // A false result means the time has run out. This path returns without calling again,
        // which ends the chain.
        if (!tick(*clock)) {
            // Only the side that counts the time can end the game on time: in a game against
            // the AI on this machine no one else will.
            game.time_out(mover);
            _update_time_display();
            _play_byoyomi_if_enabled(clock, true);
            _show_time_out(mover);
            return;
        }
        _play_byoyomi_if_enabled(clock);
    }
    _update_time_display();
    if (app) app->_broadcast_clock_tick();
    again();
}

void GoBoard::_update_time_display() {
    narrate_clocks(*this);
    const int to_move = game.current_player;
    // A finished game's clocks stand still: neither keeps the running colour or the frame.
    const bool live = !game.game_over && (net_mode || _timer_running);
    if (timer_black && timer_white) {
        const std::pair<QLabel*, const GameClock*> sides[] = {{black_time_label, &*timer_black},
                                                              {white_time_label, &*timer_white}};
        for (int i = 0; i < 2; ++i) {
            const int colour = i == 0 ? BLACK : WHITE;
            const GameClock& clock = *sides[i].second;
            const bool byo = in_byoyomi(clock);
            std::string colour_key = "timer_inactive";
            if (live && colour == to_move) colour_key = byo ? "timer_byoyomi" : "timer_active";
            style_clock(sides[i].first, i == 0 ? black_winrate_label : white_winrate_label,
                        shown_clock_text(clock), byo ? 12 : 22, T(colour_key));
        }
        set_panel_border(black_panel, live && to_move == BLACK);
        set_panel_border(white_panel, live && to_move == WHITE);
        return;
    } else {
        style_clock(black_time_label, black_winrate_label, "00:00", 18, T("timer_inactive"));
        style_clock(white_time_label, white_winrate_label, "00:00", 18, T("timer_inactive"));
    }
    set_panel_border(black_panel, to_move == BLACK);
    set_panel_border(white_panel, to_move == WHITE);
}

// A timeout comes before the other cases and needs no clock. Fischer clocks sound from 10 seconds
// down, so 11 is silent. A byoyomi clock is silent in main time, announces the period on the first
// call within it, and hands over its remaining seconds on later calls.
void GoBoard::_play_byoyomi_if_enabled(GameClock* timer, bool is_timeout) {
    if (app && !app->_byoyomi_voice_enabled()) return;
    if (is_timeout) {
        play_timeout_sound();
        return;
    }
    if (!timer) return;
    if (const auto* fischer = std::get_if<FischerTimer>(timer)) {
        if (fischer->remaining <= 10) play_byoyomi_sound(fischer->remaining);
        return;
    }
    auto* byo = std::get_if<ByoyomiTimer>(timer);
    if (!byo || !byo->in_byoyomi) return;
    if (!byo->_byoyomi_start_announced) {
        byo->_byoyomi_start_announced = true;
        play_byoyomi_start();
        return;
    }
    play_byoyomi_sound(byo->byo_remaining);
}

void GoBoard::_play_stone_sound() {
    play_stone_click();
}

}  // namespace jorvo
