// Faults of the engine process, shown with the test-only fake engine.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/katago_analysis.h"
#include "engine/katago_gtp.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using namespace std::chrono_literals;
using testing::EngineSandbox;
using Clock = std::chrono::steady_clock;

// What a real KataGo answered (the shared recordings), by query id.
std::map<std::string, std::string> real_responses() {
    // Recorded lines without "moveInfos" are left out, and a later line with the same id replaces
    // the earlier one. The raw line is kept rather than the parsed object, because
    // install_fake_engine writes it to canned.jsonl as it is.
    std::map<std::string, std::string> by_id;
    for (const auto& line : testing::read_lines(std::string(JORVO_SHARED_DATA_DIR) +
                                                "/katago/analysis-responses.jsonl")) {
        auto j = nlohmann::json::parse(line);
        if (j.contains("moveInfos")) by_id[j["id"]] = line;
    }
    return by_id;
}

// Black Q16, White D4, Black to move: x 15 is column Q, as the letters skip I, and y 3 counted
// from the top is row 19 - 3 = 16.
MoveHistory opening() {
    return {MoveRecord::move(BLACK, 15, 3), MoveRecord::move(WHITE, 3, 15)};
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fake counts input lines, so "die 3" relies on three queries of one line each. With fewer
// lines it would keep reading, and the queries would run to their own limits.
TEST(EngineFaults, AnEngineThatDiesMidQueryEndsEveryWaitingQueryAtOnce) {
    EngineSandbox box;
    box.install_fake_engine("die 3");
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    std::vector<std::future<std::optional<ReviewAnalysis>>> queries;
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) {
        // Each query needs its own thread so that the three wait on the engine together. Run one
        // after another, the first would block before the third line, the one that makes the fake
        // exit, was sent.
        queries.push_back(std::async(std::launch::async, [&] {
            // Without a time limit each would wait 120 seconds for an answer.
            return engine.analyze_position(opening(), 7.5, 19, "chinese", 50);
        }));
    }
    for (auto& q : queries) EXPECT_FALSE(q.get());
    // The fake dies 0.3 s after the third query; the queries' own limit is 120 s. The bound is
    // loose for loaded machines.
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_FALSE(engine.alive());
    EXPECT_FALSE(engine.best_move({}, 7.5, 19, "chinese", "", 2));
}

TEST(EngineFaults, AnEngineThatNeverAnswersHitsTheLimit) {
    EngineSandbox box;
    box.install_fake_engine("silent");
    KataGoAnalysisEngine analysis(box.env());
    ASSERT_TRUE(analysis.start());
    auto start = Clock::now();
    EXPECT_FALSE(analysis.evaluate({}, 7.5, "chinese", 19, 10, std::nullopt, false, 1500ms));
    // The lower bound, just under the 1.5 s limit, shows that the call really waited; a query that
    // failed outright would return at once and pass the check above.
    EXPECT_GE(seconds_since(start), 1.4);
    EXPECT_LT(seconds_since(start), 10.0);

    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    start = Clock::now();
    EXPECT_FALSE(gtp.send_command("name", 1.0));
    EXPECT_GE(seconds_since(start), 0.9);
    EXPECT_LT(seconds_since(start), 10.0);
    EXPECT_NE(testing::read_text(box.home_dir() / "jorvo_katago_gtp_log.txt")
                  .find("[send_command] timeout cmd=name"),
              std::string::npos);
}

TEST(EngineFaults, LinesThatAreNoAnswersAreSkipped) {
    auto real = real_responses();
    EngineSandbox box;
    box.install_fake_engine("garbage", {real.at("rv3")});
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    auto analysis = engine.analyze_position({}, 7.5, 19, "chinese", 20, 20.0);
    ASSERT_TRUE(analysis);
    // As a percentage that is 49.9911133, so the result is rounded to one decimal at most; two
    // decimals would give 49.99.
    EXPECT_DOUBLE_EQ(analysis->black, 50.0);  // KataGo's 0.499911133
    ASSERT_FALSE(analysis->candidates.empty());
    EXPECT_EQ(analysis->candidates[0].move, "R16");
}

// The warning carries the query's own id, so matching by id is not enough: taken for the answer,
// it would leave the analysis without candidates.
TEST(EngineFaults, AWarningLineDoesNotStandInForTheAnswer) {
    auto real = real_responses();
    EngineSandbox box;
    box.install_fake_engine("warning", {real.at("rv3")});
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    auto analysis = engine.analyze_position({}, 7.5, 19, "chinese", 20, 20.0);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->candidates.size(), 16u);
}

TEST(EngineFaults, StopKillsAHungEngineWithinItsThreeSeconds) {
    EngineSandbox box;
    box.install_fake_engine("hung");
    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    // Gives the fake time to start ignoring SIGTERM. A signal sent before that would end it at
    // once, and the lower bound below would fail.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    gtp.stop();
    const double took = seconds_since(start);
    EXPECT_GE(took, 2.9);
    EXPECT_LT(took, 10.0);
    EXPECT_FALSE(gtp.play("B", "D4"));
    const std::string log = testing::read_text(box.home_dir() / "jorvo_katago_gtp_log.txt");
    EXPECT_NE(log.find("[send_command] proc dead exit=None cmd=play B D4"), std::string::npos);
}

// The recorded answers of a real KataGo: a profile query plays the policy's favourite, the
// search's choice otherwise; the review reads win rates from Black's side, best first.
TEST(EngineFaults, RealKataGoAnswersAreReadAsTheyCome) {
    auto real = real_responses();
    const auto gen = nlohmann::json::parse(real.at("gen1"));
    const auto& policy = gen["policy"];
    std::size_t best = 0;
    for (std::size_t i = 1; i < policy.size(); ++i) {
        if (policy[i].get<double>() > policy[best].get<double>()) best = i;
    }
    // The policy runs row by row from the top left, with index 361 for the pass. Index 72, for
    // example, gives 72 % 19 = 15, column Q, and 72 / 19 = 3, row 16: "Q16".
    const std::string columns = "ABCDEFGHJKLMNOPQRST";
    const std::string policy_move =
        best == 361 ? "pass" : columns.substr(best % 19, 1) + std::to_string(19 - best / 19);

    EngineSandbox box;
    // With a single canned line both queries get the same answer, so the two different moves
    // expected below come from the profile argument alone.
    box.install_fake_engine("canned", {real.at("gen1")});
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.best_move(opening(), 7.5, 19, "chinese", "rank_5k", 30, 2.0), policy_move);
    EXPECT_EQ(engine.best_move(opening(), 7.5, 19, "chinese", "", 30, 2.0), "R4");
    // The fake writes this file before it reads its first query, so it is complete once a move has
    // come back.
    const auto args =
        nlohmann::json::parse(testing::read_text(box.engine_dir() / "fake_args.json"));
    EXPECT_EQ(args, nlohmann::json({(box.engine_dir() / "katago").string(), "analysis", "-config",
                                    (box.data_dir() / "jorvo_analysis.cfg").string(), "-model",
                                    (box.engine_dir() / "model.bin").string()}));
}

// The early pass counts settled positions per engine and starts again with a new game.
TEST(EngineFaults, EarlyPassNeedsTwoSettledPositionsInARow) {
    nlohmann::json settled = {{"moveInfos", {{{"move", "Q16"}, {"order", 0}, {"scoreLead", 12.0}}}},
                              {"ownership", std::vector<double>(361, 0.95)},
                              {"rootInfo", {{"winrate", 0.99}}}};
    EngineSandbox box;
    box.install_fake_engine("canned", {settled.dump()});
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    MoveHistory moves = opening();
    EXPECT_EQ(engine.best_move(moves, 7.5, 19, "chinese", "", 50, 5.0, true), "Q16");
    moves.push_back(MoveRecord::move(BLACK, 10, 10));
    // The position is settled again, but a call that does not ask for the early pass still gets
    // the move. The next call repeats the same history, which does not restart the count, and
    // passes.
    EXPECT_EQ(engine.best_move(moves, 7.5, 19, "chinese", "", 50, 5.0, false), "Q16");
    EXPECT_EQ(engine.best_move(moves, 7.5, 19, "chinese", "", 50, 5.0, true), "pass");
    // A shorter history is a new game: the count starts again.
    EXPECT_EQ(engine.best_move(opening(), 7.5, 19, "chinese", "", 50, 5.0, true), "Q16");
    _EARLY_PASS_ENABLED = false;
    // After the restarted count this is the second settled position in a row, which would be a
    // pass with the switch on. EXPECT does not leave the test on failure, so the global switch is
    // put back for later tests.
    EXPECT_EQ(engine.best_move(moves, 7.5, 19, "chinese", "", 50, 5.0, true), "Q16");
    _EARLY_PASS_ENABLED = true;
}

}  // namespace
}  // namespace jorvo
