/*
 * Checks how values the program keeps in Japanese are shown in the player's language: game
 * conditions, results, running clocks and offered time settings. Each function reads the current
 * language, so set_language comes before the call it affects, and the fixture puts Japanese back
 * afterwards.
 */
#include "base/shown_values.h"

#include <gtest/gtest.h>

#include "base/lang.h"

namespace jorvo {
namespace {

class ShownValues : public ::testing::Test {
  protected:
    void TearDown() override { set_language("ja"); }
};

// Japanese stays exactly as the program keeps it; the other languages write it their way, and
// texts of another form (a record's own) are left alone.
TEST_F(ShownValues, ConditionValuesAndResultsInEachLanguage) {
    // Serves both tables: the first goes through shown_value, the second through shown_result.
    struct Case {
        const char* language;
        const char* value;
        const char* shown;
    };
    // 目半 adds half a point, so 7目半 is 7.5 in English and Chinese, while Korean keeps a word for
    // the half. A unit without a number, or with a letter before the number, is not recognised and
    // stays as it is.
    const std::vector<Case> values = {
        {"ja", "10分", "10分"},   {"en", "10分", "10 min"},     {"zh", "10分", "10分钟"},
        {"ko", "10分", "10분"},   {"en", "30秒", "30 s"},       {"ko", "30秒", "30초"},
        {"en", "5回", "5×"},      {"zh", "5回", "5次"},         {"ko", "5回", "5회"},
        {"ja", "7目半", "7目半"}, {"en", "7目半", "7.5"},       {"ko", "6目半", "6집반"},
        {"zh", "7目半", "7.5目"}, {"en", "Fischer", "Fischer"}, {"en", "∞", "∞"},
        {"en", "分", "分"},       {"en", "x10分", "x10分"},
    };
    for (const auto& c : values) {
        SCOPED_TRACE(std::string(c.language) + " " + c.value);
        set_language(c.language);
        EXPECT_EQ(shown_value(c.value), c.shown);
    }
    // 半目 without a number is 0.5. The winner's colour may be missing, and the の after it is
    // optional. A result of no known form, such as the loss by disconnection, is shown unchanged
    // even in English.
    const std::vector<Case> results = {
        {"ja", "白の8目半勝ち", "白の8目半勝ち"},
        {"en", "白の8目半勝ち", "White wins by 8.5 points"},
        {"en", "黒3目勝ち", "Black wins by 3 points"},
        {"ko", "白の12目半勝ち", "백 12집반 승"},
        {"zh", "黒の半目勝ち", "黑胜0.5目"},
        {"en", "6目半勝ち", "Wins by 6.5 points"},
        {"en", "黒中押し勝ち", "Black wins by resignation"},
        {"ko", "白時間切れ勝ち", "백 시간승"},
        {"en", "持碁", "Draw"},
        {"en", "白の2目半勝ち（簡易計算）", "White wins by 2.5 points (estimate)"},
        {"en", "B+R", "B+R"},
        {"en", "白の接続切れ負け", "白の接続切れ負け"},
    };
    for (const auto& c : results) {
        SCOPED_TRACE(std::string(c.language) + " " + c.value);
        set_language(c.language);
        EXPECT_EQ(shown_result(c.value), c.shown);
    }
}

TEST_F(ShownValues, ClockLabelsAndOfferTimeText) {
    // The timers' fields are set by hand, so the labels can be checked without any time passing.
    ByoyomiTimer byoyomi(0, 30, 5);
    byoyomi.in_byoyomi = true;
    byoyomi.byo_remaining = 29;
    byoyomi.byo_periods_left = 4;
    // Created with 0 periods: its label below gives only the seconds and no count of periods left.
    ByoyomiTimer sudden(0, 30, 0);
    sudden.in_byoyomi = true;
    sudden.byo_remaining = 12;
    FischerTimer fischer(125, 10);
    FischerTimer expired(0, 10);
    expired.expired = true;

    // Compared with display_text rather than a literal, so the Japanese label must stay identical
    // to the clock's own.
    EXPECT_EQ(shown_clock_text(GameClock(byoyomi)), display_text(GameClock(byoyomi)));
    // 125 seconds are 2 minutes and 5 seconds, the seconds padded to two digits.
    EXPECT_EQ(shown_clock_text(GameClock(fischer)), "2:05");
    // The main time comes in seconds, 600 shown as 10分, followed by the period length and the
    // number of periods; the last argument is the Fischer increment.
    EXPECT_EQ(shown_time_text("byoyomi", 600, 30, 5, 0), "10分・秒読み30秒（5回）");
    EXPECT_EQ(shown_time_text("fischer", 300, 0, 0, 10), "Fischer( 5分+10秒)");
    set_language("en");
    EXPECT_EQ(shown_clock_text(GameClock(byoyomi)), "Byoyomi 29s (4 left)");
    EXPECT_EQ(shown_clock_text(GameClock(sudden)), "Byoyomi 12s");
    EXPECT_EQ(shown_clock_text(GameClock(expired)), "Time up");
    EXPECT_EQ(shown_time_text("byoyomi", 600, 30, 5, 0), "10 min + byoyomi 30s (5×)");
    // Zero is put into words: no main time reads "none", and 0 periods reads "unlimited".
    EXPECT_EQ(shown_time_text("byoyomi", 0, 30, 0, 0), "none + byoyomi 30s (unlimited)");
    set_language("ko");
    EXPECT_EQ(shown_clock_text(GameClock(byoyomi)), "초읽기 29초 (4회 남음)");
    EXPECT_EQ(shown_time_text("fischer", 300, 0, 0, 10), "피셔 5분+10초");
}

}  // namespace
}  // namespace jorvo
