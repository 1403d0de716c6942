// The search on the shared KataGo network: it finds the obvious move of a small fight, and its
// judgement at few visits is close to real KataGo's on the same positions.

#include <gtest/gtest.h>

#include <memory>

#include "diagram.h"
#include "network/network.h"
#include "search/network_backend.h"
#include "search/search.h"

namespace jorvo::go_engine {
namespace {

using testing::diagram;
using testing::pt;

const std::string kNetwork =
    JORVO_SHARED_DATA_DIR "/katago/network/g170-b6c96-s175395328-d26788732.bin.gz";

std::shared_ptr<const Network> shared_network() {
    static const NetworkLoad load = Network::load(kNetwork);
    return load.network;
}

SearchParams analysis_params(int max_visits) {
    SearchParams params;
    params.max_visits = max_visits;
    params.ignore_pre_root_history = true;  // as KataGo's analysis engine
    params.chosen_move_temperature = 0;
    params.chosen_move_temperature_early = 0;
    return params;
}

class SearchNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(shared_network()) << "the shared network is missing: " << kNetwork;
        evaluator_ = std::make_unique<Evaluator>(std::make_unique<NetworkBackend>(shared_network()),
                                                 EvaluatorOptions{});
    }
    std::unique_ptr<Evaluator> evaluator_;
};

TEST_F(SearchNetworkTest, FindsTheCaptureAndTheEscapeOfAGroupInAtari) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
    };
    // Six stones in atari, their last liberty at (7,4) next to their side's wall; Black to
    // move captures White's, or saves its own by connecting.
    const Case cases[] = {
        {"capture",
         {"...................", "...................", "........O..........",
          "....XXX.O......X...", "...XOOO.O..........", "...XOOOXO..........",
          "....XXX.O..........", "........O..........", "........O..........",
          "...................", "...................", "...................",
          "...................", "...................", "...................",
          "...X...........O...", "...................", "...................",
          "..................."}},
        {"escape",
         {"...................", "...................", "........X..........",
          "....OOO.X......O...", "...OXXX.X..........", "...OXXXOX..........",
          "....OOO.X..........", "........X..........", "........X..........",
          "...................", "...................", "...................",
          "...................", "...................", "...................",
          "...O...........X...", "...................", "...................",
          "..................."}},
    };
    for (const auto& c : cases) {
        Search search(*evaluator_, analysis_params(32));
        search.set_position(diagram(Rules::chinese(), c.rows, Color::Black));
        const SearchResult r = search.run();
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.root.visits, 32) << c.what;
        EXPECT_EQ(r.chosen_move, pt(7, 4)) << c.what;
        ASSERT_FALSE(r.moves.empty());
        EXPECT_EQ(r.moves[0].move, pt(7, 4)) << c.what;
    }
}

int gtp_point(const std::string& vertex) {
    const int x = vertex[0] - 'A' - (vertex[0] > 'I' ? 1 : 0);
    return (kSide - std::stoi(vertex.substr(1))) * kSide + x;
}

TEST_F(SearchNetworkTest, JudgesLikeRealKataGoAtFewVisits) {
    // Real KataGo 1.17.2 with this network (the shared analysis answers, Black's view):
    // the empty board at 20 visits, and four corner stones at 50 visits.
    struct Case {
        std::vector<std::string> moves;
        int visits;
        double black_winrate, black_lead;
    };
    const Case cases[] = {
        {{}, 20, 0.499911133, 0.182489825},
        {{"Q16", "D4", "Q4", "D16"}, 50, 0.489176714, -0.0425903042},
    };
    for (const auto& c : cases) {
        Position p(Rules::chinese());
        for (const auto& v : c.moves) ASSERT_TRUE(p.play(gtp_point(v)));
        Search search(*evaluator_, analysis_params(c.visits));
        search.set_position(p);
        const SearchResult r = search.run();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.root.to_move, Color::Black);
        EXPECT_NEAR(r.root.winrate, c.black_winrate, 0.03);
        EXPECT_NEAR(r.root.lead, c.black_lead, 0.6);
        EXPECT_GT(r.root.score_stdev, 20.0);
        EXPECT_LT(r.root.score_stdev, 40.0);
        // Every tried move's figures are probabilities and sum of visits adds up.
        std::int64_t visits = 0;
        for (const auto& m : r.moves) {
            EXPECT_GE(m.winrate, 0.0);
            EXPECT_LE(m.winrate, 1.0);
            EXPECT_LE(m.lcb, m.winrate);
            visits += m.visits;
        }
        EXPECT_EQ(visits + 1, r.root.visits);
        // Ownership: the empty board is nobody's yet, though komi leans to White.
        double sum = 0;
        for (float o : r.ownership) sum += o;
        EXPECT_LT(std::abs(sum), 40.0);
    }
}

}  // namespace
}  // namespace jorvo::go_engine
