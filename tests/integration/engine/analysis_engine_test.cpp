// KataGoAnalysisEngine against the default engine.

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/gtp_vertex.h"
#include "engine/katago_analysis.h"
#include "engine/katago_files.h"
#include "engine/katago_gtp.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using namespace std::chrono_literals;
using testing::EngineSandbox;

// A finished board: Black fills the left ten columns and White the right nine, each leaving
// only single-point eyes. Every point is owned and Black leads by 190 - 171 - 7.5 = 11.5.
MoveHistory settled_walls() {
    // With y counted from the top, the eyes sit in the odd rows: nine rows of four for Black and
    // three for White, which leaves 154 black and 144 white stones.
    auto eye = [](int x, int y) {
        return y % 2 == 1 &&
               (x == 1 || x == 3 || x == 5 || x == 7 || x == 12 || x == 14 || x == 16);
    };
    std::vector<MoveRecord> black;
    std::vector<MoveRecord> white;
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 19; ++x) {
            if (eye(x, y)) continue;
            (x <= 9 ? black : white).push_back(MoveRecord::move(x <= 9 ? BLACK : WHITE, x, y));
        }
    }
    MoveHistory moves;
    // Colours alternate as in a real game, and the side that runs out of stones passes. White
    // passes for the last ten turns, so the list has 2 * 154 = 308 entries and ends with a White
    // pass, leaving Black to move.
    for (std::size_t i = 0; i < std::max(black.size(), white.size()); ++i) {
        moves.push_back(i < black.size() ? black[i] : MoveRecord::pass(BLACK));
        moves.push_back(i < white.size() ? white[i] : MoveRecord::pass(WHITE));
    }
    return moves;
}

// The adapter's log of an analysis run (its config puts it in the data folder).
std::string analysis_log(const EngineSandbox& box) {
    // Joins the files in whatever order the directory gives them, so callers should look for
    // single fragments and not rely on the order of the text.
    std::string all;
    for (const auto& entry :
         std::filesystem::directory_iterator(box.data_dir() / "analysis_logs")) {
        all += testing::read_text(entry.path());
    }
    return all;
}

TEST(AnalysisEngine, StartsAsTheClientStartsKataGoAndAnswersTheWarmUp) {
    EngineSandbox box;
    box.install_default_engine();
    testing::LogCapture log("katago.analysis");
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    auto move = engine.best_move({}, 7.5, 19, "chinese", "", 2);
    ASSERT_TRUE(move);
    EXPECT_EQ(gtp_vertex_to_coords(*move).kind, MoveAction::Move) << *move;
    // The engine is stopped before the adapter's log is read, so nothing is still being added to
    // it.
    engine.stop();

    const std::string config = (box.data_dir() / "jorvo_analysis.cfg").string();
    EXPECT_EQ(testing::read_text(config), analysis_config_text(box.data_dir()));
    const std::string adapter_log = analysis_log(box);
    // Compared as JSON text up to the closing bracket, so the order of the arguments counts and an
    // extra one, such as -human-model, would break the match.
    const auto expected = nlohmann::json(
        {"analysis", "-config", config, "-model", (box.engine_dir() / "model.bin").string()});
    EXPECT_NE(adapter_log.find("Arguments: " + expected.dump()), std::string::npos) << adapter_log;
    // A setting in the client's config that the adapter does not know would leave this warning in
    // the log.
    EXPECT_EQ(adapter_log.find("Unused key"), std::string::npos) << adapter_log;
    EXPECT_TRUE(
        log.contains("Analysis engine: human_model.bin missing, running without "
                     "-human-model"));
    EXPECT_TRUE(log.contains("[katago-stderr] Started, ready to begin handling requests"));

    // Without the model file start() must throw KataGoStartError, not just return false.
    std::filesystem::remove(box.engine_dir() / "model.bin");
    KataGoAnalysisEngine without_model(box.env());
    EXPECT_THROW(without_model.start(), KataGoStartError);
}

TEST(AnalysisEngine, ConcurrentQueriesGetTheirOwnAnswers) {
    EngineSandbox box;
    box.install_default_engine();
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    const EngineMoveList walls = _moves_to_katago(settled_walls());
    // Black wins the walls by 11.5 and loses the empty board by the komi.
    std::vector<std::future<std::optional<PositionEvaluation>>> answers;
    // Odd queries ask about the walls and even ones about the empty board, so an answer handed to
    // the wrong caller shows up as a lead with the wrong sign. The futures come from std::async
    // and are declared after the engine, so if an ASSERT returns early they wait for their threads
    // before the engine is destroyed.
    for (int i = 0; i < 6; ++i) {
        answers.push_back(std::async(std::launch::async, [&, i] {
            return engine.evaluate(i % 2 ? walls : EngineMoveList{}, 7.5, "chinese", 19, 50, 10.0,
                                   true, 60s);
        }));
    }
    for (int i = 0; i < 6; ++i) {
        auto evaluation = answers[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(evaluation) << i;
        if (i % 2) {
            EXPECT_DOUBLE_EQ(evaluation->score_lead, 11.5);
            EXPECT_GT(evaluation->winrate, 0.99);
            // One value per point, row by row from the top: index y * 19 + x, so the bottom right
            // corner is 18 * 19 + 18 = 360.
            ASSERT_EQ(evaluation->ownership.size(), 361u);
            EXPECT_EQ(evaluation->ownership[0], 1.0);     // A19: Black's side
            EXPECT_EQ(evaluation->ownership[360], -1.0);  // T1: White's side
        } else {
            EXPECT_LT(evaluation->score_lead, 0);
            EXPECT_LT(evaluation->winrate, 0.5);
        }
    }
    // The same position through the call that takes a MoveHistory. Here black is a percentage, so
    // 99.0 matches the 0.99 that winrate was held to above.
    auto review = engine.analyze_position(settled_walls(), 7.5, 19, "chinese", 300, 20.0);
    ASSERT_TRUE(review);
    EXPECT_GT(review->black, 99.0);
    ASSERT_TRUE(review->score_lead);
    EXPECT_DOUBLE_EQ(*review->score_lead, 11.5);
    EXPECT_FALSE(review->candidates.empty());

    // Nine stones set up before the first move, White to move: the engine sees them.
    SetupStones nine;
    for (const auto& [x, y] : STAR_POINTS) nine.push_back({x, y, BLACK});
    // Both calls have no moves and the same komi, so the setup stones and the side to move account
    // for the difference. The margin of 20 points is there to tell nine real stones from a setup
    // that was dropped.
    auto handicap = engine.analyze_position({}, 0.5, 19, "chinese", 50, 10.0, nine, WHITE);
    auto bare = engine.analyze_position({}, 0.5, 19, "chinese", 50, 10.0);
    ASSERT_TRUE(handicap && bare);
    ASSERT_TRUE(handicap->score_lead && bare->score_lead);
    EXPECT_GT(*handicap->score_lead, *bare->score_lead + 20);
    EXPECT_GT(handicap->black, bare->black);
}

// The same engine object must serve both calls, because the early pass is expected at the second
// settled position and not at the first.
TEST(AnalysisEngine, PassesEarlyOnTheSecondSettledPosition) {
    EngineSandbox box;
    box.install_default_engine();
    testing::LogCapture log("katago.analysis");
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    MoveHistory moves = settled_walls();
    auto first = engine.best_move(moves, 7.5, 19, "chinese", "", 100, 45.0, true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(log.contains("[earlypass] FIRE"));
    // Black's pass follows the White pass that ends the walls, so it is White's turn and the
    // history has 308 + 1 = 309 entries, the number looked for in the log.
    moves.push_back(MoveRecord::pass(BLACK));
    EXPECT_EQ(engine.best_move(moves, 7.5, 19, "chinese", "", 100, 45.0, true), "pass");
    EXPECT_TRUE(log.contains("[earlypass] FIRE"));
    EXPECT_TRUE(log.contains("nmoves=" + std::to_string(moves.size())));
}

TEST(AnalysisEngine, AProfileTheEngineRefusesIsRetriedWithoutIt) {
    EngineSandbox box;
    box.install_default_engine();
    // The human model must be in place before start(), which is when the client decides whether to
    // pass -human-model.
    box.add_human_model();
    testing::LogCapture log("katago.analysis");
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(log.contains("-human-model ENABLED"));
    const MoveHistory opening{MoveRecord::move(BLACK, 15, 3)};
    // The refused profile must not cost the move: the client logs the failure, asks again without
    // the profile and returns that answer.
    auto move = engine.best_move(opening, 7.5, 19, "chinese", "rank_99x", 50, 20.0);
    ASSERT_TRUE(move);
    EXPECT_TRUE(
        log.contains("Analysis humanSLProfile=rank_99x query produced no move; retrying "
                     "without profile"));
    // A profile the engine knows plays without a retry; no policy, so the search's move.
    auto profiled = engine.best_move(opening, 7.5, 19, "chinese", "rank_5k", 50, 20.0);
    ASSERT_TRUE(profiled);
    EXPECT_FALSE(log.contains("humanSLProfile=rank_5k query produced no move"));
}

// After stop() both kinds of query must come back empty, without throwing and without starting the
// process again.
TEST(AnalysisEngine, StopEndsTheProcessAndLaterQueriesGetNothing) {
    EngineSandbox box;
    box.install_default_engine();
    KataGoAnalysisEngine engine(box.env());
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(engine.alive());
    engine.stop();
    EXPECT_FALSE(engine.alive());
    EXPECT_FALSE(engine.best_move({}, 7.5, 19, "chinese", "", 2));
    EXPECT_FALSE(engine.analyze_position({}, 7.5, 19, "chinese", 10));
}

}  // namespace
}  // namespace jorvo
