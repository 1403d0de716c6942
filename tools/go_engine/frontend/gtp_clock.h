#pragma once
// The GTP time commands (time_settings, kgs-time_settings, time_left) read into each player's
// clock, and how long a move may take under it (search/time_controls.h plans that). Without
// any settings a move has no time limit of its own (maxTime still holds).

#include <optional>
#include <string>
#include <vector>

#include "gtp_protocol.h"
#include "search/search_params.h"
#include "search/time_controls.h"

namespace jorvo::go_engine {

class GtpClock {
  public:
    // time_settings MAIN BYO STONES
    GtpAnswer time_settings(const std::vector<std::string>& args);
    // kgs-time_settings none | absolute MAIN | byoyomi MAIN BYO PERIODS | canadian MAIN BYO STONES
    GtpAnswer kgs_time_settings(const std::vector<std::string>& args);
    // time_left COLOR SECONDS STONES
    GtpAnswer time_left(const std::vector<std::string>& args);

    // Seconds the move of `color` may take; nothing without a limited clock.
    std::optional<double> move_budget(char color, const SearchParams& params, int stones_on_board,
                                      int turn) const;

  private:
    void set_both(const TimeControls& clock);
    TimeControls clocks_[2];
};

}  // namespace jorvo::go_engine
