/*
 * Reads match conditions from JSON, builds the clock they call for, and converts between numbers
 * and the dialogs' choice texts. Both from_dict overloads share one template, settings_from, whose
 * field helpers fall back to kDefaults one field at a time, so one bad value does not spoil the
 * rest. The parse functions for times and periods share integer_without, which strips the unit
 * before reading the number; the format functions go the other way and produce display text.
 */
#include "core/match_settings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace jorvo {
namespace {

const MatchSettings kDefaults{};

// Integers arrive from peers and the server as JSON integers or, from some senders, as floats;
// a float counts by its whole part. Anything else keeps the default.
template <typename Json>
int int_field(const Json& d, const char* key, int fallback) {
    const auto it = d.find(key);
    if (it == d.end()) return fallback;
    if (it->is_number_integer()) {
        // Non-negative integers in parsed JSON are stored unsigned, and is_number_integer is true
        // for them as well. Reading one above the int64 range as signed would change its value, so
        // the unsigned case is checked on its own.
        if (it->is_number_unsigned()) {
            const auto v = it->template get<std::uint64_t>();
            return v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                       ? static_cast<int>(v)
                       : fallback;
        }
        const auto v = it->template get<std::int64_t>();
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()
                   ? static_cast<int>(v)
                   : fallback;
    }
    if (it->is_number_float()) {
        const double v = std::trunc(it->template get<double>());
        // The range is checked before the cast, because converting an out-of-range double to int
        // is undefined. 30.9 has become 30 by now and passes; 1e12 fails and gives the fallback.
        return std::isfinite(v) && v >= std::numeric_limits<int>::min() &&
                       v <= std::numeric_limits<int>::max()
                   ? static_cast<int>(v)
                   : fallback;
    }
    return fallback;
}

template <typename Json>
double double_field(const Json& d, const char* key, double fallback) {
    const auto it = d.find(key);
    // Integers count as numbers here too, so a komi sent as 7 is read as 7.0.
    if (it == d.end() || !it->is_number()) return fallback;
    const double v = it->template get<double>();
    return std::isfinite(v) ? v : fallback;
}

template <typename Json>
std::string time_control_field(const Json& d, const char* key, const std::string& fallback) {
    const auto it = d.find(key);
    if (it == d.end() || !it->is_string()) return fallback;
    const auto& text = it->template get_ref<const std::string&>();
    return TimeControl::from_value(text) ? text : fallback;
}

template <typename Json>
MatchSettings settings_from(const Json& d) {
    if (!d.is_object()) return kDefaults;
    MatchSettings s;
    s.main_time = int_field(d, "main_time", kDefaults.main_time);
    s.byo_time = int_field(d, "byo_time", kDefaults.byo_time);
    s.byo_periods = int_field(d, "byo_periods", kDefaults.byo_periods);
    s.komi = double_field(d, "komi", kDefaults.komi);
    s.time_control = time_control_field(d, "time_control", kDefaults.time_control);
    s.fischer_increment = int_field(d, "fischer_increment", kDefaults.fischer_increment);
    return s;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The text with every occurrence of `unit` removed, read as a whole decimal number.
std::optional<int> integer_without(std::string_view text, std::string_view unit) {
    // The unit must not be empty, or the loop would match without moving on. "10分" leaves "10" and
    // gives 10, as does a bare "10"; "Fischer" keeps its letters and gives nullopt.
    std::string rest;
    rest.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.substr(pos, unit.size()) == unit) {
            pos += unit.size();
        } else {
            rest += text[pos++];
        }
    }
    std::string_view digits = trim(rest);
    // from_chars accepts a minus sign but not a plus, so a leading plus is dropped first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

int floor_div(int a, int b) {
    // Division truncates toward zero, so a negative inexact quotient is one too high: -30 / 60
    // gives 0 with a remainder of -30 and becomes -1.
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

nlohmann::ordered_json MatchSettings::to_dict() const {
    nlohmann::ordered_json d = nlohmann::ordered_json::object();
    d["main_time"] = main_time;
    d["byo_time"] = byo_time;
    d["byo_periods"] = byo_periods;
    d["komi"] = komi;
    d["time_control"] = time_control;
    d["fischer_increment"] = fischer_increment;
    return d;
}

MatchSettings MatchSettings::from_dict(const nlohmann::ordered_json& d) {
    return settings_from(d);
}

MatchSettings MatchSettings::from_dict(const nlohmann::json& d) {
    return settings_from(d);
}

GameClock make_clock(const MatchSettings& settings) {
    // Any other time_control text, not only "byoyomi", ends in the byoyomi clock.
    if (settings.time_control == TimeControl(TimeControl::FISCHER).value()) {
        return FischerTimer(settings.main_time, settings.fischer_increment);
    }
    return ByoyomiTimer(settings.main_time, settings.byo_time, settings.byo_periods);
}

MatchTimeChoices match_time_choices() {
    MatchTimeChoices c;
    c.main.push_back("Fischer");
    // With "Fischer" at index 0, a choice of m minutes sits at index m + 1.
    for (int minutes = 0; minutes <= 60; ++minutes)
        c.main.push_back(std::to_string(minutes) + "分");
    c.komi = {"5目半", "6目半", "7目半"};
    for (int seconds = 10; seconds <= 60; seconds += 10) {
        c.byo.push_back(std::to_string(seconds) + "秒");
    }
    for (int n = 1; n <= 10; ++n) c.periods.push_back(std::to_string(n) + "回");
    return c;
}

std::optional<int> parse_main_time_minutes(std::string_view text) {
    return integer_without(text, "分");
}

std::optional<int> parse_byo_time_seconds(std::string_view text) {
    return integer_without(text, "秒");
}

std::optional<int> parse_byo_periods(std::string_view text) {
    // 0 stands for unlimited periods, which format_time_display shows as "無制限".
    if (trim(text) == "∞") return 0;
    return integer_without(text, "回");
}

double parse_komi(std::string_view text) {
    // The choice texts write the half without a digit, so "6目半" holds no 5 and gets past this test
    // to give 6.5.
    if (text.find('5') != std::string_view::npos) return 5.5;
    if (text.find('6') != std::string_view::npos) return 6.5;
    return 7.5;
}

std::string format_komi_display(double komi) {
    if (!std::isfinite(komi)) komi = kDefaults.komi;
    constexpr double kLimit = 1e15;  // keeps the conversion to an integer defined
    const double whole = std::trunc(std::fmax(-kLimit, std::fmin(kLimit, komi)));
    return std::to_string(static_cast<long long>(whole)) + "目半";
}

std::string format_time_display(std::string_view time_control, int main_time, int byo_time,
                                int byo_periods, int fischer_increment) {
    const int minutes = floor_div(main_time, 60);
    if (time_control == "fischer") {
        return "Fischer( " + std::to_string(minutes) + "分+" + std::to_string(fischer_increment) +
               "秒)";
    }
    // Main time is cut to whole minutes, so 90 seconds shows as "1分" and anything under 60 as
    // "なし".
    const std::string head = minutes <= 0 ? "なし" : std::to_string(minutes) + "分";
    const std::string tail = byo_periods == 0 ? "無制限" : std::to_string(byo_periods) + "回";
    return head + "・秒読み" + std::to_string(byo_time) + "秒（" + tail + "）";
}

}  // namespace jorvo
