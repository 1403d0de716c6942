// Whether a player's record is the game the server saw.

#include "realtime/record_check.h"

#include <gtest/gtest.h>

#include "core/go_game.h"
#include "core/sgf.h"

namespace jorvo::server::realtime {
namespace {

namespace cloud = jorvo::net::cloud;

// A game that ends by two passes after one stone each, so the board has to be counted and no
// result is known yet. The last field, the decided result, is therefore empty, and in that state
// check_record takes the result the record brings.
FinishedGameFacts counted_game() {
    GoGame game;
    game.place_stone(3, 3);
    game.place_stone(15, 15);
    game.pass_turn();
    game.pass_turn();
    return {"黒番", "white", 6.5, game.move_history, ""};
}

// Builds the record a player would send, agreeing with the facts in names, komi and moves. The
// result goes into both the kifu field and the SGF text. The ranks are fixed texts that do not
// come from the facts.
cloud::RecordGame record_for(const FinishedGameFacts& facts, const std::string& color,
                             const std::string& result) {
    cloud::RecordGame record;
    record.my_color = color;
    cloud::GameRecordKifu kifu;
    kifu.black_name = facts.black;
    kifu.white_name = facts.white;
    kifu.black_rank = "1級";
    kifu.white_rank = "2段";
    kifu.result = result;
    kifu.komi = facts.komi;
    kifu.sgf = build_sgf(facts.moves, kifu.black_name, kifu.white_name, kifu.black_rank,
                         kifu.white_rank, 19, facts.komi, result);
    record.kifu = kifu;
    return record;
}

TEST(RecordCheck, TheGameAsPlayedIsKeptWithTheServersNames) {
    const auto facts = counted_game();
    // Either player may send the record, as long as the colour it claims is the one that sender
    // played.
    for (const auto& [sender, color] :
         std::vector<std::pair<std::string, std::string>>{{"黒番", "black"}, {"white", "white"}}) {
        auto verdict = check_record(record_for(facts, color, "黒3目半勝ち"), sender, facts);
        ASSERT_TRUE(verdict.record) << verdict.problem;
        EXPECT_EQ(verdict.record->black_name, "黒番");
        EXPECT_EQ(verdict.record->result, "黒3目半勝ち");
        EXPECT_EQ(verdict.record->komi, 6.5);
        // Reading the kept SGF back must give the same history, the two closing passes included.
        EXPECT_EQ(_parse_sgf_text(verdict.record->sgf).moves, facts.moves);
    }
}

TEST(RecordCheck, ResignationEndsTheRecordedMoves) {
    GoGame game;
    game.place_stone(3, 3);
    // A resignation reads back from the SGF as no move, so the record has to match the game with
    // Black's single stone as its last move.
    game.resign(WHITE);
    FinishedGameFacts facts{"a", "b", 7.5, game.move_history, "黒中押し勝ち"};
    auto verdict = check_record(record_for(facts, "black", "黒中押し勝ち"), "a", facts);
    EXPECT_TRUE(verdict.record) << verdict.problem;
}

TEST(RecordCheck, ARecordOfACountedGameWithAnotherResultIsTheGameWithTheSendersOwnCount) {
    auto facts = counted_game();
    facts.decided_result = "白5目半勝ち";
    // With a counted result, a record that names another one is still accepted and the difference
    // is reported in result_differs. Without this flag the same mismatch is refused, as the "not
    // the decided result" case below shows.
    facts.result_counted = true;
    const auto differs = check_record(record_for(facts, "black", "黒3目半勝ち"), "黒番", facts);
    ASSERT_TRUE(differs.record) << differs.problem;
    EXPECT_TRUE(differs.result_differs);
    const auto same = check_record(record_for(facts, "white", "白5目半勝ち"), "white", facts);
    ASSERT_TRUE(same.record) << same.problem;
    EXPECT_FALSE(same.result_differs);
}

TEST(RecordCheck, AnythingThatIsNotTheGameIsRefused) {
    const auto facts = counted_game();
    struct Case {
        const char* name;
        std::string sender;
        // Changes one thing in a record that would otherwise pass for Black; cases that leave it
        // empty are wrong through their sender or their game instead.
        std::function<void(cloud::RecordGame&)> spoil;
        FinishedGameFacts game;
    };
    // result_counted stays as counted_game left it, so a record claiming 黒3目半勝ち contradicts this
    // resignation win and is refused.
    auto decided = facts;
    decided.decided_result = "白中押し勝ち";
    // "missing moves" has the right first stone but stops there, so a matching beginning is not
    // enough. "huge sgf" appends as many spaces as the limit has bytes to a text that is not
    // empty, which exceeds the limit however short the SGF is.
    const std::vector<Case> cases = {
        {"no kifu", "黒番", [](auto& r) { r.kifu.reset(); }, facts},
        {"not a player", "mallory", [](auto&) {}, facts},
        {"wrong colour", "white", [](auto&) {}, facts},
        {"other names", "黒番", [](auto& r) { r.kifu->white_name = "someone"; }, facts},
        {"other komi", "黒番", [](auto& r) { r.kifu->komi = 0.5; }, facts},
        {"empty sgf", "黒番", [](auto& r) { r.kifu->sgf.clear(); }, facts},
        {"other moves", "黒番",
         [](auto& r) { r.kifu->sgf = build_sgf({MoveRecord::move(BLACK, 0, 0)}); }, facts},
        {"missing moves", "黒番",
         [](auto& r) { r.kifu->sgf = build_sgf({MoveRecord::move(BLACK, 3, 3)}); }, facts},
        {"another board", "黒番",
         [&](auto& r) { r.kifu->sgf = build_sgf(facts.moves, "黒番", "white", "", "", 13); },
         facts},
        {"empty result", "黒番", [](auto& r) { r.kifu->result.clear(); }, facts},
        {"not the decided result", "黒番", [](auto&) {}, decided},
        {"huge sgf", "黒番", [](auto& r) { r.kifu->sgf += std::string(kMaxRecordSgfBytes, ' '); },
         facts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the untouched facts as Black's record, which is why "wrong colour" needs no
        // spoiling: there White sends a record that says black.
        auto record = record_for(facts, "black", "黒3目半勝ち");
        c.spoil(record);
        auto verdict = check_record(record, c.sender, c.game);
        EXPECT_FALSE(verdict.record);
        EXPECT_FALSE(verdict.problem.empty());
    }
}

}  // namespace
}  // namespace jorvo::server::realtime
