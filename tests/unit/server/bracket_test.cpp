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

// A game of `round` between the two (0: a bye, won at once); `winner` 0 while undecided.
TournamentMatch game(int round, std::int64_t black, std::int64_t white, std::int64_t winner = 0) {
    TournamentMatch match;
    match.round = round;
    match.black_id = black;
    match.white_id = white;
    match.winner_id = white == 0 ? black : winner;
    return match;
}

TEST(Bracket, ANextRoundGameIsReadyAsSoonAsItsTwoPlayersAre) {
    // Eight players: the winners of games 1 and 2 meet, whatever games 3 and 4 are doing.
    std::vector<std::vector<TournamentMatch>> rounds = {
        {game(1, 1, 2, 1), game(1, 3, 4), game(1, 5, 6), game(1, 7, 8, 8)}};
    EXPECT_TRUE(pairs_ready(rounds).empty());
    rounds[0][1].winner_id = 4;
    EXPECT_EQ(pairs_ready(rounds), (std::vector<ReadyPair>{{2, 1, 4}}));
    // Drawn, it is not ready again; the other half is drawn later, so stored after it.
    rounds.push_back({game(2, 1, 4)});
    EXPECT_TRUE(pairs_ready(rounds).empty());
    rounds[0][2].winner_id = 5;
    EXPECT_EQ(pairs_ready(rounds), (std::vector<ReadyPair>{{2, 5, 8}}));
    EXPECT_EQ(champion_of(rounds), 0);
}

TEST(Bracket, GamesDrawnOutOfOrderKeepTheirPlaceInTheBracket) {
    // The lower half of round 2 was drawn (and played) first.
    const std::vector<std::vector<TournamentMatch>> rounds = {
        {game(1, 1, 2, 2), game(1, 3, 4, 3), game(1, 5, 6, 6), game(1, 7, 8, 7)},
        {game(2, 6, 7, 7), game(2, 2, 3, 2)}};
    const auto slots = bracket_slots(rounds);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[1].at(0).black_id, 2);
    EXPECT_EQ(slots[1].at(1).black_id, 6);
    // Black is the upper half's winner.
    EXPECT_EQ(pairs_ready(rounds), (std::vector<ReadyPair>{{3, 2, 7}}));
}

TEST(Bracket, ByesAndTheFinal) {
    // Five players: three rounds; the odd one out goes through twice.
    std::vector<std::vector<TournamentMatch>> rounds = {
        {game(1, 1, 2), game(1, 3, 4), game(1, 5, 0)}};
    EXPECT_EQ(games_in_round(3, 2), 2);
    EXPECT_EQ(games_in_round(3, 3), 1);
    EXPECT_EQ(pairs_ready(rounds), (std::vector<ReadyPair>{{2, 5, 0}}));
    rounds.push_back({game(2, 5, 0)});
    rounds[0][0].winner_id = 2;
    rounds[0][1].winner_id = 3;
    EXPECT_EQ(pairs_ready(rounds), (std::vector<ReadyPair>{{2, 2, 3}}));
    rounds[1].push_back(game(2, 2, 3, 3));
    EXPECT_EQ(pairs_ready(rounds), (std::vector<ReadyPair>{{3, 3, 5}}));
    rounds.push_back({game(3, 3, 5)});
    EXPECT_TRUE(pairs_ready(rounds).empty());
    EXPECT_EQ(champion_of(rounds), 0);
    rounds[2][0].winner_id = 5;
    EXPECT_EQ(champion_of(rounds), 5);
    EXPECT_TRUE(pairs_ready(rounds).empty()) << "the final feeds nothing";

    // Two players: round 1 is the final.
    EXPECT_EQ(champion_of({{game(1, 1, 2, 2)}}), 2);
    EXPECT_EQ(champion_of({{game(1, 1, 2)}}), 0);
    EXPECT_EQ(champion_of({}), 0);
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
