// The server's clocks charged with measured time: what a move costs, when a clock runs out, and
// what the snapshots carry.

#include "realtime/measured_clock.h"

#include <gtest/gtest.h>

namespace jorvo::server::realtime {
namespace {

using namespace std::chrono_literals;
using Duration = MeasuredClock::Duration;

MatchSettings byoyomi(int main_time, int byo_time, int periods) {
    MatchSettings s;
    s.time_control = "byoyomi";
    s.main_time = main_time;
    s.byo_time = byo_time;
    s.byo_periods = periods;
    return s;
}

MatchSettings fischer(int main_time, int increment) {
    MatchSettings s;
    s.time_control = "fischer";
    s.main_time = main_time;
    s.byo_time = 0;
    s.byo_periods = 0;
    s.fischer_increment = increment;
    return s;
}

TEST(MeasuredClock, EachMoveCostsWhatItTookNotWholeSeconds) {
    MeasuredClock clock(fischer(60, 0));
    for (int move = 0; move < 5; ++move) {
        ASSERT_TRUE(clock.charge(400ms));
        clock.moved();
    }
    EXPECT_EQ(clock.reading().remaining, 58s);
    // A turn that ran 1.25 s shows 56.75 s left, before it is charged.
    EXPECT_EQ(clock.reading(1250ms).remaining, 56750ms);
    EXPECT_EQ(clock.reading().remaining, 58s);
}

TEST(MeasuredClock, ByoyomiFollowsTheRulesOfThePlayersClocks) {
    struct Case {
        const char* what;
        MatchSettings settings;
        std::vector<Duration> turns;  // each charged, then the move made
        Duration remaining, byo_remaining;
        int periods_left;
        bool in_byoyomi, expired;
    };
    const std::vector<Case> cases = {
        {"main time only", byoyomi(60, 30, 3), {10s, 500ms}, 49500ms, 30s, 3, false, false},
        // What the main time leaves over runs in the first period, which starts full.
        {"into byoyomi", byoyomi(60, 30, 3), {61500ms}, 0s, 30s, 3, true, false},
        {"main time to the end", byoyomi(60, 30, 3), {60s}, 0s, 30s, 3, true, false},
        // A move within the period starts it over; a period is used up only when it runs out.
        {"period starts over",
         byoyomi(10, 30, 3),
         {10s, 29900ms, 29900ms},
         0s,
         30s,
         3,
         true,
         false},
        {"one period used up", byoyomi(10, 30, 3), {10s, 30s}, 0s, 30s, 2, true, false},
        {"two used in one turn", byoyomi(10, 30, 3), {10s, 70s}, 0s, 30s, 1, true, false},
        {"the last period runs out", byoyomi(10, 30, 3), {10s, 90s}, 0s, 0s, 0, true, true},
        {"periods that never run out", byoyomi(10, 30, 0), {10s, 1000s}, 0s, 30s, 0, true, false},
        {"periods of no length", byoyomi(10, 0, 3), {10s}, 0s, 0s, 0, true, true},
        {"no main time", byoyomi(0, 30, 1), {29s}, 0s, 30s, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeasuredClock clock(c.settings);
        bool ok = true;
        for (auto turn : c.turns) {
            ok = clock.charge(turn);
            clock.moved();
        }
        const auto shown = clock.reading();
        EXPECT_EQ(ok, !c.expired);
        EXPECT_EQ(shown.expired, c.expired);
        EXPECT_EQ(shown.in_byoyomi, c.in_byoyomi);
        EXPECT_EQ(shown.remaining, c.remaining);
        EXPECT_EQ(shown.byo_periods_left, c.periods_left);
        // The period of the last move starts over unless the clock ran out.
        EXPECT_EQ(shown.byo_remaining, c.byo_remaining);
    }
}

TEST(MeasuredClock, FischerAddsTheIncrementAfterEachMoveAndRunsOutAtZero) {
    MeasuredClock clock(fischer(60, 10));
    ASSERT_TRUE(clock.charge(15500ms));
    clock.moved();
    EXPECT_EQ(clock.reading().remaining, 54500ms);
    EXPECT_EQ(clock.reading().byo_periods_left, 0);
    EXPECT_FALSE(clock.reading().in_byoyomi);
    EXPECT_FALSE(clock.charge(54500ms));
    clock.moved();  // no increment once run out
    EXPECT_TRUE(clock.reading().expired);
    EXPECT_EQ(clock.reading().remaining, 0s);
    EXPECT_FALSE(clock.charge(0s));
}

// The timer that ends a game on time waits time_left(): a turn that long must run the clock
// out, one a moment shorter must not.
TEST(MeasuredClock, TimeLeftIsExactlyWhenTheClockRunsOut) {
    struct Case {
        const char* what;
        MatchSettings settings;
        std::vector<Duration> before;  // turns already played
    };
    const std::vector<Case> cases = {
        {"fischer", fischer(60, 5), {12345ms}},
        {"main time and periods", byoyomi(60, 30, 3), {1500ms}},
        {"in byoyomi", byoyomi(10, 30, 3), {10s, 40s, 12300ms}},
        {"the last period", byoyomi(0, 10, 1), {3s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeasuredClock clock(c.settings);
        for (auto turn : c.before) {
            ASSERT_TRUE(clock.charge(turn));
            clock.moved();
        }
        const auto left = clock.time_left();
        ASSERT_TRUE(left);
        EXPECT_FALSE(clock.reading(*left - 1ns).expired);
        EXPECT_TRUE(clock.reading(*left).expired);
    }
    EXPECT_FALSE(MeasuredClock(byoyomi(10, 30, 0)).time_left()) << "periods that never run out";
}

TEST(MeasuredClock, SnapshotsWaitForTheNextWholeSecondOfTheRunningPeriod) {
    MeasuredClock clock(byoyomi(10, 30, 3));
    EXPECT_EQ(clock.until_next_second(0s), 1s);
    EXPECT_EQ(clock.until_next_second(400ms), 600ms);
    ASSERT_TRUE(clock.charge(2600ms));  // 7.4 s left
    clock.moved();
    EXPECT_EQ(clock.until_next_second(0s), 400ms);
    // Past the main time the period's own seconds count.
    EXPECT_EQ(clock.until_next_second(7600ms), 800ms);
}

TEST(MeasuredClock, SnapshotMembersCarryTenthsAndWholeSecondsAsIntegers) {
    EXPECT_EQ(tenths_of_seconds(59600ms).dump(), "59.6");
    EXPECT_EQ(tenths_of_seconds(59960ms).dump(), "60");
    EXPECT_EQ(tenths_of_seconds(60s).dump(), "60");
    EXPECT_EQ(tenths_of_seconds(-3s).dump(), "0");
    EXPECT_TRUE(tenths_of_seconds(60s).is_number_integer());

    MeasuredClock clock(byoyomi(10, 30, 5));
    auto member = snapshot_member(clock.reading(12300ms));
    EXPECT_EQ(member["remaining"], 0);
    EXPECT_EQ(member["byo_remaining"].get<double>(), 27.7);
    EXPECT_EQ(member["byo_periods_left"], 5);
    EXPECT_EQ(member["in_byoyomi"], true);

    // Written as text, the member is the same object.
    for (const Duration running : {0ms, 1234ms, 9960ms, 12300ms, 10000000ms}) {
        std::string text;
        append_snapshot_member(text, clock.reading(running));
        EXPECT_EQ(nlohmann::json::parse(text), snapshot_member(clock.reading(running))) << text;
    }
}

TEST(MeasuredClock, AdoptsWhatAClientReports) {
    MeasuredClock clock(byoyomi(300, 30, 5));
    ClockStateUpdate update;
    update.remaining = 0;
    update.byo_remaining = 12;
    update.byo_periods_left = 2;
    update.in_byoyomi = true;
    clock.adopt(update);
    const auto shown = clock.reading();
    EXPECT_EQ(shown.remaining, 0s);
    EXPECT_EQ(shown.byo_remaining, 12s);
    EXPECT_EQ(shown.byo_periods_left, 2);
    EXPECT_TRUE(shown.in_byoyomi);
    // Fischer clocks take the time alone.
    MeasuredClock f(fischer(300, 10));
    f.adopt(update);
    EXPECT_EQ(f.reading().remaining, 0s);
    EXPECT_FALSE(f.reading().in_byoyomi);
}

}  // namespace
}  // namespace jorvo::server::realtime
