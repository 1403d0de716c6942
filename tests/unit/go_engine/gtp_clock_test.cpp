// How long a GTP move may take under each clock the controller describes, and the time
// commands it refuses.

#include "gtp_clock.h"

#include <gtest/gtest.h>

namespace jorvo::go_engine {
namespace {

struct BudgetCase {
    const char* what;
    std::vector<std::string> settings;  // kgs-time_settings arguments; empty: none sent
    std::vector<std::string> left;      // time_left arguments; empty: none sent
    int turn;
    double lag;
    double low, high;  // the budget lies in [low, high]; low < 0: no budget
};

class GtpClockBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(GtpClockBudget, StaysWithinTheClock) {
    const BudgetCase& c = GetParam();
    GtpClock clock;
    if (!c.settings.empty()) {
        ASSERT_TRUE(clock.kgs_time_settings(c.settings).ok);
    }
    if (!c.left.empty()) {
        ASSERT_TRUE(clock.time_left(c.left).ok);
    }
    SearchParams params;
    params.lag_buffer = c.lag;
    const auto budget = clock.move_budget('B', params, c.turn, c.turn);
    if (c.low < 0) {
        EXPECT_FALSE(budget) << c.what;
        return;
    }
    ASSERT_TRUE(budget) << c.what;
    EXPECT_GE(*budget, c.low) << c.what;
    EXPECT_LE(*budget, c.high) << c.what;
}

// The planning itself is the search's; here the GTP commands must reach it: each budget uses
// the clock it was told about and stays within what that clock leaves.
INSTANTIATE_TEST_SUITE_P(
    Clocks, GtpClockBudget,
    ::testing::Values(
        BudgetCase{"no clock", {}, {}, 10, 0, -1, -1},
        BudgetCase{
            "byoyomi period", {"byoyomi", "600", "30", "5"}, {"B", "30", "1"}, 150, 2, 15, 28},
        BudgetCase{"byoyomi period nearly gone",
                   {"byoyomi", "600", "30", "5"},
                   {"B", "3", "1"},
                   150,
                   2,
                   0,
                   3},
        BudgetCase{"main time before byoyomi",
                   {"byoyomi", "600", "30", "5"},
                   {"B", "600", "0"},
                   60,
                   2,
                   5,
                   60},
        BudgetCase{
            "main time nearly out", {"byoyomi", "600", "30", "5"}, {"B", "1", "0"}, 200, 0, 0, 31},
        BudgetCase{"absolute", {"absolute", "300"}, {"B", "300", "0"}, 0, 1, 0.2, 30}));

TEST(GtpClock, RefusesStonesWithoutOvertimeAndMalformedSettings) {
    GtpClock clock;
    EXPECT_FALSE(clock.time_left({"B", "30", "1"}).ok);
    EXPECT_FALSE(clock.kgs_time_settings({"byoyomi", "600", "30"}).ok);
    EXPECT_FALSE(clock.kgs_time_settings({"fortnightly"}).ok);
    EXPECT_FALSE(clock.time_left({"purple", "30", "0"}).ok);
    ASSERT_TRUE(clock.kgs_time_settings({"byoyomi", "600", "30", "5"}).ok);
    EXPECT_TRUE(clock.time_left({"W", "30", "1"}).ok);
    ASSERT_TRUE(clock.time_settings({"300", "0", "0"}).ok);
    EXPECT_FALSE(clock.time_left({"W", "30", "1"}).ok);
}

}  // namespace
}  // namespace jorvo::go_engine
