#pragma once
// The conditions the match dialog starts from and turns into an offer. No widgets: the texts
// are those of the dialog's four drop-down lists.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/match_settings.h"

namespace jorvo {

// The four box texts and the show-winrate tick.
struct MatchConditionTexts {
    std::string main_time = "10分";
    std::string byo_time = "30秒";
    std::string byo_periods = "5回";
    std::string komi = "7目半";
    bool winrate = true;
    friend bool operator==(const MatchConditionTexts&, const MatchConditionTexts&) = default;
};

// The administrator's `default_*` keys of a settings object as box texts; each missing or
// unreadable key stays nullopt.
struct AdminMatchDefaults {
    std::optional<std::string> main_time;
    std::optional<std::string> byo_time;
    std::optional<std::string> byo_periods;
    std::optional<std::string> komi;
};
AdminMatchDefaults admin_match_defaults(const nlohmann::json& config);

// Where igo_config.json is looked for: beside the program, then in the data folder.
std::vector<std::filesystem::path> default_config_files();
// The defaults of the first of `files` that exists; none when it cannot be read.
AdminMatchDefaults read_admin_match_defaults(const std::vector<std::filesystem::path>& files);

// Each box from the saved `match_conditions` (an object, or null), else the administrator's
// default, else the built-in one. A text the box does not offer falls back to the built-in
// default, except a main time or byoyomi of whole minutes or seconds within what the server
// accepts (24 hours, 3600 seconds), which the box then offers too.
MatchConditionTexts initial_match_conditions(const nlohmann::json& saved,
                                             const AdminMatchDefaults& defaults);

// The object saved as `match_conditions`.
nlohmann::json match_conditions_json(const MatchConditionTexts& texts);

// The offer of the chosen texts: Fischer takes the server's main time and increment, which the
// caller passes in (seconds).
MatchSettings match_settings_from_texts(const MatchConditionTexts& texts,
                                        std::pair<int, int> fischer_main_and_increment);

}  // namespace jorvo
