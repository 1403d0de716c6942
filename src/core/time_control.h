#pragma once
// Time-control names and the two kinds of game clock. A clock counts nothing by itself: its
// owner calls tick() once a second for the side to move and on_move() after that side moves.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace jorvo {

// The two time-control kinds; value() is the lower-case text every record and message carries.
class TimeControl {
  public:
    enum Value { BYOYOMI, FISCHER };

    constexpr TimeControl(Value v = BYOYOMI) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "byoyomi" or "fischer".
    std::string_view value() const;

    // The match dialog's main-time choice: "Fischer" selects Fischer, every other text byoyomi.
    static TimeControl from_display(std::string_view text);
    // The inverse of value(); nullopt for any other text.
    static std::optional<TimeControl> from_value(std::string_view text);

  private:
    Value value_;
};

// Japanese byoyomi: main time, then periods of fixed length; a period is used up only when it
// runs out completely. With byo_periods 0 the periods never run out.
struct ByoyomiTimer {
    int main_time;
    int byo_time;
    int byo_periods;
    int remaining;
    int byo_remaining;
    int byo_periods_left;
    bool in_byoyomi = false;
    bool expired = false;
    bool _byoyomi_start_announced = false;

    explicit ByoyomiTimer(int main_seconds = 600, int byo_seconds = 30, int periods = 5);

    // One second has passed for this player; false once the player has run out of time.
    bool tick();
    // This player has just moved or passed: in byoyomi the current period starts over.
    void on_move();
    // The clock label: "m:ss", "秒読み 30秒 (残3回)", "秒読み 30秒" or "時間切れ".
    std::string display_text() const;
};

// Fischer: main time plus a fixed increment after each of the player's moves.
struct FischerTimer {
    int main_time;
    int increment;
    int remaining;
    bool in_byoyomi = false;  // never set; lets both kinds be read alike
    bool expired = false;

    explicit FischerTimer(int main_seconds = 300, int increment_seconds = 10);

    bool tick();
    // Adds the increment (no upper bound) unless the clock has expired.
    void on_move();
    // "m:ss" or "時間切れ".
    std::string display_text() const;
};

// One player's clock of either kind.
using GameClock = std::variant<ByoyomiTimer, FischerTimer>;

bool tick(GameClock& clock);
void on_move(GameClock& clock);
std::string display_text(const GameClock& clock);
bool is_expired(const GameClock& clock);

// The transferable state of a clock, as carried by clock snapshots. A Fischer clock has no
// periods: it reports 0 for both period fields.
struct ClockState {
    int remaining = 0;
    int byo_remaining = 0;
    int byo_periods_left = 0;
    bool in_byoyomi = false;
};

// A received snapshot: each field is optional for the receiver.
struct ClockStateUpdate {
    std::optional<int> remaining = std::nullopt;
    std::optional<int> byo_remaining = std::nullopt;
    std::optional<int> byo_periods_left = std::nullopt;
    std::optional<bool> in_byoyomi = std::nullopt;
};

ClockState clock_state(const GameClock& clock);
// Copies the fields the snapshot has; a Fischer clock takes only `remaining`.
void apply_clock_state(GameClock& clock, const ClockStateUpdate& update);

}  // namespace jorvo
