/*
 * Checks how match conditions travel between the offer dialog, network messages and the game
 * clock. MatchSettings goes to an ordered dictionary and back, with unusable values replaced by
 * defaults, and make_clock turns it into one of two timer types. The dialog side works on Japanese
 * display texts: match_time_choices lists them, the parse functions turn them into numbers, and
 * the format functions produce text again. The time and period parsers report bad text with an
 * empty optional, while the komi parser falls back to 7.5.
 */
#include "core/match_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace jorvo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The dumps are compared as text, so key order counts as well as the values.
TEST(MatchSettingsTest, DictionaryHasTheSixFieldsInOrder) {
    EXPECT_EQ(MatchSettings{}.to_dict().dump(),
              R"({"main_time":600,"byo_time":30,"byo_periods":5,"komi":7.5,)"
              R"("time_control":"byoyomi","fischer_increment":0})");
    // Each field differs from its default here, so a field lost on the way through the dictionary
    // would break the equality below.
    const MatchSettings fischer{.main_time = 300,
                                .byo_time = 0,
                                .byo_periods = 0,
                                .komi = 6.5,
                                .time_control = "fischer",
                                .fischer_increment = 10};
    EXPECT_EQ(fischer.to_dict().dump(),
              R"({"main_time":300,"byo_time":0,"byo_periods":0,"komi":6.5,)"
              R"("time_control":"fischer","fischer_increment":10})");
    // to_dict keeps insertion order, whereas nlohmann's plain json sorts its keys, so from_dict
    // has to find fields by name and not by position.
    EXPECT_EQ(MatchSettings::from_dict(fischer.to_dict()), fischer);
    // The same conditions as they arrive in a message parsed without key order.
    EXPECT_EQ(MatchSettings::from_dict(json::parse(fischer.to_dict().dump())), fischer);
}

TEST(MatchSettingsTest, MissingKeysTakeTheDefaults) {
    EXPECT_EQ(MatchSettings::from_dict(json::object()), MatchSettings{});
    // The offer carries a type key that is not a setting. It is ignored, and the fields that are
    // absent keep their defaults.
    const auto offer = json::parse(R"({"type":"match_offer","main_time":1200,"komi":5.5})");
    const MatchSettings s = MatchSettings::from_dict(offer);
    EXPECT_EQ(s.main_time, 1200);
    EXPECT_EQ(s.komi, 5.5);
    EXPECT_EQ(s.byo_time, 30);
    EXPECT_EQ(s.byo_periods, 5);
    EXPECT_EQ(s.time_control, "byoyomi");
    EXPECT_EQ(s.fischer_increment, 0);
}

TEST(MatchSettingsTest, WrongTypesFromTheNetworkFallBackToDefaults) {
    // An empty expected value means plain defaults, and a designated one means defaults with only
    // that field changed.
    struct Case {
        const char* body;
        MatchSettings expected;
    };
    // Each field falls back on its own: a textual fischer_increment is dropped while the valid
    // "fischer" beside it is kept. Numbers too large for an int give the default instead of
    // wrapping, fractions are cut (300.9 becomes 300), and an integer is accepted for komi.
    // Negative values pass through, so -5 stays -5 and range is not checked here. An unknown time
    // control name, or a body that is not an object, also gives defaults.
    const std::vector<Case> cases = {
        {R"({"main_time":"600"})", {}},
        {R"({"main_time":true})", {}},
        {R"({"main_time":null})", {}},
        {R"({"main_time":[300]})", {}},
        {R"({"main_time":1e20})", {}},
        {R"({"main_time":99999999999})", {}},
        {R"({"main_time":18446744073709551615})", {}},
        {R"({"main_time":300.9})", {.main_time = 300}},
        {R"({"main_time":-5})", {.main_time = -5}},
        {R"({"byo_periods":{"n":3}})", {}},
        {R"({"komi":"6.5"})", {}},
        {R"({"komi":6})", {.komi = 6.0}},
        {R"({"time_control":5})", {}},
        {R"({"time_control":"blitz"})", {}},
        {R"({"time_control":"fischer","fischer_increment":"10"})", {.time_control = "fischer"}},
        {R"([1,2,3])", {}},
        {R"("byoyomi")", {}},
        {R"(null)", {}},
    };
    // Both nlohmann types are tried because from_dict has to accept the sorted and the ordered
    // kind alike.
    for (const auto& c : cases) {
        EXPECT_EQ(MatchSettings::from_dict(json::parse(c.body)), c.expected) << c.body;
        EXPECT_EQ(MatchSettings::from_dict(ordered_json::parse(c.body)), c.expected) << c.body;
    }
}

TEST(MatchSettingsTest, ClockFollowsTheTimeControl) {
    // time_control is left out, so its default, byoyomi, picks the timer.
    const GameClock byo = make_clock({.main_time = 60, .byo_time = 20, .byo_periods = 3});
    ASSERT_TRUE(std::holds_alternative<ByoyomiTimer>(byo));
    EXPECT_EQ(std::get<ByoyomiTimer>(byo).byo_time, 20);
    EXPECT_EQ(std::get<ByoyomiTimer>(byo).byo_periods_left, 3);

    // The byoyomi fields still hold their defaults of 30 and 5 here, so the choice rests on
    // time_control and not on which fields are filled.
    const GameClock fischer =
        make_clock({.main_time = 300, .time_control = "fischer", .fischer_increment = 7});
    ASSERT_TRUE(std::holds_alternative<FischerTimer>(fischer));
    EXPECT_EQ(std::get<FischerTimer>(fischer).remaining, 300);
    EXPECT_EQ(std::get<FischerTimer>(fischer).increment, 7);
}

TEST(MatchTimeChoicesTest, ListsHoldTheDialogTexts) {
    const MatchTimeChoices c = match_time_choices();
    // One Fischer entry plus the minutes 0 to 60 makes 62.
    ASSERT_EQ(c.main.size(), 62u);
    EXPECT_EQ(c.main.front(), "Fischer");
    EXPECT_EQ(c.main[1], "0分");
    EXPECT_EQ(c.main.back(), "60分");
    EXPECT_EQ(c.komi, (std::vector<std::string>{"5目半", "6目半", "7目半"}));
    EXPECT_EQ(c.byo, (std::vector<std::string>{"10秒", "20秒", "30秒", "40秒", "50秒", "60秒"}));
    ASSERT_EQ(c.periods.size(), 10u);
    EXPECT_EQ(c.periods.front(), "1回");
    EXPECT_EQ(c.periods.back(), "10回");
}

TEST(MatchTimeChoicesTest, EveryChoiceParsesBack) {
    const MatchTimeChoices c = match_time_choices();
    EXPECT_EQ(TimeControl::from_display(c.main[0]), TimeControl::FISCHER);
    // Index 0 is the Fischer entry and index 1 is zero minutes, hence i - 1: the last index, 61,
    // stands for 60 minutes.
    for (std::size_t i = 1; i < c.main.size(); ++i) {
        EXPECT_EQ(TimeControl::from_display(c.main[i]), TimeControl::BYOYOMI);
        EXPECT_EQ(parse_main_time_minutes(c.main[i]), static_cast<int>(i) - 1) << c.main[i];
    }
    for (std::size_t i = 0; i < c.byo.size(); ++i) {
        EXPECT_EQ(parse_byo_time_seconds(c.byo[i]), 10 * (static_cast<int>(i) + 1)) << c.byo[i];
    }
    for (std::size_t i = 0; i < c.periods.size(); ++i) {
        EXPECT_EQ(parse_byo_periods(c.periods[i]), static_cast<int>(i) + 1) << c.periods[i];
    }
    // Komi makes the trip in the other direction too: "6目半" parses to 6.5, whose integer part 6
    // gives the same text again.
    for (const std::string& komi : c.komi) {
        EXPECT_EQ(format_komi_display(parse_komi(komi)), komi);
    }
}

TEST(MatchTimeChoicesTest, TextsOutsideTheChoicesAreRefused) {
    // Zero periods stands for unlimited, so a caller must tell it apart from the empty optional
    // that marks unreadable text.
    EXPECT_EQ(parse_byo_periods("∞"), 0);
    EXPECT_EQ(parse_main_time_minutes(" 10分 "), 10);
    // The whole text has to be a number with its unit: missing digits, trailing characters, a
    // decimal point, a doubled sign or a value beyond int each refuse it.
    for (const char* bad : {"", "分", "abc", "10分x", "1.5分", "99999999999分", "--3分"}) {
        EXPECT_EQ(parse_main_time_minutes(bad), std::nullopt) << bad;
    }
    for (const char* bad : {"秒", "秒読み", "30s"}) {
        EXPECT_EQ(parse_byo_time_seconds(bad), std::nullopt) << bad;
    }
    // "無制限" is how format_time_display writes zero periods, yet it is not accepted as input; only
    // a single "∞" is.
    for (const char* bad : {"回", "∞∞", "無制限"}) {
        EXPECT_EQ(parse_byo_periods(bad), std::nullopt) << bad;
    }
}

TEST(KomiTextTest, ParseChecksFiveThenSix) {
    // The parser looks for a digit anywhere in the text, so "65" gives 5.5 because five is tested
    // before six. Text with neither digit gives 7.5.
    const std::vector<std::pair<const char*, double>> cases = {
        {"6目半", 6.5}, {"5目半", 5.5}, {"7目半", 7.5}, {"", 7.5}, {"65", 5.5}, {"nine", 7.5},
    };
    for (const auto& [text, komi] : cases) EXPECT_EQ(parse_komi(text), komi) << text;
}

TEST(KomiTextTest, DisplayShowsTheIntegerPart) {
    // The half is always written, so 6.0 and 6.5 show the same text and the display cannot be used
    // to recover an arbitrary komi. NaN and infinity have no integer part to show and take the
    // default text.
    EXPECT_EQ(format_komi_display(7.5), "7目半");
    EXPECT_EQ(format_komi_display(0.5), "0目半");
    EXPECT_EQ(format_komi_display(6.0), "6目半");
    EXPECT_EQ(format_komi_display(std::nan("")), "7目半");
    EXPECT_EQ(format_komi_display(std::numeric_limits<double>::infinity()), "7目半");
}

TEST(TimeDisplayTest, OfferListDescriptions) {
    struct Case {
        const char* time_control;
        int main_time, byo_time, byo_periods, increment;
        const char* text;
    };
    // Main time is cut to whole minutes: 119 seconds shows as 1 minute, and 59 shows as none. Zero
    // periods reads as unlimited, and an empty time control is treated as byoyomi. Fischer minutes
    // are padded to two places, which is where the space after the bracket comes from.
    const std::vector<Case> cases = {
        {"byoyomi", 600, 30, 5, 0, "10分・秒読み30秒（5回）"},
        {"byoyomi", 0, 30, 0, 0, "なし・秒読み30秒（無制限）"},
        {"byoyomi", 59, 10, 1, 0, "なし・秒読み10秒（1回）"},
        {"byoyomi", 119, 60, 10, 0, "1分・秒読み60秒（10回）"},
        {"", 600, 30, 5, 0, "10分・秒読み30秒（5回）"},
        {"fischer", 300, 0, 0, 10, "Fischer( 5分+10秒)"},
        {"fischer", 0, 0, 0, 0, "Fischer( 0分+0秒)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_time_display(c.time_control, c.main_time, c.byo_time, c.byo_periods,
                                      c.increment),
                  c.text);
    }
    // The increment can be left out of the call for byoyomi, where it does not appear in the text.
    EXPECT_EQ(format_time_display("byoyomi", 1800, 30, 3), "30分・秒読み30秒（3回）");
}

}  // namespace
}  // namespace jorvo
