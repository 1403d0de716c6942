// The count at the end of a game on positions whose score is known by construction: the client's
// count, the server's referee and the adapter's own GTP count must all give that score, and the
// score must be the one its ownership adds up to.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <numeric>

#include "core/gtp_vertex.h"
#include "engine/engine_pool.h"
#include "engine/katago_gtp.h"
#include "engine/katago_scoring.h"
#include "engine/referee_service.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using nlohmann::json;
using testing::EngineSandbox;

constexpr int kColumnJ = 8;
constexpr int kColumnM = 11;

// A black wall on column J and a white wall on column M, then two passes: Black owns the nine
// columns A to J (171 points), White the eight columns M to T (152), the 38 points of columns K
// and L between the walls are neutral.
MoveHistory two_walls() {
    MoveHistory moves;
    for (int y = 0; y < 19; ++y) {
        moves.push_back(MoveRecord::move(BLACK, kColumnJ, y));
        moves.push_back(MoveRecord::move(WHITE, kColumnM, y));
    }
    moves.push_back(MoveRecord::pass(BLACK));
    moves.push_back(MoveRecord::pass(WHITE));
    return moves;
}

json referee_body(const MoveHistory& moves, double komi, const std::string& rules) {
    json list = json::array();
    for (const auto& [c, v] : _moves_to_katago(moves)) list.push_back(json::array({c, v}));
    return {{"moves", list}, {"komi", komi}, {"rules", rules}, {"size", 19}};
}

double owned_by_black(const std::vector<double>& ownership) {
    return std::accumulate(ownership.begin(), ownership.end(), 0.0);
}

TEST(Count, TwoWallsAreCountedAsTheyStandByEveryPath) {
    EngineSandbox box;
    box.install_default_engine();
    const MoveHistory moves = two_walls();

    const KataGoScore score = _katago_score(moves, 7.5, 19, "chinese", box.env());
    EXPECT_EQ(score.score_lead, 171 - 152 - 7.5);
    ASSERT_EQ(score.ownership.size(), 361u);
    EXPECT_EQ(owned_by_black(score.ownership) - 7.5, score.score_lead);
    for (int x : {0, kColumnJ, kColumnJ + 1, kColumnM - 1, kColumnM, 18}) {
        const double expected = x <= kColumnJ ? 1.0 : x >= kColumnM ? -1.0 : 0.0;
        EXPECT_EQ(score.ownership[static_cast<std::size_t>(9 * 19 + x)], expected) << x;
    }

    // Territory scoring leaves the walls themselves out: 152 points against 133.
    const KataGoScore territory = _katago_score(moves, 6.5, 19, "japanese", box.env());
    EXPECT_EQ(territory.score_lead, 152 - 133 - 6.5);

    const CountResult counted =
        calculate_territory_chinese(testing::board_after(moves), 7.5, moves, "chinese", box.env());
    EXPECT_EQ(counted, (CountResult{"黒", "11目半勝ち"}));
    AnalysisEnginePool pool({1, box.env()});
    EXPECT_EQ(answer_referee_request(pool, referee_body(moves, 7.5, "chinese")),
              (json{{"ok", true}, {"winner", "黒"}, {"result_text", "11目半勝ち"}}));

    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    ASSERT_EQ(gtp.set_komi(7.5), "= ");
    for (const auto& [color, vertex] : _moves_to_katago(moves)) {
        ASSERT_EQ(gtp.play(color, vertex), "= ") << color << " " << vertex;
    }
    EXPECT_EQ(gtp.send_command("final_score", 120.0), "= B+11.5");
    EXPECT_EQ(gtp.send_command("final_status_list dead", 120.0), "= ");
    auto dame = gtp.send_command("final_status_list dame", 120.0);
    ASSERT_TRUE(dame);
    EXPECT_EQ(std::count(dame->begin(), dame->end(), ' '), 38) << *dame;
    EXPECT_EQ(gtp.send_command("final_status_list nothing", 120.0)->rfind("? ", 0), 0u);
    gtp.stop();
}

// GNU Go's own settling of a finished game plays it out first, which takes minutes on an open
// board; the referee must still answer with the count of the board as it stands.
TEST(Count, ANearlyEmptyBoardAfterTwoPassesIsAnswered) {
    EngineSandbox box;
    box.install_default_engine();
    const MoveHistory moves{MoveRecord::move(BLACK, 3, 15), MoveRecord::move(WHITE, 15, 3),
                            MoveRecord::pass(BLACK), MoveRecord::pass(WHITE)};
    // One stone each, every empty point touches both: White wins by the komi.
    AnalysisEnginePool pool({1, box.env()});
    EXPECT_EQ(answer_referee_request(pool, referee_body(moves, 7.5, "chinese")),
              (json{{"ok", true}, {"winner", "白"}, {"result_text", "7目半勝ち"}}));
    const KataGoScore score = _katago_score(moves, 7.5, 19, "chinese", box.env());
    EXPECT_EQ(score.score_lead, -7.5);
    EXPECT_EQ(owned_by_black(score.ownership), 0.0);
    // The game is over: its win rate is its result, not a guess about an open board.
    EXPECT_EQ(_katago_winrate(moves, 7.5, 19, "chinese", box.env()).black, 0.0);
}

}  // namespace
}  // namespace jorvo
