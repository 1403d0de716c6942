/*
 * Checks the colour lookup of the light and dark themes. The current theme is one setting for the
 * whole process: set_theme changes it, and T and T_rgb then answer from it, as text or as three
 * channels. Names and keys that do not exist are tolerated, not reported as errors.
 */
#include "base/theme.h"

#include <gtest/gtest.h>

#include <regex>

namespace jorvo {
namespace {

class Theme : public ::testing::Test {
  protected:
    // The theme outlives the test, so it is put back for whatever runs next.
    void TearDown() override { set_theme("light"); }
};

TEST_F(Theme, BothThemesHoldEveryKeyAsAColour) {
    const auto keys = theme_keys();
    // Adding or removing a key means changing this number as well.
    EXPECT_EQ(keys.size(), 47u);
    // "red" is the only colour name allowed; the rest must be six hex digits.
    const std::regex colour("#[0-9a-fA-F]{6}|red");
    for (const char* theme : {"light", "dark"}) {
        set_theme(theme);
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(theme) + " " + key);
            EXPECT_TRUE(std::regex_match(T(key), colour)) << T(key);
            for (int channel : T_rgb(key)) {
                EXPECT_GE(channel, 0);
                EXPECT_LE(channel, 255);
            }
        }
    }
}

TEST_F(Theme, ValuesFollowTheCurrentTheme) {
    struct Case {
        const char* key;
        const char* dark;
        const char* light;
    };
    const std::vector<Case> cases = {
        {"root_bg", "#1a1a1a", "#f5f5f5"},       {"error_red", "#FF4444", "#CC0000"},
        {"toolbar_bg", "#f0f0f0", "#e8e8e8"},    {"overlay_red", "red", "#CC0000"},
        {"delete_fg", "#e0e0e0", "#ffffff"},     {"accent_gold", "#DCB35C", "#DCB35C"},
        {"combo_list_bg", "#2a2a2a", "#ffffff"}, {"timer_byoyomi", "#FF4444", "#CC0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Switching twice per key shows that nothing from the earlier theme is kept.
        set_theme("dark");
        EXPECT_EQ(T(c.key), c.dark);
        set_theme("light");
        EXPECT_EQ(T(c.key), c.light);
    }
}

TEST_F(Theme, TriplesAndNamedColoursReadAsRgb) {
    set_theme("dark");
    // These keys hold number triples, while the two below are converted from a name and from hex.
    EXPECT_EQ(T_rgb("panel_bg_rgb"), (std::array<int, 3>{30, 30, 30}));
    EXPECT_EQ(T_rgb("board_bg_rgb"), (std::array<int, 3>{244, 206, 120}));
    EXPECT_EQ(T_rgb("overlay_red"), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(T_rgb("accent_gold"), (std::array<int, 3>{0xDC, 0xB3, 0x5C}));
    set_theme("light");
    EXPECT_EQ(T_rgb("panel_bg_rgb"), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(Theme, UnknownNamesAndKeysChangeNothing) {
    set_theme("dark");
    set_theme("blue");
    EXPECT_EQ(get_theme(), "dark");
    // An unknown key gives magenta, which stands out on screen.
    EXPECT_EQ(T("no_such_key"), "#ff00ff");
}

}  // namespace
}  // namespace jorvo
