/*
 * Turns a user's robot game conditions into match settings and builds the messages that start or
 * resume a robot game. read_bot_conditions checks the client's JSON, and challenge_terms combines
 * the outcome with the public settings. The message builders extend the common match messages with
 * the robot's strength, under bot_ keys for the opponent and self_ keys for a robot account's own
 * client.
 */
#include "realtime/robot_messages.h"

#include <algorithm>
#include <cmath>

#include "base/server_settings.h"
#include "net/cloud_messages.h"

namespace jorvo::server::realtime {

namespace {

// Used for both time controls; the user's conditions carry no komi.
constexpr double kKomi = 7.5;

// An integer field within [low, high] into `value`, which keeps its default when the field is
// missing; false when the field is there but unusable.
bool read_bounded(const nlohmann::json& message, const char* key, int low, int high, int& value) {
    auto found = message.find(key);
    if (found == message.end() || found->is_null()) return true;
    if (!found->is_number()) return false;
    // Read as a double so that 30.0 passes as 30, while 30.5 and 1e12 are refused before the cast,
    // which would be undefined for a number outside int's range.
    const double number = found->get<double>();
    if (!std::isfinite(number) || number != std::floor(number) || number < low || number > high) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace

std::optional<BotConditions> read_bot_conditions(const nlohmann::json& message) {
    if (!message.is_object()) return std::nullopt;
    auto control = message.find("time_control");
    if (control == message.end() || !control->is_string()) return std::nullopt;
    BotConditions conditions;
    // The byoyomi fields are not even looked at here: a Fischer game's times come from the public
    // settings in challenge_terms.
    if (*control == "fischer") {
        conditions.fischer = true;
        return conditions;
    }
    if (*control != "byoyomi") return std::nullopt;
    // Each missing field falls back by itself: main_time 0 without byo_time gives 0 plus the
    // default 30 s and is accepted, while 0 for both is refused below.
    if (!read_bounded(message, "main_time", 0, 24 * 3600, conditions.main_time) ||
        !read_bounded(message, "byo_time", 0, 3600, conditions.byo_time) ||
        !read_bounded(message, "byo_periods", 0, 100, conditions.byo_periods)) {
        return std::nullopt;
    }
    // A game needs some time on the clock.
    if (conditions.main_time == 0 && conditions.byo_time == 0) return std::nullopt;
    return conditions;
}

MatchSettings challenge_terms(const BotConditions& conditions,
                              const nlohmann::json& public_settings) {
    MatchSettings terms;
    terms.komi = kKomi;
    if (!conditions.fischer) {
        terms.time_control = "byoyomi";
        terms.main_time = conditions.main_time;
        terms.byo_time = conditions.byo_time;
        terms.byo_periods = conditions.byo_periods;
        terms.fischer_increment = 0;
        return terms;
    }
    // These defaults stand when the settings are no object or lack the keys.
    int main_time = 300;
    int increment = 10;
    // A missing key and an explicit null both come back as null, which the check below takes as
    // "not set" rather than as unreadable.
    auto value = [&](const char* key) -> nlohmann::json {
        if (!public_settings.is_object()) return nullptr;
        auto found = public_settings.find(key);
        return found == public_settings.end() ? nlohmann::json() : *found;
    };
    // Read as the clients read them, so that both sides agree on the clock: at least 60 s and
    // 1 s, and one unreadable value sends both back to their defaults.
    const auto main_value = value("fischer_main_time");
    const auto increment_value = value("fischer_increment");
    const auto main_setting = setting_as_integer(main_value);
    const auto increment_setting = setting_as_integer(increment_value);
    // Main time 600 with an unreadable increment gives 300 + 10, not 600 + 10; main time 600 with
    // no increment set gives 600 + 10.
    if ((main_value.is_null() || main_setting) &&
        (increment_value.is_null() || increment_setting)) {
        // Clamped as long long before the cast, so a huge setting ends at 86400 instead of
        // overflowing int. A setting of 30 becomes 60.
        if (main_setting)
            main_time = static_cast<int>(std::clamp<long long>(*main_setting, 60, 24 * 3600));
        if (increment_setting) {
            increment = static_cast<int>(std::clamp<long long>(*increment_setting, 1, 3600));
        }
    }
    terms.time_control = "fischer";
    terms.main_time = main_time;
    terms.byo_time = 0;
    terms.byo_periods = 0;
    terms.fischer_increment = increment;
    return terms;
}

nlohmann::json robot_match_accepted(const Robot& robot, bool you_are_black, bool offloaded) {
    auto message = net::cloud::match_accepted("match_accepted", robot.handle, you_are_black,
                                              robot.rank, robot.elo);
    add_robot_terms(message, robot.strength, offloaded);
    return message;
}

// Writes into a message built elsewhere and replaces any of these keys it already has, so it must
// run after the base message is complete.
void add_robot_terms(nlohmann::json& message, const RobotStrength& strength, bool offloaded) {
    message["is_bot"] = true;
    message["bot_visits"] = strength.visits;
    message["bot_fallback_visits"] = strength.fallback_visits;
    message["bot_human_profile"] = strength.human_profile;
    message["bot_human_lambda"] = strength.human_lambda;
    message["offloaded"] = offloaded;
    // The user's own client computes this robot: its result changes no rating.
    message["rated"] = false;
}

// The recipient is the robot here, so `opponent`, `rank` and `elo` describe the user and
// `you_are_black` is the robot's colour.
nlohmann::json robot_account_match_started(const std::string& opponent, const std::string& rank,
                                           double elo, bool you_are_black,
                                           const RobotStrength& strength) {
    auto message = net::cloud::match_accepted("match_started", opponent, you_are_black, rank, elo);
    message["server_computes"] = false;
    message["self_visits"] = strength.visits;
    message["self_fallback_visits"] = strength.fallback_visits;
    message["self_human_profile"] = strength.human_profile;
    message["self_human_lambda"] = strength.human_lambda;
    return message;
}

}  // namespace jorvo::server::realtime
