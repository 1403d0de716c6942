#pragma once
// The clocks GTP tells the engine about (time_settings, kgs-time_settings, time_left) and how
// long a move may take under them. Without any settings a move has no time limit of its own
// (maxTime still holds).
//
// The rule: keep `lag_buffer` seconds for the wire; in byoyomi spend most of one period (a
// period used up is a period lost); in main time spend a share of what is left that grows
// towards the middle game, and never more than the main time left plus one period.

#include <optional>
#include <string>
#include <vector>

#include "gtp_protocol.h"

namespace jorvo::go_engine {

struct GtpTimeControl {
    enum class Kind { None, Absolute, Byoyomi, Canadian } kind = Kind::None;
    double main_time = 0;
    double period_time = 0;
    int periods_or_stones = 0;
};

struct GtpTimeLeft {
    double seconds = 0;
    int stones = 0;  // > 0: in overtime, with this many stones (byoyomi: 1) left in the period
};

class GtpClock {
  public:
    // time_settings MAIN BYO STONES (Canadian when stones > 0 and byo > 0, absolute otherwise).
    GtpAnswer time_settings(const std::vector<std::string>& args);
    // kgs-time_settings none | absolute MAIN | byoyomi MAIN BYO PERIODS | canadian MAIN BYO STONES
    GtpAnswer kgs_time_settings(const std::vector<std::string>& args);
    // time_left COLOR SECONDS STONES
    GtpAnswer time_left(const std::vector<std::string>& args);

    // Seconds the move of `color` may take at move number `turn`; nothing without a clock.
    std::optional<double> move_budget(char color, int turn, double lag_buffer) const;

    const GtpTimeControl& control() const { return control_; }

  private:
    GtpTimeControl control_;
    std::optional<GtpTimeLeft> left_[2];
};

}  // namespace jorvo::go_engine
