#pragma once
// A player's clock as GTP describes it (time_settings, kgs-time_settings, time_left) and how
// long to think for a move under it, the way KataGo plans: absolute time spread over the moves
// a game is likely to have left, Fischer time with its increment, byo-yomi (Japanese periods of
// one stone, or Canadian periods of several) with main time spent before the periods and a few
// periods kept in reserve. lagBuffer is kept back for the wire.

#include <optional>
#include <string>

#include "search/search_params.h"

namespace jorvo::go_engine {

class Position;

struct TimeControls {
    // Anything at or above this many seconds is unlimited.
    static constexpr double kUnlimitedThreshold = 1e20;
    static constexpr double kUnlimited = 1e30;
    static constexpr double kUnlimitedLarge = 1e40;

    double original_main_time = kUnlimited;
    double increment = 0;  // Fischer
    double main_time_limit = kUnlimitedLarge;
    double max_time_per_move = kUnlimitedLarge;
    int original_num_periods = 0;
    int num_stones_per_period = 0;
    double per_period_time = 0;

    double main_time_left = kUnlimited;
    bool in_overtime = false;
    int num_periods_left_including_current = 0;
    int num_stones_left_in_period = 0;
    double time_left_in_period = 0;

    static TimeControls none() { return TimeControls{}; }
    static TimeControls absolute(double main_time);
    static TimeControls fischer(double main_time, double increment);
    // Byo-yomi: `periods` periods of `period_time` seconds for `stones` stones each (Japanese
    // byo-yomi has one stone a period, Canadian one period of several stones).
    static TimeControls byoyomi(double main_time, double period_time, int periods, int stones);

    // GTP `time_settings main byo stones`: no stones but overtime means no limit, no stones
    // and no overtime absolute time, else one Canadian period.
    static TimeControls from_time_settings(double main_time, double byo_time, int byo_stones);
    // `kgs-time_settings byoyomi main period periods` (no periods: absolute).
    static TimeControls from_kgs_byoyomi(double main_time, double period_time, int periods);
    // `kgs-time_settings canadian main period stones` (as time_settings).
    static TimeControls from_kgs_canadian(double main_time, double period_time, int stones);

    bool unlimited() const;
    bool has_overtime() const { return original_num_periods > 0; }

    // GTP `time_left`: seconds left and stones left in the period (0: still in main time).
    // KGS's byo-yomi counts periods left in `stones`. Returns KataGo's refusal text when stones
    // are given to a clock without periods.
    std::optional<std::string> apply_time_left(double seconds, int stones);
};

struct MoveTime {
    double min = 0;          // thinking less than this wastes time that does not come back
    double recommended = 0;  // what to aim for
    double max = 0;          // going over risks the clock
};

// How long to think for the next move with this many stones on the board. Nothing when the
// clock is inconsistent (e.g. periods left with a Fischer clock).
std::optional<MoveTime> plan_move_time(const TimeControls& clock, int stones_on_board,
                                       double lag_buffer);

// A planned limit raised where stopping at it would waste time the clock gives anyway (the
// rest of a byo-yomi period that is about to begin or that must be used up).
double round_up_time_limit(const TimeControls& clock, double lag_buffer, double time_used,
                           double time_limit);

// Seconds to search for this move (turn_number: moves played so far), with the search's
// overallocateTimeFactor and midgameTimeFactor; nothing for an unlimited or inconsistent clock.
std::optional<double> search_time_for_move(const TimeControls& clock, const SearchParams& params,
                                           int stones_on_board, int turn_number);
// The same for the move to play in `position`.
std::optional<double> search_time_for_move(const TimeControls& clock, const SearchParams& params,
                                           const Position& position);

}  // namespace jorvo::go_engine
