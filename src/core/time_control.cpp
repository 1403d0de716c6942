/*
 * Runs one player's countdown, either main time followed by byoyomi periods or main time with an
 * increment, and turns it into a label. The free functions take a GameClock and pass the call to
 * whichever timer it holds, so callers need not know the kind. tick() takes the time off and sets
 * expired when it runs out. clock_state() and apply_clock_state() carry the running counters out
 * and in, but neither the settings nor the expired flag.
 */
#include "core/time_control.h"

#include <algorithm>
#include <limits>

namespace jorvo {
namespace {

constexpr std::string_view kExpiredText = "時間切れ";

std::string minutes_seconds(int seconds) {
    // A snapshot may carry a negative value; the label never shows one.
    const int shown = std::max(seconds, 0);
    // Minutes are not split into hours: 65 gives "1:05" and 3600 gives "60:00".
    const int secs = shown % 60;
    return std::to_string(shown / 60) + (secs < 10 ? ":0" : ":") + std::to_string(secs);
}

}  // namespace

std::string_view TimeControl::value() const {
    return value_ == FISCHER ? "fischer" : "byoyomi";
}

// The match is exact, so the lower-case "fischer" of value() selects byoyomi here.
TimeControl TimeControl::from_display(std::string_view text) {
    return text == "Fischer" ? FISCHER : BYOYOMI;
}

std::optional<TimeControl> TimeControl::from_value(std::string_view text) {
    if (text == "byoyomi") return TimeControl(BYOYOMI);
    if (text == "fischer") return TimeControl(FISCHER);
    return std::nullopt;
}

// Starts in main time even when that is 0; the first tick then enters byoyomi with a full period.
ByoyomiTimer::ByoyomiTimer(int main_seconds, int byo_seconds, int periods)
    : main_time(main_seconds),
      byo_time(byo_seconds),
      byo_periods(periods),
      remaining(main_seconds),
      byo_remaining(byo_seconds),
      byo_periods_left(periods) {}

// The counters are compared before they are decremented ("x - 1 <= 0" as "x <= 1") so that
// values set from a peer's snapshot can never overflow.
bool ByoyomiTimer::tick() {
    if (expired) return false;
    if (!in_byoyomi) {
        if (remaining <= 1) {
            // The second that empties the main time is not also taken from the first period.
            remaining = 0;
            in_byoyomi = true;
            // Refilled from the settings, since a snapshot may have changed these counters during
            // main time.
            byo_remaining = byo_time;
            byo_periods_left = byo_periods;
        } else {
            --remaining;
        }
        return true;
    }
    // A period of 30 lasts thirty ticks: twenty-nine bring it down to 1, and the thirtieth uses it
    // up below.
    if (byo_remaining > 1) {
        --byo_remaining;
        return true;
    }
    if (byo_periods == 0) {
        byo_remaining = byo_time;
        return true;
    }
    // With 5 periods, the first four to run out leave 4, 3, 2 and 1; the fifth ends the game for
    // this player.
    if (byo_periods_left <= 1) {
        byo_periods_left = 0;
        byo_remaining = 0;
        expired = true;
        return false;
    }
    --byo_periods_left;
    byo_remaining = byo_time;
    return true;
}

// The number of periods left is untouched, and in main time a move changes nothing.
void ByoyomiTimer::on_move() {
    if (in_byoyomi) byo_remaining = byo_time;
}

std::string ByoyomiTimer::display_text() const {
    if (expired) return std::string(kExpiredText);
    if (!in_byoyomi) return minutes_seconds(remaining);
    std::string text = "秒読み " + std::to_string(byo_remaining) + "秒";
    // Tests the setting and not the periods left, because 0 in the setting means unlimited periods
    // and there is no count to show.
    if (byo_periods != 0) text += " (残" + std::to_string(byo_periods_left) + "回)";
    return text;
}

FischerTimer::FischerTimer(int main_seconds, int increment_seconds)
    : main_time(main_seconds), increment(increment_seconds), remaining(main_seconds) {}

bool FischerTimer::tick() {
    if (expired) return false;
    if (remaining <= 1) {
        remaining = 0;
        expired = true;
        return false;
    }
    --remaining;
    return true;
}

void FischerTimer::on_move() {
    // A move that arrives after the time ran out must not put time back on the clock.
    if (expired) return;
    // No upper bound, but an increment received from a peer must not overflow the counter.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The sum is tested by subtracting from the limit, so the test itself cannot overflow. With an
    // increment of 10, anything above the maximum less 10 is held at the maximum.
    if (increment > 0 && remaining > kMax - increment) {
        remaining = kMax;
    } else if (increment < 0 && remaining < kMin - increment) {
        remaining = kMin;
    } else {
        remaining += increment;
    }
}

std::string FischerTimer::display_text() const {
    if (expired) return std::string(kExpiredText);
    return minutes_seconds(remaining);
}

bool tick(GameClock& clock) {
    // The lambda takes the timer by reference, so the one inside the variant is changed and not a
    // copy.
    return std::visit([](auto& c) { return c.tick(); }, clock);
}

void on_move(GameClock& clock) {
    std::visit([](auto& c) { c.on_move(); }, clock);
}

std::string display_text(const GameClock& clock) {
    return std::visit([](const auto& c) { return c.display_text(); }, clock);
}

bool is_expired(const GameClock& clock) {
    return std::visit([](const auto& c) { return c.expired; }, clock);
}

ClockState clock_state(const GameClock& clock) {
    if (const auto* byo = std::get_if<ByoyomiTimer>(&clock)) {
        return {byo->remaining, byo->byo_remaining, byo->byo_periods_left, byo->in_byoyomi};
    }
    return {std::get<FischerTimer>(clock).remaining, 0, 0, false};
}

// A field that is absent keeps its current value. As expired is not carried, a received remaining
// of 0 does not end a Fischer clock until its next tick.
void apply_clock_state(GameClock& clock, const ClockStateUpdate& update) {
    if (auto* byo = std::get_if<ByoyomiTimer>(&clock)) {
        if (update.remaining) byo->remaining = *update.remaining;
        if (update.byo_remaining) byo->byo_remaining = *update.byo_remaining;
        if (update.byo_periods_left) byo->byo_periods_left = *update.byo_periods_left;
        if (update.in_byoyomi) byo->in_byoyomi = *update.in_byoyomi;
        return;
    }
    if (update.remaining) std::get<FischerTimer>(clock).remaining = *update.remaining;
}

}  // namespace jorvo
