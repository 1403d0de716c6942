/*
 * Keeps one player's time as arithmetic on durations handed in; nothing here reads a real clock.
 * The constructor turns the settings into fixed rules and a full starting state. charge takes used
 * time off that state and moved then adds the increment or refills the period, so a move needs
 * charge first and moved after it. Questions about a turn still running go through reading, which
 * charges a copy, while adopt and restore overwrite the state from outside. The functions at the
 * end write times to the tenth of a second.
 */
#include "realtime/measured_clock.h"

#include <algorithm>
#include <cmath>

namespace jorvo::server::realtime {

namespace {

using Duration = MeasuredClock::Duration;
using std::chrono::seconds;

// Far beyond any real game; keeps a long run of increments from overflowing.
constexpr Duration kLongest = std::chrono::hours(24 * 365 * 100);

Duration of_seconds(int value) {
    return std::clamp<Duration>(seconds(std::max(value, 0)), Duration::zero(), kLongest);
}

}  // namespace

// fischer_ comes first because the other initialisers read it.
MeasuredClock::MeasuredClock(const MatchSettings& settings)
    : fischer_(settings.time_control == TimeControl(TimeControl::FISCHER).value()),
      period_(fischer_ ? Duration::zero() : of_seconds(settings.byo_time)),
      periods_(fischer_ ? 0 : std::max(settings.byo_periods, 0)),
      increment_(fischer_ ? of_seconds(settings.fischer_increment) : Duration::zero()) {
    state_.remaining = of_seconds(settings.main_time);
    if (!fischer_) {
        state_.byo_remaining = period_;
        state_.byo_periods_left = periods_;
    }
}

// With 10 s of main time and 3 periods of 30 s, a charge of 50 s leaves 40 after the main time;
// the first period takes 30 and the last 10 come out of the second, so 2 periods remain with 20 s
// on the current one.
bool MeasuredClock::charge(Duration used) {
    if (state_.expired) return false;
    used = std::max(used, Duration::zero());
    if (fischer_) {
        if (used >= state_.remaining) {
            state_.remaining = Duration::zero();
            state_.expired = true;
            return false;
        }
        state_.remaining -= used;
        return true;
    }
    if (!state_.in_byoyomi) {
        if (used < state_.remaining) {
            state_.remaining -= used;
            return true;
        }
        // Whatever the main time leaves over runs in the first period, which starts full.
        used -= state_.remaining;
        state_.remaining = Duration::zero();
        state_.in_byoyomi = true;
        state_.byo_remaining = period_;
        state_.byo_periods_left = periods_;
    }
    if (used < state_.byo_remaining) {
        state_.byo_remaining -= used;
        return true;
    }
    // The current period has run out completely.
    used -= state_.byo_remaining;
    if (periods_ == 0) {
        // With unlimited periods just the place within the current one matters: 70 s beyond a 30 s
        // period gives 70 % 30 = 10, so 20 s show. A zero period skips the remainder, which would
        // divide by zero.
        state_.byo_remaining = period_ > Duration::zero() ? period_ - used % period_ : period_;
        return true;
    }
    // The period that just ended is left out. An overrun of 60 s with 2 periods of 30 s left uses
    // up both (60 / 30 >= 2) and ends the clock; 59 s would leave 1 period with 1 s. The length is
    // tested before the division for the sake of zero periods.
    const int left = state_.byo_periods_left - 1;
    // Periods of no length run out as soon as they begin.
    if (left <= 0 || period_ <= Duration::zero() || used / period_ >= left) {
        state_.byo_periods_left = 0;
        state_.byo_remaining = Duration::zero();
        state_.expired = true;
        return false;
    }
    state_.byo_periods_left = left - static_cast<int>(used / period_);
    state_.byo_remaining = period_ - used % period_;
    return true;
}

void MeasuredClock::moved() {
    if (state_.expired) return;
    if (fischer_) {
        state_.remaining = std::min(state_.remaining + increment_, kLongest);
    } else if (state_.in_byoyomi) {
        state_.byo_remaining = period_;
    }
}

std::optional<Duration> MeasuredClock::time_left() const {
    if (state_.expired) return Duration::zero();
    if (fischer_) return state_.remaining;
    if (periods_ == 0) return std::nullopt;
    if (!state_.in_byoyomi) return state_.remaining + period_ * periods_;
    // byo_periods_left counts the current period: 20 s on it with 3 left gives 20 + 2 * 30 = 80 s.
    return state_.byo_remaining + period_ * std::max(state_.byo_periods_left - 1, 0);
}

MeasuredClock::Reading MeasuredClock::reading(Duration running) const {
    MeasuredClock copy = *this;
    copy.charge(running);
    return copy.state_;
}

Duration MeasuredClock::until_next_second(Duration running) const {
    const Reading now = reading(running);
    const Duration shown = now.in_byoyomi ? now.byo_remaining : now.remaining;
    // 59.6 s gives 0.6 s; exactly 59 s gives a full second rather than 0, so a timer set from this
    // does not fire at once.
    const Duration part = shown % seconds(1);
    return part > Duration::zero() ? part : Duration(seconds(1));
}

void MeasuredClock::adopt(const ClockStateUpdate& update) {
    if (update.remaining) state_.remaining = of_seconds(*update.remaining);
    if (fischer_) return;
    if (update.byo_remaining) state_.byo_remaining = of_seconds(*update.byo_remaining);
    if (update.byo_periods_left) state_.byo_periods_left = std::max(*update.byo_periods_left, 0);
    if (update.in_byoyomi) state_.in_byoyomi = *update.in_byoyomi;
}

void MeasuredClock::restore(const Reading& reading) {
    const auto bounded = [](Duration value) {
        return std::clamp(value, Duration::zero(), kLongest);
    };
    state_.remaining = bounded(reading.remaining);
    state_.expired = reading.expired;
    if (fischer_) return;
    // Kept values are cut to this game's rules: at most a full period and the agreed number of
    // periods.
    state_.byo_remaining = std::min(bounded(reading.byo_remaining), period_);
    state_.byo_periods_left = std::clamp(reading.byo_periods_left, 0, periods_);
    state_.in_byoyomi = reading.in_byoyomi;
}

namespace {

long long tenths_of(Duration duration) {
    using Tenths = std::chrono::duration<long long, std::deci>;
    // Ties round to the even tenth (0.25 s gives 2), and 59.96 s gives 600, later written as the
    // whole number 60.
    return std::chrono::round<Tenths>(std::max(duration, Duration::zero())).count();
}

void append_tenths(std::string& out, Duration duration) {
    const auto tenths = tenths_of(duration);
    out += std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        out += '.';
        out += static_cast<char>('0' + tenths % 10);
    }
}

}  // namespace

nlohmann::json tenths_of_seconds(Duration duration) {
    const auto tenths = tenths_of(duration);
    if (tenths % 10 == 0) return tenths / 10;
    return static_cast<double>(tenths) / 10.0;
}

nlohmann::json snapshot_member(const MeasuredClock::Reading& reading) {
    return {{"remaining", tenths_of_seconds(reading.remaining)},
            {"byo_remaining", tenths_of_seconds(reading.byo_remaining)},
            {"byo_periods_left", reading.byo_periods_left},
            {"in_byoyomi", reading.in_byoyomi}};
}

void append_snapshot_member(std::string& out, const MeasuredClock::Reading& reading) {
    // The keys in the order a JSON object writes them.
    out += R"({"byo_periods_left":)";
    out += std::to_string(reading.byo_periods_left);
    out += R"(,"byo_remaining":)";
    append_tenths(out, reading.byo_remaining);
    out += R"(,"in_byoyomi":)";
    out += reading.in_byoyomi ? "true" : "false";
    out += R"(,"remaining":)";
    append_tenths(out, reading.remaining);
    out += '}';
}

}  // namespace jorvo::server::realtime
