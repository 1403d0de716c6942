#pragma once
// The conditions of one match, as they travel between the dialogs, the controller, the peer and
// the server, and the texts of the match dialogs' choices.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_control.h"

namespace jorvo {

struct MatchSettings {
    int main_time = 600;  // seconds
    int byo_time = 30;    // seconds; 0 for Fischer
    int byo_periods = 5;  // 0 for Fischer
    double komi = 7.5;
    std::string time_control = "byoyomi";  // "byoyomi" or "fischer"
    int fischer_increment = 0;             // seconds per move; 0 for byoyomi

    // Exactly the six fields, in this order, under their own names.
    nlohmann::ordered_json to_dict() const;
    // Reads the six keys; a key that is missing or holds the wrong type (or, for
    // time_control, an unknown name) keeps its default. Never throws.
    static MatchSettings from_dict(const nlohmann::ordered_json& d);
    static MatchSettings from_dict(const nlohmann::json& d);

    friend bool operator==(const MatchSettings&, const MatchSettings&) = default;
};

// A fresh clock of the kind these conditions ask for.
GameClock make_clock(const MatchSettings& settings);

// The texts the match dialogs offer.
struct MatchTimeChoices {
    std::vector<std::string> main;     // "Fischer", then "0分" … "60分"
    std::vector<std::string> komi;     // "5目半", "6目半", "7目半"
    std::vector<std::string> byo;      // "10秒" … "60秒" in steps of 10
    std::vector<std::string> periods;  // "1回" … "10回"
};
MatchTimeChoices match_time_choices();

// The parse functions take the choice texts above; any other text gives nullopt.
// "10分" → 10.
std::optional<int> parse_main_time_minutes(std::string_view text);
// "30秒" → 30.
std::optional<int> parse_byo_time_seconds(std::string_view text);
// "5回" → 5; "∞" → 0 (periods that never run out).
std::optional<int> parse_byo_periods(std::string_view text);
// 5.5 if the text holds the digit 5, else 6.5 if it holds 6, else 7.5.
double parse_komi(std::string_view text);

// "7目半" for 7.5: the integer part of a half-point komi.
std::string format_komi_display(double komi);
// One-line description for offer lists, e.g. "10分・秒読み30秒（5回）" or "Fischer( 5分+10秒)".
std::string format_time_display(std::string_view time_control, int main_time, int byo_time,
                                int byo_periods, int fischer_increment = 0);

}  // namespace jorvo
