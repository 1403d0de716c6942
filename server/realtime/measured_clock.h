#pragma once
// One player's clock on the server, charged with the time measured on the monotonic clock from
// the moment the turn began to the moment the move arrived: a move made 0.4 s into a turn costs
// 0.4 s, whatever the timers and the load did meanwhile. The rules are those of the players'
// own clocks: main time, then byoyomi periods that are used up only when they run out
// completely (0 periods: they never run out); or Fischer main time with an increment after
// every move.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/match_settings.h"
#include "core/time_control.h"

namespace jorvo::server::realtime {

class MeasuredClock {
  public:
    using Duration = std::chrono::steady_clock::duration;

    // What the clock shows; the fields of a clock snapshot.
    struct Reading {
        Duration remaining{};      // main time (for Fischer, all the time) left
        Duration byo_remaining{};  // of the current period; 0 for Fischer
        int byo_periods_left = 0;  // 0 for Fischer
        bool in_byoyomi = false;
        bool expired = false;
    };

    explicit MeasuredClock(const MatchSettings& settings);

    // Takes `used` from the clock; false once it has run out (it stays run out).
    bool charge(Duration used);
    // The player has just moved: the byoyomi period starts over, or the increment is added.
    void moved();
    // How long the clock may still run before it runs out; nullopt when it never does.
    std::optional<Duration> time_left() const;
    // What the clock would show after running `running` more, without charging it.
    Reading reading(Duration running = Duration::zero()) const;
    // How long until what the clock shows for the running period (main time or byoyomi) next
    // reaches a whole second, after running `running`: the moment a snapshot is worth sending.
    Duration until_next_second(Duration running) const;
    // The state as a client reported it (games whose client keeps the clocks).
    void adopt(const ClockStateUpdate& update);
    // The state a reading showed, as a game kept in the storage carries it on.
    void restore(const Reading& reading);

  private:
    bool fischer_;
    Duration period_;     // byoyomi period
    int periods_;         // byoyomi periods; 0: they never run out
    Duration increment_;  // Fischer
    Reading state_;
};

// One member of a `clk` object, times to the tenth of a second (whole seconds as integers).
nlohmann::json snapshot_member(const MeasuredClock::Reading& reading);
// The same member written as JSON text at the end of `out`.
void append_snapshot_member(std::string& out, const MeasuredClock::Reading& reading);
// Seconds to the nearest tenth: an integer when whole, else a number such as 59.6.
nlohmann::json tenths_of_seconds(MeasuredClock::Duration duration);

}  // namespace jorvo::server::realtime
