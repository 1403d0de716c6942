// The ratings the server gives the players of a finished game.

#include "realtime/game_ratings.h"

#include <gtest/gtest.h>

namespace jorvo::server::realtime {
namespace {

// Holds only what a case must spell out; the old rating and the opponent are checked against the
// seats themselves.
struct Expected {
    std::string handle;
    double new_elo;
    RatingOutcome outcome;
};

TEST(RateGame, BothPlayersOfARatedGameAreRatedFromTheirStartingRatings) {
    struct Case {
        const char* name;
        RatedSeat black;
        RatedSeat white;
        // 1.0 is a black win, 0.5 a draw and 0.0 a white win.
        double black_score;
        bool won_by_absence;
        // In the order rate_game returns them, black before white; a player who gets no change has
        // no entry.
        std::vector<Expected> expected;
    };
    // The numbers fit an Elo step of 32: at 1500 against 1700 the expected score is about 0.24, so
    // a win adds 32 * 0.76, rounded to 24. A rating of 0 means unrated.
    const std::vector<Case> cases = {
        {"equal, black wins",
         {"b", 1500},
         {"w", 1500},
         1.0,
         false,
         {{"b", 1516, RatingOutcome::Win}, {"w", 1484, RatingOutcome::Loss}}},
        {"equal, drawn",
         {"b", 1500},
         {"w", 1500},
         0.5,
         false,
         {{"b", 1500, RatingOutcome::Draw}, {"w", 1500, RatingOutcome::Draw}}},
        {"the weaker wins",
         {"b", 1500},
         {"w", 1700},
         1.0,
         false,
         {{"b", 1524, RatingOutcome::Win}, {"w", 1676, RatingOutcome::Loss}}},
        {"the floor holds",
         {"b", 400},
         {"w", 1000},
         0.0,
         false,
         {{"b", 400, RatingOutcome::Loss}, {"w", 1001, RatingOutcome::Win}}},
        {"an unrated player is not rated, nor against", {"b", 0}, {"w", 1500}, 0.0, false, {}},
        {"a server robot keeps its rating",
         {"b", 1500},
         {"robot", 2100, false},
         0.0,
         false,
         {{"b", 1499, RatingOutcome::Loss}}},
        {"the absent loser alone",
         {"b", 1500},
         {"w", 1500},
         1.0,
         true,
         {{"w", 1484, RatingOutcome::Loss}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changes = rate_game(c.black, c.white, c.black_score, c.won_by_absence);
        // Stops the test on a size mismatch, since the loop below indexes both lists together.
        ASSERT_EQ(changes.size(), c.expected.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].handle_name, c.expected[i].handle);
            // Compared exactly, so the new ratings must come back already rounded to whole
            // numbers.
            EXPECT_EQ(changes[i].new_elo, c.expected[i].new_elo);
            EXPECT_EQ(changes[i].outcome, c.expected[i].outcome);
            // Seats are found by handle, so the two players of a case need different handles.
            const auto& own = changes[i].handle_name == c.black.handle ? c.black : c.white;
            const auto& other = changes[i].handle_name == c.black.handle ? c.white : c.black;
            EXPECT_EQ(changes[i].old_elo, own.elo);
            EXPECT_EQ(changes[i].opponent, other.handle);
        }
    }
}

}  // namespace
}  // namespace jorvo::server::realtime
