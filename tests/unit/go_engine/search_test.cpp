// The tree search with a fake evaluation (fixed priors and values, no network): where the visits
// go, finished games, limits, threads, the cache and keeping the tree between moves.

#include "search/search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "diagram.h"
#include "search/function_backend.h"

namespace jorvo::go_engine {
namespace {

using testing::diagram;
using testing::pt;

// Random symmetries are turned off so that a run can be repeated and the number of computed
// positions predicted. The cache is asked for 2^16 = 65536 slots, far more than the positions a
// test here visits.
EvaluatorOptions fixed_symmetry() {
    EvaluatorOptions options;
    options.randomize_symmetry = false;
    options.cache_size_power_of_two = 16;
    return options;
}

// An evaluator whose outputs come from `function`; `calls` counts the positions it computed.
struct FakeEvaluator {
    // The backend's function captures `this` to reach `calls`, so the object must stay where it
    // was built. The atomic member already rules out copying and moving it.
    explicit FakeEvaluator(FunctionBackend::Function function,
                           const EvaluatorOptions& options = fixed_symmetry())
        : evaluator(
              std::make_unique<FunctionBackend>([this, f = std::move(function)](const Position& p) {
                  // Counted inside the backend function, so a position answered from the
                  // evaluator's cache leaves the count as it is.
                  ++calls;
                  return f(p);
              }),
              options) {}
    // Declared before `evaluator`, so it is initialised before the backend can touch it and
    // destroyed after the backend is gone. It is atomic because evaluations may come from other
    // threads than the test's.
    std::atomic<int> calls{0};
    Evaluator evaluator;
};

// Policy: the moves of `boosts` get their priors, the other legal moves share what is left.
// The chances come from `black_wins` (Black's view), the score from `black_lead`.
NetOutput shaped_output(const Position& p, std::initializer_list<std::pair<int, float>> boosts,
                        float black_wins, float black_lead = 0) {
    NetOutput out = uniform_output(p);
    float boosted = 0;
    int others = 0;
    for (const auto& [move, prior] : boosts) boosted += prior;
    for (int i = 0; i < kPolicySize; ++i) others += out.policy[i] >= 0 ? 1 : 0;
    // Whoever calls this must name distinct moves and leave at least one other legal move, or the
    // division below has no valid divisor. One boost of 0.6 with 361 other moves gives each of
    // them 0.4 / 361, about 0.0011.
    others -= static_cast<int>(boosts.size());
    for (int i = 0; i < kPolicySize; ++i) {
        // A negative prior marks an illegal move. It is kept as it is, even for a move named in
        // `boosts`, so an occupied point does not become playable.
        if (out.policy[i] < 0) continue;
        out.policy[i] = (1.0f - boosted) / static_cast<float>(others);
        for (const auto& [move, prior] : boosts)
            if (move == i) out.policy[i] = prior;
    }
    // The network speaks for the side to move, so Black's figures are turned round when White is
    // to move: black_wins 0.8 with black_lead 5 becomes win 0.2, loss 0.8 and lead -5. Without
    // this the search would see the advantage change hands at each move.
    const bool black = p.to_move() == Color::Black;
    out.win = black ? black_wins : 1.0f - black_wins;
    out.loss = 1.0f - out.win;
    out.lead = black ? black_lead : -black_lead;
    out.score_mean = out.lead;
    return out;
}

// Shorthand for a single boosted move. The braces build the one-entry list that the general form
// takes.
NetOutput shaped_output(const Position& p, int boost, float boost_prior, float black_wins,
                        float black_lead = 0) {
    return shaped_output(p, {{boost, boost_prior}}, black_wins, black_lead);
}

// Both temperatures are zero so that the chosen move is not drawn at random and a test can name
// it. The minimum of playouts per thread is zero so that it does not compete with max_visits,
// which may be as low as 1.
SearchParams visits(int max_visits, int threads = 1) {
    SearchParams params;
    params.max_visits = max_visits;
    params.num_threads = threads;
    params.min_playouts_per_thread = 0;
    params.chosen_move_temperature = 0;
    params.chosen_move_temperature_early = 0;
    return params;
}

// The pointer leads into `r.moves`, so it is good only while that result lives unchanged. It is
// null when the result has no entry for the move, which callers assert before reading it.
const MoveSummary* find_move(const SearchResult& r, int move) {
    for (const auto& m : r.moves)
        if (m.move == move) return &m;
    return nullptr;
}

// Each position is worth 0.5 to both sides, so no move gains by its value and the priors alone
// decide where the visits go.
TEST(SearchTest, MostVisitsGoToTheMoveOfHighestPrior) {
    FakeEvaluator fake([](const Position& p) { return shaped_output(p, pt(3, 3), 0.6f, 0.5f); });
    Search search(fake.evaluator, visits(200));
    search.set_position(Position(Rules::chinese()));
    const SearchResult r = search.run();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.root.visits, 200);
    ASSERT_FALSE(r.moves.empty());
    EXPECT_EQ(r.moves[0].move, pt(3, 3));
    EXPECT_EQ(r.moves[0].order, 0);
    // The root's own evaluation takes one of the 200 visits, which leaves 199 for the moves. More
    // than 100 is therefore an outright majority.
    EXPECT_GT(r.moves[0].visits, 100);
    EXPECT_EQ(r.chosen_move, pt(3, 3));
    // The tolerance leaves room for the rounding of cached priors, which the cache test below
    // holds to 8e-6.
    EXPECT_NEAR(r.moves[0].prior, 0.6, 1e-5);
    EXPECT_NEAR(r.policy[pt(3, 3)], 0.6f, 1e-5) << "as the cache keeps it";
}

TEST(SearchTest, TheMoveThatWinsOvertakesOneOfHigherPrior) {
    // Black's stone on (15,15) wins the game; the network prefers (3,3).
    FakeEvaluator fake([](const Position& p) {
        // The value hangs on the stone alone, so each position below Black's move to (15,15) is
        // worth 0.9 while the stone stands, and the others 0.4. The search can learn this only by
        // trying the move, whose prior is a third of the favourite's.
        const float black_wins = p.stone(pt(15, 15)) == Color::Black ? 0.9f : 0.4f;
        return shaped_output(p, {{pt(3, 3), 0.3f}, {pt(15, 15), 0.1f}}, black_wins,
                             black_wins > 0.5f ? 10.0f : -2.0f);
    });
    Search search(fake.evaluator, visits(300));
    search.set_position(Position(Rules::chinese()));
    const SearchResult r = search.run();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.chosen_move, pt(15, 15));
    EXPECT_EQ(r.moves[0].move, pt(15, 15));
    const MoveSummary* winner = find_move(r, pt(15, 15));
    const MoveSummary* favourite = find_move(r, pt(3, 3));
    ASSERT_TRUE(winner && favourite);
    EXPECT_GT(winner->visits, favourite->visits);
    EXPECT_NEAR(winner->winrate, 0.9, 0.02);
    EXPECT_NEAR(winner->lead, 10.0, 0.5);
    // The lower confidence bound must rank the moves as their values do and stay below the mean it
    // is derived from.
    EXPECT_GT(winner->lcb, favourite->lcb);
    EXPECT_LT(winner->lcb, winner->winrate);
    // The root's figures follow its best line as visits accumulate there.
    EXPECT_GT(r.root.winrate, 0.7);
    // The raw figures are the network's answer for the root itself, an empty board without the
    // winning stone. They stay at 0.4 and -2 however far the search moves the averaged win rate.
    EXPECT_NEAR(r.root.raw_winrate, 0.4, 1e-6);
    EXPECT_NEAR(r.root.raw_lead, -2.0, 1e-6);
    // The line starts with the move itself, so two entries mean that at least one reply was
    // searched too.
    ASSERT_GE(winner->pv.size(), 2u);
    EXPECT_EQ(winner->pv[0], pt(15, 15));
}

TEST(SearchTest, FiguresAreFromTheSideToMovesPointOfView) {
    // Black leads by 5 in every position; with White to move, White is behind by 5.
    FakeEvaluator fake(
        [](const Position& p) { return shaped_output(p, pt(3, 3), 0.5f, 0.8f, 5.0f); });
    Position p(Rules::chinese());
    ASSERT_TRUE(p.play(pt(16, 3)));
    Search search(fake.evaluator, visits(50));
    search.set_position(p);
    const SearchResult r = search.run();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.root.to_move, Color::White);
    // White is to move after Black's stone, so Black's 0.8 reads as 1 - 0.8 = 0.2.
    EXPECT_NEAR(r.root.winrate, 0.2, 0.01);
    EXPECT_NEAR(r.root.lead, -5.0, 0.01);
    EXPECT_NEAR(r.root.raw_lead, -5.0, 1e-6);
    // The figures of the moves are also given for the side to move at the root. Seen by Black, who
    // moves next after each of them, they would be +5.
    for (const auto& m : r.moves) EXPECT_NEAR(m.lead, -5.0, 0.01);
}

// Black owns the left ten columns, White the right nine: Black wins by 190 - 171 - 7.5.
Position settled_board(Color to_move) {
    std::vector<std::string> rows(19, std::string(19, '.'));
    // Two walls from edge to edge are enough: the empty points left of column 9 touch only Black,
    // those right of column 10 only White, so area counting gives each side its whole part of the
    // board.
    for (auto& row : rows) {
        row[9] = 'X';
        row[10] = 'O';
    }
    return diagram(Rules::chinese(), rows, to_move);
}

TEST(SearchTest, TwoPassesEndTheGameAndTheBoardIsCounted) {
    // The network thinks Black is lost; the count says Black wins by 11.5.
    FakeEvaluator fake(
        [](const Position& p) { return shaped_output(p, kPassIndex, 0.5f, 0.1f, -20.0f); });
    Position p = settled_board(Color::White);
    ASSERT_TRUE(p.play(Color::White, kPassIndex));
    // Checks the starting point: White has just passed, so a pass by Black is the second in a row.
    // Without this the test could succeed or fail for reasons that have nothing to do with
    // counting.
    ASSERT_TRUE(p.pass_would_end_game());

    SearchParams params = visits(100);
    // The setting must be off here, because otherwise the root's pass is judged by the network, as
    // the next test shows.
    params.conservative_pass = false;
    Search search(fake.evaluator, params);
    search.set_position(p);
    const SearchResult r = search.run();
    ASSERT_TRUE(r.ok);
    const MoveSummary* pass = find_move(r, kPassIndex);
    ASSERT_NE(pass, nullptr);
    // Exact comparison is possible because a finished game gives the same counted result at each
    // visit, with none of the network's 0.1 and -20 mixed in.
    EXPECT_DOUBLE_EQ(pass->winrate, 1.0);
    EXPECT_DOUBLE_EQ(pass->lead, 11.5);
    EXPECT_DOUBLE_EQ(pass->score_selfplay, 11.5);
    EXPECT_EQ(r.chosen_move, kPassIndex);
    // Nothing follows a pass that ends the game, so the line stops after one move.
    EXPECT_EQ(pass->pv, std::vector<int>{kPassIndex});
}

TEST(SearchTest, ConservativePassingJudgesTheRootsPassByTheNetworkAndCountsDeeperOnes) {
    FakeEvaluator fake(
        [](const Position& p) { return shaped_output(p, kPassIndex, 0.5f, 0.1f, -20.0f); });
    Position p = settled_board(Color::White);
    ASSERT_TRUE(p.play(Color::White, kPassIndex));
    Search search(fake.evaluator, visits(100));  // conservative passing is the default
    search.set_position(p);
    const SearchResult r = search.run();
    const MoveSummary* pass = find_move(r, kPassIndex);
    ASSERT_NE(pass, nullptr);
    // Not the count (a certain win): the network's view of the position after it, where
    // White is to move and, by the network, winning.
    EXPECT_LT(pass->winrate, 0.5);
    // One pass deeper the count applies: White's pass would end the game lost by 11.5, so the
    // line after Black's pass goes on with a White move although pass has White's best prior.
    ASSERT_GE(pass->pv.size(), 2u);
    EXPECT_NE(pass->pv[1], kPassIndex);
}

TEST(SearchTest, VisitLimitsAreExactWithOneOrSeveralThreads) {
    struct Case {
        int threads;
        int max_visits;
        int max_playouts;
    };
    // The first three cases are bounded by visits and the last by playouts. The other limit is set
    // to 2^30, out of reach.
    for (const Case c : {Case{1, 120, 1 << 30}, Case{3, 120, 1 << 30}, Case{4, 1000, 1 << 30},
                         Case{2, 1 << 30, 77}}) {
        // Each case gets its own evaluator and search, so no cached output or kept tree carries
        // over and the visits equal the playouts.
        FakeEvaluator fake(
            [](const Position& p) { return shaped_output(p, pt(3, 3), 0.3f, 0.5f); });
        SearchParams params = visits(c.max_visits, c.threads);
        params.max_playouts = c.max_playouts;
        Search search(fake.evaluator, params);
        search.set_position(Position(Rules::chinese()));
        const SearchResult r = search.run();
        // The lower limit wins: for 2 threads, 2^30 visits and 77 playouts, both counters must
        // stop at 77. Threads that each start one more playout would show up here as an excess.
        const int expected = std::min(c.max_visits, c.max_playouts);
        EXPECT_EQ(r.root.visits, expected) << c.threads << " threads";
        EXPECT_EQ(r.playouts, expected);
        std::int64_t child_visits = 0;
        for (const auto& m : r.moves) child_visits += m.visits;
        // With 120 visits the moves together hold 119.
        EXPECT_EQ(child_visits, expected - 1) << "the root's own evaluation is one visit";
    }
}

TEST(SearchTest, BatchesOfSeveralThreadsCoverTheSameGroundAsOne) {
    auto value = [](const Position& p) {
        const float black_wins = p.stone(pt(15, 15)) == Color::Black ? 0.8f : 0.45f;
        return shaped_output(p, {{pt(3, 3), 0.3f}, {pt(15, 15), 0.1f}}, black_wins);
    };
    // Two evaluators with the same function, so that neither search is helped by what the other
    // has put in a cache.
    FakeEvaluator single(value), several(value);
    Search one(single.evaluator, visits(400, 1));
    SearchParams params = visits(400, 4);
    // The batch size matches the four threads, so one waiting position from each can fill a batch.
    params.max_batch_size = 4;
    Search four(several.evaluator, params);
    one.set_position(Position(Rules::chinese()));
    four.set_position(Position(Rules::chinese()));
    const SearchResult a = one.run();
    const SearchResult b = four.run();
    EXPECT_EQ(a.root.visits, 400);
    EXPECT_EQ(b.root.visits, 400);
    EXPECT_EQ(a.chosen_move, pt(15, 15));
    EXPECT_EQ(b.chosen_move, pt(15, 15));
    // Threads finish in varying order, so the two trees need not be the same. Only the chosen move
    // must agree, and the win rate roughly.
    EXPECT_NEAR(a.root.winrate, b.root.winrate, 0.05);
}

TEST(SearchTest, TimeLimitStopsTheSearch) {
    FakeEvaluator fake([](const Position& p) {
        // The delay keeps the visits countable: at 2 ms each, one thread makes about 100
        // evaluations in 0.2 s and two about 200, well under the 1000 allowed below.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return shaped_output(p, pt(3, 3), 0.3f, 0.5f);
    });
    SearchParams params = visits(1 << 30, 2);
    params.max_time = 0.2;
    Search search(fake.evaluator, params);
    search.set_position(Position(Rules::chinese()));
    const SearchResult r = search.run();
    // The lower bound is strict because nothing else may end this search first. The upper bound is
    // wide so that a busy machine does not fail the test.
    EXPECT_GE(r.seconds, 0.2);
    EXPECT_LT(r.seconds, 2.0);
    EXPECT_GT(r.root.visits, 2);
    EXPECT_LT(r.root.visits, 1000);

    // A limit from the clock holds too, and so does an outside stop.
    Search timed(fake.evaluator, visits(1 << 30));
    timed.set_position(Position(Rules::chinese()));
    SearchLimits limits;
    // This limit is passed to a single run, unlike max_time above, which belongs to the parameters
    // of the search.
    limits.time_limit = 0.1;
    const SearchResult t = timed.run(limits);
    EXPECT_GE(t.seconds, 0.1);
    EXPECT_LT(t.seconds, 1.5);

    Search stopped(fake.evaluator, visits(1 << 30));
    stopped.set_position(Position(Rules::chinese()));
    std::atomic<int> polls{0};
    SearchLimits outside;
    // The 21st poll asks for the stop. The counter is atomic because the search may poll from its
    // own threads.
    outside.should_stop = [&] { return ++polls > 20; };
    const SearchResult s = stopped.run(outside);
    // With the stop asked for at poll 21, staying under 100 visits requires a poll at least every
    // five playouts or so.
    EXPECT_LT(s.root.visits, 100);
}

TEST(SearchTest, StopsEarlyWhenTheBestMoveCannotBeCaught) {
    FakeEvaluator fake([](const Position& p) { return shaped_output(p, pt(3, 3), 0.97f, 0.5f); });
    Search search(fake.evaluator, visits(1000));
    search.set_position(Position(Rules::chinese()));
    SearchLimits limits;
    limits.stop_when_decided = true;
    const SearchResult r = search.run(limits);
    EXPECT_LT(r.root.visits, 1000);
    ASSERT_FALSE(r.moves.empty());
    // A single visited move has no rival, which counts as a rival with no visits.
    const std::int64_t second = r.moves.size() > 1 ? r.moves[1].visits : 0;
    // The lead must exceed the visits that were left. If the search stopped at 520 with 500 on the
    // best move and 10 on the second, the lead of 490 would beat the 480 remaining, even if all of
    // them went to the second.
    EXPECT_GT(r.moves[0].visits - second, 1000 - r.root.visits);
    EXPECT_EQ(r.chosen_move, pt(3, 3));
}

TEST(SearchTest, TheCacheAnswersPositionsSeenBefore) {
    FakeEvaluator fake([](const Position& p) { return shaped_output(p, pt(3, 3), 0.3f, 0.5f); });
    Search search(fake.evaluator, visits(60));
    search.set_position(Position(Rules::chinese()));
    const SearchResult first = search.run();
    const int computed = fake.calls.load();
    EXPECT_EQ(computed, 60);
    // Drops the tree but neither the position nor the evaluator's cache. The second run therefore
    // needs no set_position and finds its 60 outputs ready.
    search.clear_tree();
    const SearchResult again = search.run();
    EXPECT_EQ(fake.calls.load(), computed) << "the same tree again needs no new evaluation";
    EXPECT_GE(fake.evaluator.counts().cache_hits, 60);
    EXPECT_EQ(again.root.visits, first.root.visits);
    EXPECT_EQ(again.moves[0].move, first.moves[0].move);
}

TEST(SearchTest, TheTreeIsKeptWhenThePositionContinues) {
    FakeEvaluator fake([](const Position& p) { return shaped_output(p, pt(3, 3), 0.6f, 0.5f); });
    Search search(fake.evaluator, visits(200));
    Position p(Rules::chinese());
    search.set_position(p);
    const SearchResult r = search.run();
    const std::int64_t kept = r.moves[0].visits;
    // Makes sure there is a real subtree to keep, or the comparison below would say little.
    ASSERT_GT(kept, 10);
    ASSERT_TRUE(p.play(r.moves[0].move));
    search.set_position(p);
    // The visits of the move played become the visits of the new root.
    EXPECT_EQ(search.root_visits(), kept);
    // maxVisits counts the visits already there.
    const SearchResult next = search.run();
    EXPECT_EQ(next.root.visits, 200);
    // If the move had 120 visits, the second run would add 80 playouts to reach 200.
    EXPECT_EQ(next.playouts, 200 - kept);

    // A position that does not continue this one starts afresh.
    Position other(Rules::chinese());
    ASSERT_TRUE(other.play(pt(10, 10)));
    search.set_position(other);
    EXPECT_EQ(search.root_visits(), 0);

    // So does every position when the network sees nothing before the root.
    SearchParams analysis = visits(50);
    analysis.ignore_pre_root_history = true;
    search.set_params(analysis);
    search.run();
    // This move does continue the position just searched, so the empty tree below can only come
    // from ignore_pre_root_history.
    ASSERT_TRUE(other.play(search.results().moves[0].move));
    search.set_position(other);
    EXPECT_EQ(search.root_visits(), 0);
}

TEST(SearchTest, OwnershipIsAveragedOverTheTreeFromTheSideToMove) {
    // Black owns the top half of the board in every evaluation.
    auto value = [](const Position& p) {
        NetOutput out = shaped_output(p, pt(3, 3), 0.5f, 0.5f);
        // Ownership is given for the side to move, so the sign flips with the turn to describe the
        // same board each time: the first 180 points fully Black's, the rest half White's.
        const float sign = p.to_move() == Color::Black ? 1.0f : -1.0f;
        for (int i = 0; i < kBoardPoints; ++i) out.ownership[i] = i < 180 ? sign : -0.5f * sign;
        return out;
    };
    FakeEvaluator fake(value);
    Position p(Rules::chinese());
    ASSERT_TRUE(p.play(pt(3, 3)));
    Search search(fake.evaluator, visits(100));
    search.set_position(p);
    const SearchResult r = search.run();
    EXPECT_NEAR(r.ownership[0], -1.0f, 3e-5) << "White to move: Black's point is White's loss";
    EXPECT_NEAR(r.ownership[300], 0.5f, 3e-5);
    // All evaluations agree once they are turned to one point of view, so there is no spread.
    // Averaging without that turn would mix +1 and -1.
    EXPECT_NEAR(r.ownership_stdev[0], 0.0f, 1e-3);
}

TEST(SearchTest, RootSymmetriesAreAveraged) {
    // An evaluation that depends on the symmetry would differ; the function backend ignores
    // symmetries, so the average of eight equal outputs is that output.
    FakeEvaluator fake(
        [](const Position& p) { return shaped_output(p, pt(3, 3), 0.5f, 0.7f, 3.0f); });
    SearchParams params = visits(1);
    params.root_num_symmetries_to_sample = 8;
    Search search(fake.evaluator, params);
    search.set_position(Position(Rules::chinese()));
    const SearchResult r = search.run();
    // The same position is computed eight times, so the samples for the symmetries must not be
    // answered from the cache after the first.
    EXPECT_EQ(fake.calls.load(), 8);
    EXPECT_EQ(r.root.visits, 1);
    EXPECT_NEAR(r.root.raw_winrate, 0.7, 1e-6);
    EXPECT_NEAR(r.root.raw_lead, 3.0, 1e-5);
    EXPECT_NEAR(r.policy[pt(3, 3)], 0.5f, 1e-6);
    // The only visit is the root's own, so no move has been tried and the choice falls back on the
    // priors.
    EXPECT_EQ(r.moves.size(), 0u);
    EXPECT_EQ(r.chosen_move, pt(3, 3)) << "without visits the policy chooses";
}

TEST(EvalCacheTest, KeepsOutputsCompactlyWithinItsBudget) {
    NetOutput out;
    for (int i = 0; i < kPolicySize; ++i)
        out.policy[i] = i % 7 == 0 ? -1.0f : 0.7f / static_cast<float>(i + 1);
    for (int i = 0; i < kBoardPoints; ++i) out.ownership[i] = std::sin(static_cast<float>(i));
    out.win = 0.25f;
    out.lead = -3.5f;
    EvalCache cache(10, 4, std::size_t{64} << 20);
    EXPECT_EQ(cache.capacity(), 1024u);
    EXPECT_FALSE(cache.find(42));
    // What store returns is the output as the cache keeps it, already rounded. The exact
    // comparisons below hold later hits to those same values, so a result does not depend on
    // whether it was computed or found.
    const auto stored = cache.store(42, out);
    const auto found = cache.find(42);
    ASSERT_TRUE(found);
    // 42 and 1066 agree in their low ten bits and meet in one slot of 1024. The whole key must be
    // compared, or one position would get the other's output.
    EXPECT_FALSE(cache.find(42 + 1024)) << "same slot, other key";
    for (int i = 0; i < kPolicySize; ++i) {
        EXPECT_EQ(found->policy[i], stored->policy[i]);
        if (out.policy[i] < 0) {
            // The mark must survive exactly, since a rounded one could turn an illegal move into a
            // playable one.
            EXPECT_EQ(found->policy[i], -1.0f);
        } else {
            EXPECT_NEAR(found->policy[i], out.policy[i], 8e-6);
        }
    }
    for (int i = 0; i < kBoardPoints; ++i) EXPECT_NEAR(found->ownership[i], out.ownership[i], 2e-5);
    EXPECT_EQ(found->win, 0.25f);
    EXPECT_EQ(found->lead, -3.5f);

    // 2^18 outputs do not fit in 100 MB: the table shrinks to what does.
    EvalCache bounded(18, 4, std::size_t{100} << 20);
    // The capacity stays a power of two. 100 MiB over 2^16 slots leaves 1600 bytes for each, while
    // 2^17 slots would leave only 800.
    EXPECT_EQ(bounded.capacity(), std::size_t{1} << 16);
    // A size of 2^0 turns the cache off instead of giving it one slot.
    EXPECT_FALSE(EvalCache(0, 4, std::size_t{100} << 20).enabled());
}

TEST(SearchTest, AFailedEvaluationGivesNoResult) {
    // Reports failure without writing an output, so whatever the search did with those outputs
    // would rest on nothing.
    class Failing : public EvaluatorBackend {
      public:
        bool evaluate(std::span<const EvalRequest>, std::span<const int>,
                      std::span<NetOutput>) override {
            return false;
        }
    };
    Evaluator evaluator(std::make_unique<Failing>(), fixed_symmetry());
    Search search(evaluator, visits(10));
    search.set_position(Position(Rules::chinese()));
    // The run must come back and say that it failed, not wait for an evaluation that will not
    // arrive.
    EXPECT_FALSE(search.run().ok);
}

}  // namespace
}  // namespace jorvo::go_engine
