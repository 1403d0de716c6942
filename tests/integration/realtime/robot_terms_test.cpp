// The values robot play takes from outside: the user's conditions for robot games, the terms
// of a robot's challenge, the robots' strengths in the configuration, and the interval.

#include <gtest/gtest.h>

#include "realtime/robot_messages.h"
#include "realtime/robot_play.h"
#include "realtime/robot_roster.h"

namespace jorvo::server::realtime {
namespace {

using Json = nlohmann::json;

// Calls four reading functions directly with JSON literals and compares what they return; no
// server or socket takes part, so the tests depend on no order. BotConditions links the first two
// tests: one fixes how it is read from a message, the other which challenge terms it leads to. Bad
// input meets two reactions. The user's conditions are refused as a whole, while served settings
// and the configuration fall back to defaults or are raised to a lower bound.
TEST(RobotTerms, BotConditionsAreReadWithDefaultsAndUnusableOnesRefused) {
    struct Case {
        const char* message;
        std::optional<BotConditions> expected;
    };
    // Absent keys take 600, 30 and 5. The fischer row gets the same three although its main_time
    // is -5, because the message's own times do not count there. A main time of 0 is accepted with
    // a byo_time of 10 but refused with 0, which would leave no time at all.
    const std::vector<Case> cases = {
        {R"({"time_control": "fischer", "main_time": -5})", BotConditions{true, 600, 30, 5}},
        {R"({"time_control": "byoyomi", "main_time": 900, "byo_time": 20, "byo_periods": 3})",
         BotConditions{false, 900, 20, 3}},
        {R"({"time_control": "byoyomi"})", BotConditions{false, 600, 30, 5}},
        {R"({"time_control": "byoyomi", "main_time": 0, "byo_time": 10})",
         BotConditions{false, 0, 10, 5}},
        {R"({"time_control": "byoyomi", "main_time": 0, "byo_time": 0})", std::nullopt},
        {R"({"time_control": "byoyomi", "main_time": "600"})", std::nullopt},
        {R"({"time_control": "byoyomi", "main_time": 90000})", std::nullopt},
        {R"({"time_control": "byoyomi", "byo_periods": 2.5})", std::nullopt},
        {R"({"time_control": "hourglass"})", std::nullopt},
        {R"({"main_time": 600})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_bot_conditions(Json::parse(c.message)), c.expected) << c.message;
    }
}

TEST(RobotTerms, ChallengeTermsFollowTheConditionsAndTheServedFischerSettings) {
    // A byo-yomi challenge takes its times unchanged from the conditions; the komi of 7.5 is not
    // among the values given here.
    auto byoyomi = challenge_terms(BotConditions{false, 900, 20, 3}, Json::object());
    EXPECT_EQ(byoyomi.time_control, "byoyomi");
    EXPECT_EQ(byoyomi.main_time, 900);
    EXPECT_EQ(byoyomi.byo_time, 20);
    EXPECT_EQ(byoyomi.byo_periods, 3);
    EXPECT_EQ(byoyomi.komi, 7.5);

    struct Case {
        const char* settings;
        int main_time;
        int increment;
    };
    // Values that are too small are raised, 30 to 60 and 0 to 1. A number in a string still
    // counts, so "900" gives 900, but an increment of "often" discards both settings: the valid
    // 600 goes too and the pair falls back to 300 and 10.
    const std::vector<Case> cases = {
        {R"({})", 300, 10},
        {R"({"fischer_main_time": 600, "fischer_increment": 5})", 600, 5},
        {R"({"fischer_main_time": 30, "fischer_increment": 0})", 60, 1},
        {R"({"fischer_main_time": "900"})", 900, 10},
        {R"({"fischer_main_time": 600, "fischer_increment": "often"})", 300, 10},
    };
    for (const auto& c : cases) {
        auto terms = challenge_terms(BotConditions{true}, Json::parse(c.settings));
        EXPECT_EQ(terms.time_control, "fischer") << c.settings;
        EXPECT_EQ(terms.main_time, c.main_time) << c.settings;
        EXPECT_EQ(terms.fischer_increment, c.increment) << c.settings;
        EXPECT_EQ(terms.byo_periods, 0) << c.settings;
    }
}

TEST(RobotTerms, RobotStrengthsKeepOnlyMarkedHandlesAndPlainProfiles) {
    // In a raw string the \n reaches the JSON parser as an escape, so the profile really contains
    // a line break once parsed.
    const auto config = Json::parse(R"({"robots": {
        "AIロボ初段": {"visits": 200, "human_profile": "rank_1d", "human_lambda": 2.5},
        "AIロボ10級": {"visits": 0, "fallback_visits": 30},
        "AIロボ悪": {"human_profile": "rank_1d\nquit"},
        "AIロボ素": 5,
        "helper": {"visits": 100}
    }})");
    const auto strengths = read_robot_strengths(config);
    ASSERT_EQ(strengths.size(), 4u);
    EXPECT_FALSE(strengths.count("helper"));
    const auto& dan = strengths.at("AIロボ初段");
    EXPECT_EQ(dan.visits, 200);
    // No fallback_visits is configured here, so it follows visits.
    EXPECT_EQ(dan.fallback_visits, 200);
    EXPECT_EQ(dan.human_profile, "rank_1d");
    EXPECT_EQ(dan.human_lambda, 2.5);
    const auto& kyu = strengths.at("AIロボ10級");
    // Visits of 0 come out as 50, yet the explicit fallback of 30 is kept.
    EXPECT_EQ(kyu.visits, 50);
    EXPECT_EQ(kyu.fallback_visits, 30);
    EXPECT_EQ(strengths.at("AIロボ悪").human_profile, "") << "a profile with a line break passed";
    // An entry that is no object keeps its handle and gets the default strength.
    EXPECT_EQ(strengths.at("AIロボ素"), RobotStrength{});
    EXPECT_TRUE(read_robot_strengths(Json::parse(R"({"robots": []})")).empty());
}

TEST(RobotTerms, TheChallengeIntervalComesFromTheConfigurationWithinBounds) {
    using std::chrono::milliseconds;
    EXPECT_EQ(robot_challenge_interval(Json::object()), milliseconds(90000));
    EXPECT_EQ(robot_challenge_interval(Json::parse(R"({"robot_challenge_interval_sec": 1.5})")),
              milliseconds(1500));
    // Zero is a readable number and is raised to one second; only the unreadable "x" below brings
    // back the default of 90 seconds.
    EXPECT_EQ(robot_challenge_interval(Json::parse(R"({"robot_challenge_interval_sec": 0})")),
              milliseconds(1000));
    EXPECT_EQ(robot_challenge_interval(Json::parse(R"({"robot_challenge_interval_sec": "x"})")),
              milliseconds(90000));
}

}  // namespace
}  // namespace jorvo::server::realtime
