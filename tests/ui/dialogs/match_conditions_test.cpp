// Where the match dialog's conditions start from and the offer they make.

#include "ui/dialogs/match_conditions.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace jorvo {
namespace {

using json = nlohmann::json;

// Checks how the dialog's box texts are chosen and turned into an offer. Administrator numbers
// from a config file become optional box texts, which are merged with the user's saved choice and
// the built-in values. The merged texts are then read back as the seconds, counts and half points
// of a match offer, or written out as the JSON that a later dialog starts from. The tests take
// these stages one at a time, so no window is opened.
TEST(MatchConditions, AdministratorDefaultsAsBoxTexts) {
    struct Case {
        json config;
        AdminMatchDefaults expected;
    };
    // The komi text drops the sign, so -5.5 gives 5目半, and it shows the half only when the
    // fraction is close to one half: 6.509 still gives 6目半, while 6.6 gives 6目. A number held in a
    // string is read as a number, "15" becoming 15分. A word such as "soon" leaves its box unset,
    // as a missing key does.
    const Case cases[] = {
        {{{"default_main_time_min", 20},
          {"default_byoyomi_sec", 40},
          {"default_byoyomi_count", 3},
          {"default_komi", 6.5}},
         {"20分", "40秒", "3回", "6目半"}},
        {{{"default_komi", 7}}, {std::nullopt, std::nullopt, std::nullopt, "7目"}},
        {{{"default_komi", -5.5}}, {std::nullopt, std::nullopt, std::nullopt, "5目半"}},
        {{{"default_komi", 6.509}}, {std::nullopt, std::nullopt, std::nullopt, "6目半"}},
        {{{"default_komi", 6.6}}, {std::nullopt, std::nullopt, std::nullopt, "6目"}},
        {{{"default_main_time_min", "15"}, {"default_byoyomi_sec", "soon"}},
         {"15分", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        const AdminMatchDefaults got = admin_match_defaults(c.config);
        EXPECT_EQ(got.main_time, c.expected.main_time) << c.config.dump();
        EXPECT_EQ(got.byo_time, c.expected.byo_time) << c.config.dump();
        EXPECT_EQ(got.byo_periods, c.expected.byo_periods) << c.config.dump();
        EXPECT_EQ(got.komi, c.expected.komi) << c.config.dump();
    }
}

TEST(MatchConditions, SavedChoiceThenAdministratorThenBuiltIn) {
    const AdminMatchDefaults admin{"20分", "40秒", "3回", "6目半"};
    struct Case {
        const char* what;
        json saved;
        AdminMatchDefaults defaults;
        MatchConditionTexts expected;
    };
    // A saved text of the right type that the dialog cannot use falls to the built-in value, not
    // to the administrator's: periods of ∞ give 5回 although the administrator has 3回. A saved
    // value of the wrong type counts as not saved, so there the administrator's 20分 applies.
    const Case cases[] = {
        {"built-in", nullptr, {}, {"10分", "30秒", "5回", "7目半", true}},
        {"administrator", nullptr, admin, {"20分", "40秒", "3回", "6目半", true}},
        {"saved beats administrator, box by box",
         {{"main_time", "Fischer"}, {"komi", "5目半"}, {"winrate", false}},
         admin,
         {"Fischer", "40秒", "3回", "5目半", false}},
        {"periods not offered", {{"byo_periods", "∞"}}, admin, {"20分", "40秒", "5回", "6目半"}},
        // Komi is a half point throughout; a whole one would be shown as 7 and played as 7.5.
        {"whole-point komi",
         nullptr,
         {std::nullopt, std::nullopt, std::nullopt, "7目"},
         {"10分", "30秒", "5回", "7目半"}},
        {"long main time and byoyomi kept",
         nullptr,
         {"90分", "120秒", "12回", std::nullopt},
         {"90分", "120秒", "5回", "7目半"}},
        {"beyond what the server takes",
         {{"main_time", "2000分"}, {"byo_time", "0秒"}},
         {},
         {"10分", "30秒", "5回", "7目半"}},
        {"saved values of the wrong type",
         {{"main_time", 5}, {"winrate", "no"}},
         admin,
         {"20分", "40秒", "3回", "6目半", true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initial_match_conditions(c.saved, c.defaults), c.expected) << c.what;
    }
}

TEST(MatchConditions, TheCopyBesideTheProgramComesFirst) {
    testing::TempDir dir;
    const auto install = dir.path() / "install.json";
    const auto data = dir.path() / "data.json";
    // The files are written in this order to show the search: a missing first file is skipped, an
    // existing one wins. A first file that exists but does not parse ends the search, so the 5.5
    // in the second file is not used.
    testing::write_whole_file(data, R"({"default_komi": 5.5})");
    EXPECT_EQ(read_admin_match_defaults({install, data}).komi, "5目半") << "install copy missing";
    testing::write_whole_file(install, R"({"default_komi": 6.5})");
    EXPECT_EQ(read_admin_match_defaults({install, data}).komi, "6目半");
    testing::write_whole_file(install, "{ not json");
    EXPECT_EQ(read_admin_match_defaults({install, data}).komi, std::nullopt)
        << "an unreadable file gives no defaults";
}

TEST(MatchConditions, TheOfferOfTheChosenTexts) {
    // The Fischer terms are main time and increment in seconds. They are passed in because the box
    // text "Fischer" holds no numbers, while 15分 gives its own 900 seconds.
    const std::pair<int, int> fischer{420, 7};
    EXPECT_EQ(match_settings_from_texts({"15分", "40秒", "3回", "5目半"}, fischer),
              (MatchSettings{900, 40, 3, 5.5, "byoyomi", 0}));
    // Fischer takes the server's terms whatever the byoyomi boxes show.
    EXPECT_EQ(match_settings_from_texts({"Fischer", "60秒", "10回", "6目半"}, fischer),
              (MatchSettings{420, 0, 0, 6.5, "fischer", 7}));
    EXPECT_EQ(match_conditions_json({"Fischer", "60秒", "10回", "6目半", false}),
              (json{{"main_time", "Fischer"},
                    {"byo_time", "60秒"},
                    {"byo_periods", "10回"},
                    {"komi", "6目半"},
                    {"winrate", false}}));
}

}  // namespace
}  // namespace jorvo
