/*
 * Works out the condition texts a match offer starts with and turns chosen texts into numeric
 * settings. Each text comes from the saved values, else from the configured defaults, else from
 * the built-in ones; initial_match_conditions then replaces a text it cannot use with the built-in
 * one. The configured defaults come from the first config file that exists. match_conditions_json
 * writes the same keys that initial_match_conditions reads, so a key must be changed in both.
 */
#include "ui/dialogs/match_conditions.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/json_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/server_settings.h"

namespace jorvo {

namespace {

using json = nlohmann::json;

// The longest times the game server accepts in an offer.
constexpr int kMaxMainMinutes = 24 * 60;
constexpr int kMaxByoSeconds = 3600;

// The comparison is exact, so a text with other spacing or another unit sign does not count as
// offered.
bool offered(const std::vector<std::string>& choices, const std::string& text) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// A configured 10 with the unit "分" becomes "10分". The range is not checked here;
// initial_match_conditions does that.
std::optional<std::string> whole_number_text(const json& config, const char* key,
                                             const char* unit) {
    // The key must be known to exist before the lookup below, since indexing a const json object
    // with a missing key is not allowed.
    if (!config.is_object() || !config.contains(key)) return std::nullopt;
    const std::optional<long long> n = setting_as_integer(config[key]);
    if (!n) return std::nullopt;
    return std::to_string(*n) + unit;
}

std::optional<std::string> text_of(const json& saved, const char* key) {
    if (!saved.is_object()) return std::nullopt;
    auto it = saved.find(key);
    if (it == saved.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A saved text wins even if it later proves unusable; the caller then takes the built-in text and
// does not return to `admin`.
std::string first_of(const json& saved, const char* key, const std::optional<std::string>& admin,
                     const std::string& builtin) {
    if (auto text = text_of(saved, key)) return *text;
    return admin.value_or(builtin);
}

}  // namespace

// Each field is read on its own, so one missing or unusable value leaves only that field empty.
AdminMatchDefaults admin_match_defaults(const json& config) {
    AdminMatchDefaults out;
    out.main_time = whole_number_text(config, "default_main_time_min", "分");
    out.byo_time = whole_number_text(config, "default_byoyomi_sec", "秒");
    out.byo_periods = whole_number_text(config, "default_byoyomi_count", "回");
    if (config.is_object() && config.contains("default_komi")) {
        if (const std::optional<double> k = setting_as_number(config["default_komi"]);
            k && std::isfinite(*k) && std::fabs(*k) < 1e6) {
            const double magnitude = std::fabs(*k);
            const double whole = std::floor(magnitude);
            // 6.5 splits into 6 and 0.5 and gives "6目半"; 7 gives "7目". The tolerance of 0.01 still
            // takes 6.495 as a half point.
            const bool half = std::fabs((magnitude - whole) - 0.5) <= 0.01;
            out.komi = std::to_string(static_cast<long long>(whole)) + (half ? "目半" : "目");
        }
    }
    return out;
}

// The order is the precedence: the file in the install folder is tried before the one from
// config_file_path.
std::vector<std::filesystem::path> default_config_files() {
    return {_get_install_dir() / CONFIG_FILE_NAME, config_file_path()};
}

AdminMatchDefaults read_admin_match_defaults(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        std::string error;
        const auto config = read_json_object(file, &error);
        if (!config) {
            logging::channel("match")->warn("No match defaults from {}: {}", file.string(), error);
            // A file that exists but cannot be read ends the search with empty defaults; only a
            // missing file lets the next one be tried.
            return {};
        }
        return admin_match_defaults(json(*config));
    }
    return {};
}

MatchConditionTexts initial_match_conditions(const json& saved,
                                             const AdminMatchDefaults& defaults) {
    const MatchTimeChoices choices = match_time_choices();
    const MatchConditionTexts builtin;
    MatchConditionTexts out;
    out.main_time = first_of(saved, "main_time", defaults.main_time, builtin.main_time);
    // A main time outside the list is kept if it parses to between 0 and 1440 minutes, so a custom
    // value survives.
    if (!offered(choices.main, out.main_time)) {
        const auto minutes = parse_main_time_minutes(out.main_time);
        if (!minutes || *minutes < 0 || *minutes > kMaxMainMinutes)
            out.main_time = builtin.main_time;
    }
    out.byo_time = first_of(saved, "byo_time", defaults.byo_time, builtin.byo_time);
    if (!offered(choices.byo, out.byo_time)) {
        const auto seconds = parse_byo_time_seconds(out.byo_time);
        // Zero is refused here, although a main time of zero is accepted.
        if (!seconds || *seconds <= 0 || *seconds > kMaxByoSeconds) out.byo_time = builtin.byo_time;
    }
    out.byo_periods = first_of(saved, "byo_periods", defaults.byo_periods, builtin.byo_periods);
    // Periods must match the list exactly; unlike the two times, no other number is accepted.
    if (!offered(choices.periods, out.byo_periods)) out.byo_periods = builtin.byo_periods;
    // Komi is always a half point here (the parser and every list read it so); a whole-point
    // default would show one komi and play another.
    out.komi = first_of(saved, "komi", defaults.komi, builtin.komi);
    if (!offered(choices.komi, out.komi)) out.komi = builtin.komi;
    // A value that is not a boolean is ignored and the default of `winrate` stays.
    if (saved.is_object() && saved.contains("winrate") && saved["winrate"].is_boolean()) {
        out.winrate = saved["winrate"].get<bool>();
    }
    return out;
}

json match_conditions_json(const MatchConditionTexts& texts) {
    return {{"main_time", texts.main_time},
            {"byo_time", texts.byo_time},
            {"byo_periods", texts.byo_periods},
            {"komi", texts.komi},
            {"winrate", texts.winrate}};
}

MatchSettings match_settings_from_texts(const MatchConditionTexts& texts,
                                        std::pair<int, int> fischer_main_and_increment) {
    MatchSettings settings;
    settings.komi = parse_komi(texts.komi);
    if (texts.main_time == "Fischer") {
        settings.time_control = "fischer";
        // Stored as given, so the pair must already be in seconds, the unit `main_time` has in the
        // byoyomi branch.
        settings.main_time = fischer_main_and_increment.first;
        settings.fischer_increment = fischer_main_and_increment.second;
        settings.byo_time = 0;
        settings.byo_periods = 0;
        return settings;
    }
    settings.time_control = "byoyomi";
    // Minutes become seconds: "10分", "30秒" and "5回" give 600, 30 and 5. A text that cannot be
    // parsed falls back to these same values.
    settings.main_time = parse_main_time_minutes(texts.main_time).value_or(10) * 60;
    settings.byo_time = parse_byo_time_seconds(texts.byo_time).value_or(30);
    settings.byo_periods = parse_byo_periods(texts.byo_periods).value_or(5);
    settings.fischer_increment = 0;
    return settings;
}

}  // namespace jorvo
