// How long the engine thinks for a move under each kind of clock, and the GTP clock commands.

#include "search/time_controls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorvo::go_engine {
namespace {

struct PlanCase {
    const char* name;
    TimeControls clock;
    int stones;
    double lag_buffer;
    double min, recommended, max;
};

TimeControls after_time_left(TimeControls clock, double seconds, int stones) {
    EXPECT_FALSE(clock.apply_time_left(seconds, stones));
    return clock;
}

TEST(TimeControlsTest, PlansEachKindOfClockAsKataGoDoes) {
    // On an empty board about 181 of our moves are left for absolute time and 143 for Fischer.
    const PlanCase cases[] = {
        {"absolute", TimeControls::absolute(600), 0, 0, 0, 600 / 181.475, 120},
        {"absolute late in the game", TimeControls::absolute(60), 300, 0, 0, 60 / 42.075, 12},
        {"Fischer", TimeControls::fischer(300, 10), 0, 0, 0, 10 + 290 / 142.875, 68},
        {"Fischer below the increment", TimeControls::fischer(5, 10), 0, 0, 0, 5, 5},
        // The last of five Japanese periods: all of it, less the lag buffer.
        {"byo-yomi period", after_time_left(TimeControls::byoyomi(0, 30, 5, 1), 30, 5), 100, 1, 29,
         29, 29},
        // A Canadian period of 25 stones in 300 s with 10 stones left in 60 s.
        {"Canadian period", after_time_left(TimeControls::byoyomi(600, 300, 1, 25), 60, 10), 100, 0,
         0, 6, 60 / 7.75},
    };
    for (const auto& c : cases) {
        auto plan = plan_move_time(c.clock, c.stones, c.lag_buffer);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_NEAR(plan->min, c.min, 1e-6) << c.name;
        EXPECT_NEAR(plan->recommended, c.recommended, 1e-6) << c.name;
        EXPECT_NEAR(plan->max, c.max, 1e-6) << c.name;
    }
}

TEST(TimeControlsTest, MainTimeBeforeByoYomiIsSpentWithPeriodsInReserve) {
    // 10 minutes and 5 x 30 s: main time is spread over fewer moves than the game has left
    // (about 600 / 30 / e, stretched), more than a period each, as the periods remain.
    auto plan = plan_move_time(TimeControls::byoyomi(600, 30, 5, 1), 50, 0.5);
    ASSERT_TRUE(plan);
    EXPECT_NEAR(plan->recommended, 600 / (600 / 30 * std::exp(-1.0) * 1.75) - 0.5, 1e-6);
    EXPECT_GT(plan->recommended, 30.0);
    EXPECT_LE(plan->recommended, plan->max);
    EXPECT_DOUBLE_EQ(plan->min, 0.0);

    // With only a sliver of main time left, a period is about to start anyway: the limit is
    // rounded up to use the sliver and the period.
    TimeControls nearly_out = TimeControls::byoyomi(600, 30, 5, 1);
    ASSERT_FALSE(nearly_out.apply_time_left(2, 0));
    SearchParams params;
    const auto limit = search_time_for_move(nearly_out, params, 200, 200);
    ASSERT_TRUE(limit);
    EXPECT_GT(*limit, 2.0);
    EXPECT_LE(*limit, 32.0);
}

TEST(TimeControlsTest, LagBufferIsKeptBack) {
    const auto plain = plan_move_time(TimeControls::absolute(600), 0, 0);
    const auto buffered = plan_move_time(TimeControls::absolute(600), 0, 3);
    ASSERT_TRUE(plain && buffered);
    EXPECT_NEAR(buffered->max, plain->max - 3 - 3 / 5.0, 1e-6);
    EXPECT_LT(buffered->recommended, plain->recommended);
    // Less time left than twice the buffer: at most half of what there is.
    const auto short_time = plan_move_time(TimeControls::fischer(2, 5), 0, 3);
    ASSERT_TRUE(short_time);
    EXPECT_GT(short_time->recommended, 0.0);
    EXPECT_LE(short_time->recommended, 1.0);
    EXPECT_LE(short_time->max, 1.0);
}

TEST(TimeControlsTest, GtpClockCommands) {
    EXPECT_TRUE(TimeControls::from_time_settings(0, 10, 0).unlimited())
        << "overtime without stones means no limit";
    EXPECT_FALSE(TimeControls::from_time_settings(300, 0, 0).has_overtime());
    EXPECT_FALSE(TimeControls::from_time_settings(300, 0, 0).unlimited());
    EXPECT_TRUE(TimeControls::from_time_settings(300, 30, 5).has_overtime());
    EXPECT_EQ(TimeControls::from_kgs_byoyomi(300, 30, 5).num_stones_per_period, 1);
    EXPECT_EQ(TimeControls::from_kgs_byoyomi(300, 30, 5).original_num_periods, 5);
    EXPECT_FALSE(TimeControls::from_kgs_byoyomi(300, 30, 0).has_overtime());
    EXPECT_EQ(TimeControls::from_kgs_canadian(300, 60, 20).num_stones_per_period, 20);
    EXPECT_TRUE(TimeControls::none().unlimited());
    EXPECT_FALSE(search_time_for_move(TimeControls::none(), SearchParams{}, 0, 0));

    TimeControls absolute = TimeControls::absolute(300);
    EXPECT_EQ(absolute.apply_time_left(30, 1).value_or(""),
              "stones left in period is > 0 but the time control used does not have any "
              "overtime periods");

    // KGS's Japanese byo-yomi reports periods left as stones.
    TimeControls japanese = TimeControls::from_kgs_byoyomi(300, 30, 5);
    ASSERT_FALSE(japanese.apply_time_left(25, 3));
    EXPECT_TRUE(japanese.in_overtime);
    EXPECT_EQ(japanese.num_periods_left_including_current, 3);
    EXPECT_EQ(japanese.num_stones_left_in_period, 1);
    ASSERT_FALSE(japanese.apply_time_left(100, 0));
    EXPECT_FALSE(japanese.in_overtime);
    EXPECT_EQ(japanese.num_periods_left_including_current, 5);
}

TEST(TimeControlsTest, MidgameFactorGivesTheMiddleOfTheGameMoreTime) {
    SearchParams params;
    params.midgame_time_factor = 2.0;
    const TimeControls clock = TimeControls::absolute(1200);
    const auto opening = search_time_for_move(clock, params, 0, 0);
    const auto middle = search_time_for_move(clock, params, 0, 130);
    ASSERT_TRUE(opening && middle);
    EXPECT_NEAR(*middle, 2.0 * *opening, 1e-9);
}

}  // namespace
}  // namespace jorvo::go_engine
