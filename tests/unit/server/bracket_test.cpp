// Knock-out bracket arithmetic.

#include "tournaments/bracket.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tournaments/tournament_service.h"

namespace jorvo::server {
namespace {

// The count is the smallest r for which 2^r reaches the number of entrants: 5 entrants exceed 4
// and need 3 rounds, 65 exceed 64 and need 7. An empty field and a single entrant need none.
TEST(Bracket, RoundsForEveryFieldSize) {
    const std::pair<int, int> table[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2},  {4, 2},
                                         {5, 3}, {8, 3}, {9, 4}, {64, 6}, {65, 7}};
    for (auto [entrants, rounds] : table) EXPECT_EQ(rounds_for(entrants), rounds) << entrants;
}

// A 0 in the second place marks a bye, so 0 cannot serve as a player id.
TEST(Bracket, PairsInOrderWithAByeForTheOddOneOut) {
    EXPECT_EQ(pair_in_order({1, 2, 3, 4}), (RoundDraw{{1, 2}, {3, 4}}));
    EXPECT_EQ(pair_in_order({1, 2, 3}), (RoundDraw{{1, 2}, {3, 0}}));
    EXPECT_TRUE(pair_in_order({}).empty());
}

TEST(Bracket, ShuffleKeepsEveryPlayer) {
    std::uint32_t state = 7;
    // A fixed generator makes the run repeatable. Each call advances state, wrapping modulo 2^32,
    // and returns a value from 0 to n - 1.
    auto uniform = [&](std::uint32_t n) { return (state = state * 1103515245u + 12345u) % n; };
    auto order = shuffled({1, 2, 3, 4, 5, 6}, uniform);
    // Sorting removes the order, leaving just the question whether a player was lost or doubled.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

// While one match is undecided the answer is empty rather than partial. The winners then come in
// the order of the matches.
TEST(Bracket, WinnersOnlyOnceTheRoundIsDecided) {
    std::vector<TournamentMatch> matches(2);
    matches[0].winner_id = 4;
    EXPECT_TRUE(round_winners(matches).empty());
    matches[1].winner_id = 9;
    EXPECT_EQ(round_winners(matches), (std::vector<std::int64_t>{4, 9}));
}

// An empty text is valid, and both the seconds and the zone may be left out, but the "T" between
// date and time may not.
TEST(Bracket, ScheduleTexts) {
    EXPECT_TRUE(is_valid_schedule_text(""));
    EXPECT_TRUE(is_valid_schedule_text("2026-08-12T19:30"));
    EXPECT_TRUE(is_valid_schedule_text("2026-08-12T19:30:00+09:00"));
    EXPECT_TRUE(is_valid_schedule_text("2026-08-12T19:30:00Z"));
    EXPECT_FALSE(is_valid_schedule_text("tomorrow"));
    EXPECT_FALSE(is_valid_schedule_text("2026-08-12 19:30"));
}

}  // namespace
}  // namespace jorvo::server
