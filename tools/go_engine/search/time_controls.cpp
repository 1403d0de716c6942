/*
 * Turns a game clock into a number of seconds to search for one move. The factory functions build
 * a clock from the common kinds of time settings, and apply_time_left brings it up to date with a
 * controller's report. search_time_for_move then asks plan_move_time for a minimum, a recommended
 * time and a maximum, scales the recommendation by the stage of the game, lets round_up_time_limit
 * stretch it over time that would be lost anyway, and clamps it to the planned range. An empty
 * optional means that no limit was computed, either because the clock is unlimited or because its
 * fields don't fit together.
 */
#include "search/time_controls.h"

#include <algorithm>
#include <cmath>

#include "board/position.h"

namespace jorvo::go_engine {

namespace {

// 19 by 19 points. plan_move_time is given a stone count but no board size, so its estimates of
// moves left rest on this area.
constexpr double kBoardArea = 361.0;
// Periods the planner keeps out of reach unless it must use them.
constexpr int kReservedPeriods = 5;

// Keeps a margin for delay without turning a small positive time into zero or less. With a buffer
// of 1, 10 becomes 9 but 1.5 becomes 0.75; both rules give 1 at time 2, so there is no jump.
// Negative times pass through, and callers clamp them where needed.
double apply_lag_buffer(double time, double lag_buffer) {
    if (time < 0) return time;
    if (time < 2.0 * lag_buffer) return time * 0.5;
    return time - lag_buffer;
}

}  // namespace

TimeControls TimeControls::absolute(double main_time) {
    TimeControls tc;
    tc.original_main_time = main_time;
    tc.main_time_left = main_time;
    return tc;
}

TimeControls TimeControls::fischer(double main_time, double increment_seconds) {
    TimeControls tc = absolute(main_time);
    tc.increment = increment_seconds;
    return tc;
}

// The original and the remaining period counts start equal; plan_move_time rejects a clock still
// in main time where they differ.
TimeControls TimeControls::byoyomi(double main_time, double period_time, int periods, int stones) {
    TimeControls tc = absolute(main_time);
    tc.original_num_periods = periods;
    tc.num_stones_per_period = stones;
    tc.per_period_time = period_time;
    tc.num_periods_left_including_current = periods;
    return tc;
}

TimeControls TimeControls::from_time_settings(double main_time, double byo_time, int byo_stones) {
    // Overtime with zero stones is the GTP way to say "no time limit". It must be tested before
    // the next line, which would otherwise read it as sudden death.
    if (byo_stones == 0 && byo_time > 0) return none();
    if (byo_stones == 0) return absolute(main_time);
    return byoyomi(main_time, byo_time, 1, byo_stones);
}

TimeControls TimeControls::from_kgs_byoyomi(double main_time, double period_time, int periods) {
    if (periods == 0) return absolute(main_time);
    return byoyomi(main_time, period_time, periods, 1);
}

TimeControls TimeControls::from_kgs_canadian(double main_time, double period_time, int stones) {
    return from_time_settings(main_time, period_time, stones);
}

// A finite max_time_per_move makes even a huge clock limited, so planning still runs and applies
// that cap.
bool TimeControls::unlimited() const {
    return (main_time_left > kUnlimitedThreshold ||
            (in_overtime && time_left_in_period > kUnlimitedThreshold)) &&
           max_time_per_move > kUnlimitedThreshold;
}

// Takes a time report in the GTP style, where zero stones means main time. Returns an error text,
// with the clock unchanged, if stones are reported for a clock without periods; otherwise returns
// empty.
std::optional<std::string> TimeControls::apply_time_left(double seconds, int stones) {
    if (stones > 0 && original_num_periods <= 0) {
        return "stones left in period is > 0 but the time control used does not have any "
               "overtime periods";
    }
    if (stones == 0) {
        main_time_left = seconds;
        in_overtime = false;
        num_periods_left_including_current = original_num_periods;
        num_stones_left_in_period = 0;
        time_left_in_period = 0;
    } else if (original_num_periods > 1 && num_stones_per_period == 1) {
        // KGS reports Japanese byo-yomi as periods left.
        main_time_left = 0;
        in_overtime = true;
        // With 5 periods of one stone, a report of 20 seconds and 3 "stones" means 3 periods left,
        // 20 seconds of the current one remaining. The count is capped at the periods the game
        // began with.
        num_periods_left_including_current = std::min(stones, original_num_periods);
        num_stones_left_in_period = 1;
        time_left_in_period = seconds;
    } else {
        main_time_left = 0;
        in_overtime = true;
        num_periods_left_including_current = 1;
        num_stones_left_in_period = std::min(stones, num_stones_per_period);
        time_left_in_period = seconds;
    }
    return std::nullopt;
}

// Returns min and recommended no greater than max, none of them negative, or nothing if the
// clock's fields contradict each other. The lower bounds in the turn estimates keep the divisors
// positive on a crowded board: turns_absolute falls from about 181 on an empty board to no less
// than about 42.
std::optional<MoveTime> plan_move_time(const TimeControls& tc, int stones_on_board,
                                       double lag_buffer) {
    const double stones = stones_on_board;
    // Moves of ours likely left in the game, for each kind of clock.
    const double turns_absolute =
        0.5 * std::max(0.95 * kBoardArea + 20.0 - stones, 0.15 * kBoardArea + 30.0);
    const double turns_increment =
        0.5 * std::max(0.75 * kBoardArea + 15.0 - stones, 0.10 * kBoardArea + 20.0);
    const double turns_byoyomi =
        0.5 * std::max(0.50 * kBoardArea + 10.0 - stones, 0.02 * kBoardArea + 4.0);

    auto divide_for_increment = [&](double time) {
        if (time <= 0) return time;
        return std::min(time / turns_increment, time / turns_absolute + 2.0 * tc.increment);
    };
    // Example on an empty board with 600 seconds and 30 a move: optimal_turns is 20 / e, about
    // 7.4, stretched by 1.75 to about 12.9, which gives about 46.6 seconds a move.
    auto divide_for_byoyomi = [&](double time) {
        const double absolute_share = time / turns_absolute;
        if (tc.per_period_time <= 0 || tc.num_stones_per_period <= 0) return absolute_share;
        const double per_move = tc.per_period_time / tc.num_stones_per_period;
        // Main time is best spent over about time / per_move / e moves before the periods.
        const double optimal_turns = (time / per_move) * std::exp(-1.0);
        double turns = optimal_turns;
        if (turns_byoyomi > optimal_turns) turns = std::min(turns_byoyomi, optimal_turns * 1.75);
        turns = std::clamp(turns, 1.0, std::max(1.0, turns_absolute));
        double use = std::min(time / turns, absolute_share + 3.0 * per_move);
        use = std::max(use, per_move);
        // Main time too short to split is spent at once together with one move's share of the
        // period: 20 seconds left at 30 a move gives 50.
        if (use < per_move * 1.5 && time < per_move * 1.5) use = time + per_move;
        return use;
    };

    MoveTime t;
    double lag = lag_buffer;
    if (tc.increment > 0 || tc.num_periods_left_including_current <= 0) {
        if (tc.in_overtime || tc.num_periods_left_including_current != 0 ||
            tc.main_time_limit < tc.original_main_time)
            return std::nullopt;
        const double left = tc.main_time_left;
        // Time that the increment would push above main_time_limit can't be kept, so it is the
        // least to spend, up to half the clock. With a limit of 300, 295 left and an increment of
        // 10, the minimum is 5.
        t.min = std::min(std::max(0.0, left * 0.5),
                         std::max(0.0, left + tc.increment - tc.main_time_limit));
        if (left <= tc.increment) {
            t.recommended = apply_lag_buffer(left, lag);
            t.max = left;
        } else {
            // The increment comes back after the move, so only what lies above it is rationed: a
            // share for the recommendation, at most a fifth for the maximum.
            const double excess = apply_lag_buffer(left - tc.increment, lag);
            t.recommended = tc.increment + divide_for_increment(excess);
            t.max = std::min(left, tc.increment + excess / 5.0);
        }
    } else {
        if (tc.main_time_limit < TimeControls::kUnlimitedThreshold ||
            tc.num_stones_per_period <= 0 ||
            (!tc.in_overtime && tc.num_periods_left_including_current != tc.original_num_periods) ||
            (tc.in_overtime && tc.num_stones_left_in_period < 1))
            return std::nullopt;
        double main_left = tc.main_time_left;
        bool overtime = tc.in_overtime;
        int periods_left = tc.num_periods_left_including_current;
        double period_left = tc.time_left_in_period;
        int stones_left = tc.num_stones_left_in_period;
        // An overrun of main time is charged to the periods. At -70 with five periods of 30,
        // period_left starts at -40, and the loop below takes two periods to reach 20 with three
        // left. The last period is never taken, so period_left can stay negative there.
        if (main_left < 0 && !overtime) {
            overtime = true;
            period_left = main_left + tc.per_period_time;
            stones_left = tc.num_stones_per_period;
        }
        if (overtime) {
            while (period_left < 0 && periods_left > 1) {
                --periods_left;
                period_left += tc.per_period_time;
            }
        }
        // Periods beyond the reserve count as main time.
        if (periods_left > kReservedPeriods) {
            overtime = false;
            if (!tc.in_overtime) {
                main_left += tc.per_period_time * (periods_left - kReservedPeriods);
            } else {
                // In overtime the current period adds only its remainder. With 7 periods of 30
                // left, this adds period_left plus one full period, and five stay in reserve.
                main_left +=
                    period_left + tc.per_period_time * (periods_left - kReservedPeriods - 1);
            }
        }
        if (!overtime) {
            // One move may take more than an even share of a period: with 100 seconds for 5 stones
            // this is 25, not 20. With one stone it is the whole period.
            const double large_per_move =
                tc.per_period_time / (0.75 * tc.num_stones_per_period + 0.25);
            t.min = 0;
            t.recommended = divide_for_byoyomi(main_left);
            t.max = large_per_move +
                    std::max(std::min(large_per_move * 1.75, main_left), main_left / 5.0);
            // A maximum that already runs into the period is extended to the full allowance there.
            // Main time of 60 with 30 a move gives 82.5 above, raised here to 90.
            if (t.max > main_left && t.max < main_left + large_per_move)
                t.max = main_left + large_per_move;
            // The maximum reaches into the last period, where an overrun loses the game, so the
            // margin is doubled.
            if (t.max > main_left && periods_left <= 1 && tc.num_stones_per_period <= 1) lag *= 2.0;
        } else {
            if (stones_left < 1) return std::nullopt;
            // Spend a period rather than run this one too low while several are left.
            if (periods_left > 1 && apply_lag_buffer(period_left, lag) <
                                        apply_lag_buffer(0.5 * tc.per_period_time, lag) *
                                            (periods_left - 1) / (kReservedPeriods - 1)) {
                // The threshold shrinks with the periods left. Ignoring lag, with periods of 30 it
                // is 15 seconds when five are left but 3.75 when two are. The count must drop here
                // so that the lag test below sees when the last period is reached.
                --periods_left;
                period_left += tc.per_period_time;
            }
            // Time left after a period's last stone is not carried over, so all of it becomes the
            // minimum.
            t.min = stones_left <= 1 ? period_left : 0.0;
            t.recommended = period_left / stones_left;
            t.max = period_left / (0.75 * stones_left + 0.25);
            if (periods_left <= 1 && stones_left <= 1) lag *= 2.0;
        }
    }
    // The order matters: the per-move cap comes first, then the lag buffer, and min and
    // recommended are cut to the final max last, since the buffer treats short and long times
    // differently.
    t.max = std::min(t.max, tc.max_time_per_move);
    t.min = std::max(0.0, apply_lag_buffer(t.min, lag));
    t.recommended = std::max(0.0, apply_lag_buffer(t.recommended, lag));
    t.max = std::max(0.0, apply_lag_buffer(t.max, lag));
    t.min = std::min(t.min, t.max);
    t.recommended = std::min(t.recommended, t.max);
    return t;
}

// Raises time_limit where stopping earlier would save nothing, and never lowers it. time_used is
// what this move has already spent; it is charged to the clock first, by the same overrun rule as
// in plan_move_time.
double round_up_time_limit(const TimeControls& tc, double lag_buffer, double time_used,
                           double time_limit) {
    if (tc.increment > 0 || tc.num_periods_left_including_current <= 0) return time_limit;
    double main_left = tc.main_time_left;
    bool overtime = tc.in_overtime;
    int periods_left = tc.num_periods_left_including_current;
    double period_left = tc.time_left_in_period;
    double stones_left = tc.num_stones_left_in_period;
    if (!overtime) {
        main_left -= time_used;
    } else {
        period_left -= time_used;
    }
    if (main_left < 0 && !overtime) {
        overtime = true;
        period_left = main_left + tc.per_period_time;
        stones_left = tc.num_stones_per_period;
    }
    if (overtime) {
        while (period_left < 0 && periods_left > 1) {
            --periods_left;
            period_left += tc.per_period_time;
        }
    }
    // The divisor is not zero for clocks coming from search_time_for_move, because plan_move_time
    // has already rejected periods without stones.
    const double per_move = tc.per_period_time / tc.num_stones_per_period;
    const double per_move_buffered = apply_lag_buffer(per_move, lag_buffer);
    const double bit_of_time =
        std::min(std::max(lag_buffer, per_move_buffered * 0.01), per_move_buffered);
    double usage = time_used;
    if (!overtime) {
        if (main_left >= per_move * 0.5) return time_limit;
        // Main time is nearly gone: it is not worth saving, take it and (for one stone a
        // period) the period too.
        usage = tc.num_stones_per_period <= 1 ? time_used + main_left + per_move_buffered
                                              : time_used + main_left + bit_of_time;
    } else {
        if (period_left <= 0) return time_limit;
        if (stones_left > 1) {
            // This move has just crossed from main time into a period of several stones. It may go
            // bit_of_time deep into it: if that is 1 second and 0.4 are gone, 0.6 more are
            // allowed.
            if (!tc.in_overtime && (tc.per_period_time - period_left) < bit_of_time) {
                usage = time_used + bit_of_time - (tc.per_period_time - period_left);
            } else {
                return time_limit;
            }
        } else {
            // The last stone of a period: the rest of the period is lost anyway.
            usage = apply_lag_buffer(time_used + period_left, lag_buffer);
        }
    }
    // The lag buffer can cut usage below the time already spent: 10 used with 0.5 left and a
    // buffer of 1 gives 9.5. The given limit then stands.
    if (usage < time_used) return time_limit;
    return std::max(time_limit, usage);
}

std::optional<double> search_time_for_move(const TimeControls& clock, const SearchParams& params,
                                           int stones_on_board, int turn_number) {
    if (clock.unlimited()) return std::nullopt;
    auto planned = plan_move_time(clock, stones_on_board, params.lag_buffer);
    if (!planned) return std::nullopt;
    double time = planned->recommended * params.overallocate_time_factor;
    if (params.midgame_time_factor != 1.0) {
        const double turn = std::max(0, turn_number);
        // The weight climbs linearly from 0 to 1 at the peak turn, then decays exponentially. With
        // a peak at 100 and a factor of 1.5, turn 50 gets 1.25 times the time. As turn is never
        // negative, the division by the peak is reached only when the peak is positive.
        double weight = turn < params.midgame_turn_peak_time
                            ? turn / params.midgame_turn_peak_time
                            : std::exp(-(turn - params.midgame_turn_peak_time) /
                                       params.endgame_turn_time_decay);
        weight = std::clamp(weight, 0.0, 1.0);
        time *= 1.0 + weight * (params.midgame_time_factor - 1.0);
    }
    // Rounding up comes before the clamps so that it can't exceed the planned maximum. Since min
    // is at most max, applying min last keeps the result in range.
    time = round_up_time_limit(clock, params.lag_buffer, 0.0, time);
    time = std::min(time, planned->max);
    time = std::max(time, planned->min);
    return time;
}

// Stones on the board drive the estimate of moves left, while the number of moves drives the
// midgame weight; the two drift apart once stones are captured.
std::optional<double> search_time_for_move(const TimeControls& clock, const SearchParams& params,
                                           const Position& position) {
    const Board& board = position.board();
    const int stones = board.stone_count(Color::Black) + board.stone_count(Color::White);
    return search_time_for_move(clock, params, stones, static_cast<int>(position.moves().size()));
}

}  // namespace jorvo::go_engine
