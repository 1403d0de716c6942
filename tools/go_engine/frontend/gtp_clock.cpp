/*
 * Translates the GTP time commands into two TimeControls, black's at index 0 and white's at index
 * 1, from which move_budget plans a move. The settings commands replace both clocks, discarding
 * what time_left had recorded, while time_left updates one side. Arguments are checked before a
 * clock is written, so a refused command leaves the earlier clocks in force.
 */
#include "gtp_clock.h"

#include <cmath>

namespace jorvo::go_engine {

namespace {

int side(char color) {
    return color == 'W' ? 1 : 0;
}

// Arguments beyond the requested ones are ignored. For "byoyomi 600 30 5", from 1 and count 3 give
// 600, 30 and 5; without the last word, 3 < 4 yields nothing.
std::optional<std::vector<double>> numbers_of(const std::vector<std::string>& args,
                                              std::size_t from, std::size_t count) {
    if (args.size() < from + count) return std::nullopt;
    std::vector<double> numbers;
    for (std::size_t i = from; i < from + count; ++i) {
        auto n = parse_gtp_number(args[i]);
        if (!n || !std::isfinite(*n) || *n < 0) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

// The upper bound keeps the later cast to int in range. Negative values never get here, as
// numbers_of has already refused them.
bool whole(double value) {
    return std::floor(value) == value && value < 1e9;
}

}  // namespace

void GtpClock::set_both(const TimeControls& clock) {
    clocks_[0] = clocks_[1] = clock;
}

GtpAnswer GtpClock::time_settings(const std::vector<std::string>& args) {
    auto n = numbers_of(args, 0, 3);
    if (!n || !whole((*n)[2])) return {false, "syntax error"};
    set_both(TimeControls::from_time_settings((*n)[0], (*n)[1], static_cast<int>((*n)[2])));
    return {true, ""};
}

GtpAnswer GtpClock::kgs_time_settings(const std::vector<std::string>& args) {
    if (args.empty()) return {false, "syntax error"};
    const std::string kind = lower_ascii(args[0]);
    if (kind == "none") {
        set_both(TimeControls::none());
        return {true, ""};
    }
    if (kind == "absolute") {
        auto n = numbers_of(args, 1, 1);
        if (!n) return {false, "syntax error"};
        set_both(TimeControls::absolute((*n)[0]));
        return {true, ""};
    }
    if (kind == "byoyomi" || kind == "canadian") {
        auto n = numbers_of(args, 1, 3);
        if (!n || !whole((*n)[2])) return {false, "syntax error"};
        const int count = static_cast<int>((*n)[2]);
        set_both(kind == "byoyomi" ? TimeControls::from_kgs_byoyomi((*n)[0], (*n)[1], count)
                                   : TimeControls::from_kgs_canadian((*n)[0], (*n)[1], count));
        return {true, ""};
    }
    return {false, "syntax error"};
}

GtpAnswer GtpClock::time_left(const std::vector<std::string>& args) {
    auto color = args.empty() ? std::nullopt : parse_gtp_color(args[0]);
    // Without arguments this fails its own size check, so no element past the end is read.
    auto n = numbers_of(args, 1, 2);
    if (!color || !n || !whole((*n)[1])) return {false, "syntax error"};
    // The update is tried on a copy, so a refusal by apply_time_left cannot leave the stored clock
    // half changed.
    TimeControls updated = clocks_[side(*color)];
    if (auto refused = updated.apply_time_left((*n)[0], static_cast<int>((*n)[1]))) {
        return {false, *refused};
    }
    clocks_[side(*color)] = updated;
    return {true, ""};
}

std::optional<double> GtpClock::move_budget(char color, const SearchParams& params,
                                            int stones_on_board, int turn) const {
    return search_time_for_move(clocks_[side(color)], params, stones_on_board, turn);
}

}  // namespace jorvo::go_engine
