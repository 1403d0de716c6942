#include "gtp_clock.h"

#include <algorithm>
#include <cmath>

namespace jorvo::go_engine {

namespace {

int side(char color) { return color == 'W' ? 1 : 0; }

bool whole_and_non_negative(double value) {
    return std::isfinite(value) && value >= 0 && std::floor(value) == value;
}

// The share of the main time left that one move may take at this turn: small in the opening,
// largest in the middle game, and falling off again in the endgame.
double main_time_share(int turn) {
    const double moves_left = std::max(20.0, 120.0 - 0.5 * static_cast<double>(turn));
    return 1.0 / moves_left;
}

}  // namespace

GtpAnswer GtpClock::time_settings(const std::vector<std::string>& args) {
    if (args.size() < 3) return {false, "syntax error"};
    auto main = parse_gtp_number(args[0]);
    auto byo = parse_gtp_number(args[1]);
    auto stones = parse_gtp_number(args[2]);
    if (!main || !byo || !stones || *main < 0 || *byo < 0 || !whole_and_non_negative(*stones)) {
        return {false, "syntax error"};
    }
    control_ = {};
    control_.main_time = *main;
    if (*byo > 0 && *stones > 0) {
        control_.kind = GtpTimeControl::Kind::Canadian;
        control_.period_time = *byo;
        control_.periods_or_stones = static_cast<int>(*stones);
    } else {
        control_.kind = *main > 0 ? GtpTimeControl::Kind::Absolute : GtpTimeControl::Kind::None;
    }
    left_[0] = left_[1] = std::nullopt;
    return {true, ""};
}

GtpAnswer GtpClock::kgs_time_settings(const std::vector<std::string>& args) {
    if (args.empty()) return {false, "syntax error"};
    const std::string kind = lower_ascii(args[0]);
    std::vector<double> numbers;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto n = parse_gtp_number(args[i]);
        if (!n || *n < 0) return {false, "syntax error"};
        numbers.push_back(*n);
    }
    GtpTimeControl control;
    if (kind == "none") {
        control.kind = GtpTimeControl::Kind::None;
    } else if (kind == "absolute" && numbers.size() >= 1) {
        control.kind = GtpTimeControl::Kind::Absolute;
        control.main_time = numbers[0];
    } else if ((kind == "byoyomi" || kind == "canadian") && numbers.size() >= 3 &&
               whole_and_non_negative(numbers[2])) {
        control.kind =
            kind == "byoyomi" ? GtpTimeControl::Kind::Byoyomi : GtpTimeControl::Kind::Canadian;
        control.main_time = numbers[0];
        control.period_time = numbers[1];
        control.periods_or_stones = static_cast<int>(numbers[2]);
    } else {
        return {false, "syntax error"};
    }
    control_ = control;
    left_[0] = left_[1] = std::nullopt;
    return {true, ""};
}

GtpAnswer GtpClock::time_left(const std::vector<std::string>& args) {
    if (args.size() < 3) return {false, "syntax error"};
    auto color = parse_gtp_color(args[0]);
    auto seconds = parse_gtp_number(args[1]);
    auto stones = parse_gtp_number(args[2]);
    if (!color || !seconds || !stones || !whole_and_non_negative(*stones)) {
        return {false, "syntax error"};
    }
    const bool overtime = control_.kind == GtpTimeControl::Kind::Byoyomi ||
                          control_.kind == GtpTimeControl::Kind::Canadian;
    if (*stones > 0 && !overtime) {
        return {false,
                "stones left in period is > 0 but the time control used does not have any "
                "overtime periods"};
    }
    left_[side(*color)] = GtpTimeLeft{std::max(0.0, *seconds), static_cast<int>(*stones)};
    return {true, ""};
}

std::optional<double> GtpClock::move_budget(char color, int turn, double lag_buffer) const {
    const auto& left = left_[side(color)];
    const double lag = std::max(0.0, lag_buffer);
    auto at_least = [](double seconds) { return std::max(0.05, seconds); };
    switch (control_.kind) {
        case GtpTimeControl::Kind::None:
            if (!left) return std::nullopt;
            // A clock without settings (a Fischer clock's time, say): treat it as absolute.
            return at_least(left->seconds * main_time_share(turn) - lag);
        case GtpTimeControl::Kind::Absolute: {
            const double remaining = left ? left->seconds : control_.main_time;
            return at_least(remaining * main_time_share(turn) - lag);
        }
        case GtpTimeControl::Kind::Byoyomi:
        case GtpTimeControl::Kind::Canadian: {
            const bool in_overtime = left ? left->stones > 0 : control_.main_time <= 0;
            const double period = control_.period_time;
            if (in_overtime) {
                const double seconds = left ? left->seconds : period;
                const int stones = left ? std::max(1, left->stones) : 1;
                return at_least(0.85 * seconds / stones - lag);
            }
            const double main_left = left ? left->seconds : control_.main_time;
            const double per_period =
                control_.kind == GtpTimeControl::Kind::Canadian
                    ? period / std::max(1, control_.periods_or_stones)
                    : period;
            const double share = main_left * main_time_share(turn) + 0.5 * per_period;
            return at_least(std::min(share, main_left + 0.85 * per_period) - lag);
        }
    }
    return std::nullopt;
}

}  // namespace jorvo::go_engine
