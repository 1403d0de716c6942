// The default engine's benchmark: KataGo's command line, the positions it searches and the
// figure it reports, in the terms of its analysis answers.

#include <gtest/gtest.h>

#include <regex>

#include "benchmark.h"
#include "benchmark_game.h"
#include "command_line.h"
#include "core/go_game.h"
#include "core/gtp_vertex.h"

namespace jorvo::go_engine {
namespace {

// A parse yields either a command line or an error text, so each success check prints the error
// when it fails. The accepted cases vary option order, dashes and the way a value is attached; the
// refused ones must leave the command line empty and explain why.
TEST(BenchmarkCommandLine, TakesKataGosOptionsAndRefusesWhatKataGoRefuses) {
    auto client = parse_command_line({"benchmark", "-model", "/e/model.bin", "-config",
                                      "/e/default_gtp.cfg", "-v", "800", "-t", "8"});
    ASSERT_TRUE(client.command_line) << client.error;
    EXPECT_EQ(client.command_line->subcommand, "benchmark");
    EXPECT_EQ(client.command_line->model_file, "/e/model.bin");
    EXPECT_EQ(client.command_line->config_file, "/e/default_gtp.cfg");
    EXPECT_EQ(client.command_line->benchmark.visits, 800);
    // A single count still becomes a list, here with one element.
    EXPECT_EQ(client.command_line->benchmark.threads, std::vector<int>{8});

    auto long_forms = parse_command_line({"benchmark", "-config", "c", "-model", "m", "--visits=50",
                                          "--threads", "4,8,16", "-n", "3", "-s", "-i", "2.5",
                                          "-override-config", "maxVisits=9"});
    ASSERT_TRUE(long_forms.command_line) << long_forms.error;
    const auto& args = long_forms.command_line->benchmark;
    EXPECT_EQ(args.visits, 50);
    EXPECT_EQ(args.threads, (std::vector<int>{4, 8, 16}));
    EXPECT_EQ(args.positions, 3);
    EXPECT_TRUE(args.tune);
    EXPECT_DOUBLE_EQ(args.move_seconds, 2.5);
    // The override is kept as raw text and does not touch the benchmark's own visits, which stay
    // at 50 above.
    EXPECT_EQ(long_forms.command_line->override_texts, std::vector<std::string>{"maxVisits=9"});

    // The last entry uses options that are valid for the benchmark, so it is the subcommand that
    // makes -v unacceptable.
    const std::vector<std::string> refused[] = {
        {"benchmark", "-model", "m", "-v", "800"},                   // no configuration
        {"benchmark", "-config", "c", "-model", "m", "-v", "0"},     // no visits
        {"benchmark", "-config", "c", "-model", "m", "-v", "8x"},    // not a number
        {"benchmark", "-config", "c", "-model", "m", "-t", "4,,8"},  // an empty thread count
        {"benchmark", "-config", "c", "-model", "m", "-t"},          // no value
        {"benchmark", "-config", "c", "-model", "m", "-quit-without-waiting"},
        {"benchmark", "-config", "c", "-model", "m", "-human-model", "h"},
        {"gtp", "-config", "c", "-model", "m", "-v", "800"},  // only the benchmark's
    };
    for (const auto& refused_args : refused) {
        auto parsed = parse_command_line(refused_args);
        EXPECT_FALSE(parsed.command_line) << refused_args.back();
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(BenchmarkPositions, SpreadOverALegalGameEndingAtItsLastMove) {
    const auto moves = benchmark_game_moves();
    ASSERT_GE(moves.size(), 150u);
    GoGame game;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        auto point = gtp_vertex_to_coords(moves[i]);
        // Requiring a Move rules out passes, so each entry puts a stone on the board.
        ASSERT_EQ(point.kind, MoveAction::Move) << moves[i];
        // Colour follows the index, Black on even ones, the same alternation that the positions
        // below are checked against.
        game.current_player = i % 2 == 0 ? BLACK : WHITE;
        ASSERT_TRUE(game.place_stone(point.x, point.y).ok) << "move " << i << " " << moves[i];
    }

    const auto positions = benchmark_positions(10);
    ASSERT_EQ(positions.size(), 10u);
    // Starting from 0 also demands that the first position has at least one move; after that each
    // must be strictly longer than the one before, which rules out duplicates.
    std::size_t before = 0;
    for (const auto& position : positions) {
        EXPECT_GT(position.moves.size(), before);
        before = position.moves.size();
        EXPECT_EQ(position.moves.front(), (std::pair<char, std::string>{'B', moves.front()}));
    }
    EXPECT_EQ(positions.back().moves.size(), moves.size());
    // Black plays the odd-numbered moves, so a game of 151 moves would end with B and one of 150
    // with W.
    EXPECT_EQ(positions.back().moves.back().first, moves.size() % 2 == 1 ? 'B' : 'W');
    // A single position is the end of the game, not its start or middle.
    EXPECT_EQ(benchmark_positions(1).front().moves.size(), moves.size());
    EXPECT_TRUE(benchmark_positions(0).empty());
}

TEST(BenchmarkFigure, CountsTheVisitsTheAnalysisAnswersReport) {
    using nlohmann::json;
    // Pairs an answer with the visits it should count for. Missing results, an error, visits given
    // as a string and an answer that is not an object must all give 0 instead of throwing.
    const std::pair<json, long long> answers[] = {
        {{{"id", "b1"}, {"rootInfo", {{"visits", 9}}}, {"moveInfos", json::array()}}, 9},
        {{{"id", "b2"}, {"rootInfo", {{"visits", 1}}}}, 1},
        {{{"id", "b3"}, {"noResults", true}, {"isDuringSearch", false}}, 0},
        {{{"id", "b4"}, {"error", "Illegal move 3: D4"}, {"field", "moves"}}, 0},
        {{{"id", "b5"}, {"rootInfo", {{"visits", "9"}}}}, 0},
        {json::array(), 0},
    };
    for (const auto& [answer, visits] : answers) EXPECT_EQ(answered_visits(answer), visits);

    // 45 visits in 6.0 seconds make 45 / 6.0 = 7.5 per second.
    BenchmarkTally tally{45, 10, 0, 6.0};
    EXPECT_DOUBLE_EQ(visits_per_second(tally), 7.5);
    const std::string line = benchmark_result_line(1, tally, 10);
    // The exact text matters, including the two spaces before the 1 and the two decimals of the
    // figure.
    EXPECT_EQ(line, "numSearchThreads =  1: 10 / 10 positions, visits/s = 7.50 (6.0 secs)");
    // The figure as the client reads it: the number after "visits/s =".
    std::smatch found;
    ASSERT_TRUE(std::regex_search(line, found, std::regex(R"(visits/s\s*=\s*([0-9.]+))")));
    // The capture stops at the space after the figure, so the seconds in parentheses stay out of
    // it.
    EXPECT_EQ(found[1], "7.50");

    // No visits in 4.0 seconds is a plain zero.
    EXPECT_EQ(visits_per_second({0, 3, 3, 4.0}), 0);
    // With no time elapsed the rate is defined as 0, not the infinity that 5 / 0.0 would give.
    EXPECT_EQ(visits_per_second({5, 1, 0, 0.0}), 0);
}

}  // namespace
}  // namespace jorvo::go_engine
