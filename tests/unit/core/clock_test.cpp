/*
 * Runs the two game clocks second by second: one with main time followed by byoyomi periods, one
 * that adds an increment after each move. A tick takes one second and returns whether time is
 * left, on_move reports a played move, and expiry is final for both. GameClock holds either kind,
 * and free functions tick it, read its state and apply a snapshot to it. The tests count ticks
 * exactly, because the step from one phase to the next is where a second is easily lost or charged
 * twice.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/time_control.h"

namespace jorvo {
namespace {

// Ticks n times and returns how many of those ticks reported time left.
int tick_n(auto& clock, int n) {
    int alive = 0;
    // Keeps ticking after expiry, so a result below n tells how many ticks passed before time ran
    // out.
    for (int i = 0; i < n; ++i) alive += clock.tick() ? 1 : 0;
    return alive;
}

TEST(TimeControlTest, NamesAndDisplayChoices) {
    EXPECT_EQ(TimeControl(TimeControl::BYOYOMI).value(), "byoyomi");
    EXPECT_EQ(TimeControl(TimeControl::FISCHER).value(), "fischer");
    EXPECT_EQ(TimeControl::from_display("Fischer"), TimeControl::FISCHER);
    // Only the exact text "Fischer" selects that mode; other spellings, the minute choices and an
    // empty text all mean byoyomi.
    for (const char* other : {"10分", "0分", "fischer", "", "FISCHER"}) {
        EXPECT_EQ(TimeControl::from_display(other), TimeControl::BYOYOMI) << other;
    }
    EXPECT_EQ(TimeControl::from_value("fischer"), TimeControl(TimeControl::FISCHER));
    EXPECT_EQ(TimeControl::from_value("byoyomi"), TimeControl(TimeControl::BYOYOMI));
    // from_value is stricter than from_display: an unknown name gives no value instead of a
    // default.
    EXPECT_EQ(TimeControl::from_value("Fischer"), std::nullopt);
}

TEST(ByoyomiTimerTest, StartsWithFullMainTimeAndPeriods) {
    const ByoyomiTimer t;
    EXPECT_EQ(t.main_time, 600);
    EXPECT_EQ(t.remaining, 600);
    EXPECT_EQ(t.byo_remaining, 30);
    EXPECT_EQ(t.byo_periods_left, 5);
    EXPECT_FALSE(t.in_byoyomi);
    EXPECT_FALSE(t.expired);
    EXPECT_FALSE(t._byoyomi_start_announced);
    EXPECT_EQ(t.display_text(), "10:00");
}

TEST(ByoyomiTimerTest, SecondThatEmptiesMainTimeIsNotTakenFromThePeriod) {
    ByoyomiTimer t(3, 30, 3);
    EXPECT_EQ(tick_n(t, 2), 2);
    EXPECT_EQ(t.remaining, 1);
    EXPECT_EQ(t.display_text(), "0:01");
    // The third tick takes the last second of main time and switches to byoyomi, but the period
    // stays at its full 30.
    EXPECT_TRUE(t.tick());
    EXPECT_TRUE(t.in_byoyomi);
    EXPECT_EQ(t.remaining, 0);
    EXPECT_EQ(t.byo_remaining, 30);
    EXPECT_EQ(t.byo_periods_left, 3);
    EXPECT_EQ(t.display_text(), "秒読み 30秒 (残3回)");
}

TEST(ByoyomiTimerTest, ZeroMainTimeEntersByoyomiOnFirstTick) {
    ByoyomiTimer t(0, 20, 2);
    EXPECT_EQ(t.display_text(), "0:00");
    // With no main time the first tick only makes the switch, so it costs nothing from the period.
    // Later tests count this as one extra tick.
    EXPECT_TRUE(t.tick());
    EXPECT_TRUE(t.in_byoyomi);
    EXPECT_EQ(t.byo_remaining, 20);
    EXPECT_EQ(t.byo_periods_left, 2);
}

TEST(ByoyomiTimerTest, ThreePeriodsOfThirtyExpireAfterNinetyTicks) {
    ByoyomiTimer t(0, 30, 3);
    ASSERT_TRUE(t.tick());  // into byoyomi
    EXPECT_EQ(tick_n(t, 29), 29);
    EXPECT_EQ(t.byo_remaining, 1);
    EXPECT_TRUE(t.tick());  // first period used up, second starts full
    EXPECT_EQ(t.byo_remaining, 30);
    EXPECT_EQ(t.byo_periods_left, 2);
    EXPECT_EQ(t.display_text(), "秒読み 30秒 (残2回)");
    // 30 of these ticks use up the second period and the other 29 bring the third from 30 down to
    // 1.
    EXPECT_EQ(tick_n(t, 59), 59);
    EXPECT_EQ(t.byo_periods_left, 1);
    EXPECT_EQ(t.byo_remaining, 1);
    EXPECT_FALSE(t.expired);
    EXPECT_FALSE(t.tick());  // the 90th tick empties the last period
    EXPECT_TRUE(t.expired);
    EXPECT_EQ(t.display_text(), "時間切れ");
}

TEST(ByoyomiTimerTest, MoveRestartsThePeriodWithoutUsingOne) {
    ByoyomiTimer t(0, 30, 3);
    // One tick enters byoyomi and 28 bring the period from 30 to 2.
    tick_n(t, 1 + 28);
    ASSERT_EQ(t.byo_remaining, 2);
    t.on_move();
    EXPECT_EQ(t.byo_remaining, 30);
    EXPECT_EQ(t.byo_periods_left, 3);
    EXPECT_TRUE(t.in_byoyomi);
}

TEST(ByoyomiTimerTest, MoveInMainTimeChangesNothing) {
    ByoyomiTimer t(100, 30, 3);
    tick_n(t, 10);
    // A move refills the period only in byoyomi, and this clock has no increment, so the main time
    // stays at 90.
    t.on_move();
    EXPECT_EQ(t.remaining, 90);
    EXPECT_EQ(t.byo_remaining, 30);
    EXPECT_FALSE(t.in_byoyomi);
}

TEST(ByoyomiTimerTest, ZeroPeriodsNeverExpireAndShowNoCount) {
    // Zero periods means an endless supply: the period refills each time it runs out, and the
    // display leaves out the count.
    ByoyomiTimer t(1, 30, 0);
    EXPECT_EQ(tick_n(t, 10'000), 10'000);
    EXPECT_FALSE(t.expired);
    EXPECT_TRUE(t.in_byoyomi);
    // 1 tick entered byoyomi; 9999 more are 333 full periods of 30 and 9 seconds.
    EXPECT_EQ(t.byo_remaining, 21);
    EXPECT_EQ(t.display_text(), "秒読み 21秒");
}

TEST(ByoyomiTimerTest, ExpiredIsFinal) {
    ByoyomiTimer t(0, 1, 1);
    EXPECT_TRUE(t.tick());
    // The first tick entered byoyomi, and this one takes the only second of the only period.
    EXPECT_FALSE(t.tick());
    ASSERT_TRUE(t.expired);
    t.on_move();
    EXPECT_FALSE(t.tick());
    EXPECT_TRUE(t.expired);
    EXPECT_EQ(t.display_text(), "時間切れ");
}

TEST(ClockDisplayTest, MinutesWithoutLeadingZeroAndTwoDigitSeconds) {
    // There is no hour field, so 3600 seconds shows as 60:00, and a negative time shows as zero.
    const std::vector<std::pair<int, std::string>> cases = {
        {605, "10:05"},  {600, "10:00"}, {59, "0:59"}, {60, "1:00"},
        {3600, "60:00"}, {0, "0:00"},    {-5, "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        ByoyomiTimer byo(seconds);
        FischerTimer fischer(seconds);
        EXPECT_EQ(byo.display_text(), text) << seconds;
        EXPECT_EQ(fischer.display_text(), text) << seconds;
    }
}

TEST(FischerTimerTest, IncrementIsAddedAfterEachMove) {
    FischerTimer t(300, 10);
    EXPECT_FALSE(t.in_byoyomi);
    tick_n(t, 295);
    ASSERT_EQ(t.remaining, 5);
    // 300 - 295 leaves 5, and the increment of 10 makes it 15.
    t.on_move();
    EXPECT_EQ(t.remaining, 15);
    t.on_move();  // no upper bound
    EXPECT_EQ(t.remaining, 25);
    EXPECT_EQ(FischerTimer().remaining, 300);
    EXPECT_EQ(FischerTimer().increment, 10);
}

TEST(FischerTimerTest, ExpiresOnTheTickThatEmptiesIt) {
    FischerTimer t(2, 10);
    EXPECT_TRUE(t.tick());
    EXPECT_EQ(t.remaining, 1);
    // This clock has no second phase, so the tick that reaches zero is already the loss, unlike
    // the tick that empties the main time of a byoyomi clock.
    EXPECT_FALSE(t.tick());
    EXPECT_TRUE(t.expired);
    EXPECT_EQ(t.remaining, 0);
    EXPECT_EQ(t.display_text(), "時間切れ");
    t.on_move();  // too late: no increment after expiry
    EXPECT_EQ(t.remaining, 0);
    EXPECT_FALSE(t.tick());
}

TEST(FischerTimerTest, HugeIncrementFromAPeerSaturates) {
    FischerTimer t(100, INT_MAX);
    // 100 + INT_MAX does not fit in an int and signed overflow is undefined in C++, so the sum has
    // to stop at INT_MAX.
    t.on_move();
    EXPECT_EQ(t.remaining, INT_MAX);
    t.on_move();
    EXPECT_EQ(t.remaining, INT_MAX);
}

TEST(GameClockTest, SnapshotStateOfBothKinds) {
    GameClock byo = ByoyomiTimer(0, 30, 3);
    tick(byo);
    tick(byo);
    const ClockState s = clock_state(byo);
    EXPECT_EQ(s.remaining, 0);
    // The first tick entered byoyomi and the second took one second, so 29 are left.
    EXPECT_EQ(s.byo_remaining, 29);
    EXPECT_EQ(s.byo_periods_left, 3);
    EXPECT_TRUE(s.in_byoyomi);

    GameClock fischer = FischerTimer(300, 10);
    on_move(fischer);
    const ClockState f = clock_state(fischer);
    EXPECT_EQ(f.remaining, 310);
    // A Fischer clock has no periods and reports zero and false for those fields.
    EXPECT_EQ(f.byo_remaining, 0);
    EXPECT_EQ(f.byo_periods_left, 0);
    EXPECT_FALSE(f.in_byoyomi);
    EXPECT_EQ(display_text(fischer), "5:10");
}

TEST(GameClockTest, ApplyingASnapshotCopiesOnlyWhatItCarries) {
    GameClock byo = ByoyomiTimer(600, 30, 5);
    // Fields not named here stay unset, and the clock keeps its own value for them. The display
    // follows in_byoyomi even though 600 seconds of main time remain.
    apply_clock_state(byo, {.byo_remaining = 12, .byo_periods_left = 2, .in_byoyomi = true});
    const auto& b = std::get<ByoyomiTimer>(byo);
    EXPECT_EQ(b.remaining, 600);  // absent in the snapshot
    EXPECT_EQ(b.byo_remaining, 12);
    EXPECT_EQ(b.byo_periods_left, 2);
    EXPECT_TRUE(b.in_byoyomi);
    EXPECT_EQ(display_text(byo), "秒読み 12秒 (残2回)");

    GameClock fischer = FischerTimer(300, 10);
    apply_clock_state(
        fischer, {.remaining = 42, .byo_remaining = 7, .byo_periods_left = 3, .in_byoyomi = true});
    EXPECT_EQ(clock_state(fischer).remaining, 42);
    EXPECT_FALSE(clock_state(fischer).in_byoyomi);  // period fields are ignored
    EXPECT_EQ(display_text(fischer), "0:42");
}

TEST(GameClockTest, ExtremeSnapshotValuesStillCountDown) {
    GameClock clock = ByoyomiTimer(600, 30, 5);
    // Taking one from INT_MIN would overflow, so a tick must treat any main time at or below zero
    // as empty.
    apply_clock_state(clock, {.remaining = INT_MIN});
    EXPECT_TRUE(tick(clock));  // an empty main time hands over to byoyomi
    // The tick above already moved this clock into byoyomi. A negative period with a negative
    // count ends the game at once, unlike a clock created with zero periods.
    apply_clock_state(clock, {.byo_remaining = INT_MIN, .byo_periods_left = INT_MIN});
    EXPECT_FALSE(tick(clock));
    EXPECT_TRUE(is_expired(clock));

    GameClock fischer = FischerTimer(300, 10);
    apply_clock_state(fischer, {.remaining = INT_MIN});
    // The same value ends a Fischer clock on the first tick, since it has no byoyomi to hand over
    // to.
    EXPECT_FALSE(tick(fischer));
    EXPECT_EQ(display_text(fischer), "時間切れ");
}

}  // namespace
}  // namespace jorvo
