// The network computed on the CPU: the shared KataGo network against KataGo's own figures for the
// empty board, symmetries, batches and threads agreeing with single evaluations.

#include "network/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "network/symmetry.h"

namespace jorvo::go_engine {
namespace {

// JORVO_SHARED_DATA_DIR has to expand to a quoted string literal, because the two literals are
// joined at compile time.
const std::string kNetworkPath =
    JORVO_SHARED_DATA_DIR "/katago/network/g170-b6c96-s175395328-d26788732.bin.gz";

// The function-local static loads the file on the first call, and later calls hand out the same
// read-only network. A failed load is kept as well and not tried again, so each test asserts the
// pointer before using it.
std::shared_ptr<const Network> shared_network() {
    static const NetworkLoad load = Network::load(kNetworkPath);
    return load.network;
}

int vertex(const std::string& gtp) {
    const std::string columns = "ABCDEFGHJKLMNOPQRST";
    const int x = static_cast<int>(columns.find(gtp[0]));
    const int y = kBoardSize - std::stoi(gtp.substr(1));
    return y * kBoardSize + x;
}

// The empty board under Tromp-Taylor rules (positional superko, suicide allowed, area scoring),
// Black to move with komi 7.5: input version 7 as KataGo fills it.
NetInput empty_tromp_taylor_board() {
    NetInput in;
    // Feature planes lie one after another, so feature f at point p is at f * kBoardPoints + p and
    // this fill covers plane 0 alone.
    std::fill(in.spatial.begin(), in.spatial.begin() + kBoardPoints, 1.0f);  // on the board
    // Komi is seen from the side to move: Black gives 7.5 points, which is entered as -0.375.
    in.global[5] = -7.5f / 20.0f;  // komi from Black's side
    in.global[6] = 1.0f;           // positional superko
    in.global[7] = 0.5f;
    in.global[8] = 1.0f;    // suicide allowed
    in.global[18] = -0.5f;  // komi parity wave
    // The mask has an entry for each policy index, so this makes pass legal along with the points.
    in.legal.fill(true);
    return in;
}

// A lopsided position (stones and a recent move in one corner) so that every symmetry shows the
// network a different board.
NetInput corner_position() {
    NetInput in = empty_tromp_taylor_board();
    const int own[] = {vertex("Q16"), vertex("R14"), vertex("C3")};
    const int opp[] = {vertex("Q17"), vertex("R17"), vertex("D16")};
    for (int p : own) {
        in.spatial[1 * kBoardPoints + p] = 1.0f;
        in.spatial[18 * kBoardPoints + p] = 1.0f;
        // An occupied point must leave the legal mask too, since the mask decides which policy
        // entries get a probability.
        in.legal[p] = false;
    }
    for (int p : opp) {
        in.spatial[2 * kBoardPoints + p] = 1.0f;
        in.spatial[19 * kBoardPoints + p] = 1.0f;
        in.legal[p] = false;
    }
    // The recent move is one of the opponent's stones, as the side whose view this is moves next.
    in.spatial[9 * kBoardPoints + vertex("D16")] = 1.0f;
    return in;
}

// Turns the board the way the network's own symmetry should, so the two can be compared. The
// global features and the legality of pass have no place on the board and come over unchanged with
// the copy.
NetInput transformed(const NetInput& in, int symmetry) {
    NetInput out = in;
    for (int f = 0; f < kSpatialFeatures; ++f)
        for (int p = 0; p < kBoardPoints; ++p)
            out.spatial[f * kBoardPoints + symmetric_point(symmetry, p)] =
                in.spatial[f * kBoardPoints + p];
    // Legality has to move with the stones, or the mask would hide empty points and leave occupied
    // ones open.
    for (int p = 0; p < kBoardPoints; ++p) out.legal[symmetric_point(symmetry, p)] = in.legal[p];
    return out;
}

// Compares two outputs within a tolerance for probabilities. Lead and score mean are in points and
// get twenty times as much: 1e-5 allows 2e-4 points. Policy and ownership are reduced to their
// largest difference, so a mismatch reports one figure and not hundreds.
void expect_same(const NetOutput& a, const NetOutput& b, float tolerance) {
    EXPECT_NEAR(a.win, b.win, tolerance);
    EXPECT_NEAR(a.loss, b.loss, tolerance);
    EXPECT_NEAR(a.lead, b.lead, tolerance * 20);
    EXPECT_NEAR(a.score_mean, b.score_mean, tolerance * 20);
    float policy = 0, ownership = 0;
    for (int i = 0; i < kPolicySize; ++i)
        policy = std::max(policy, std::abs(a.policy[i] - b.policy[i]));
    for (int i = 0; i < kBoardPoints; ++i)
        ownership = std::max(ownership, std::abs(a.ownership[i] - b.ownership[i]));
    EXPECT_LE(policy, tolerance);
    EXPECT_LE(ownership, tolerance);
}

TEST(NetworkTest, LoadsTheSharedNetwork) {
    const auto network = shared_network();
    // shared_network() passes on only the pointer, so the error text comes from a second load. The
    // streamed part is evaluated only when the assertion fails, so a passing run doesn't pay for
    // it.
    ASSERT_TRUE(network) << Network::load(kNetworkPath).error;
    EXPECT_EQ(network->info().name, "g170-b6c96-s175395328-d26788732");
    EXPECT_EQ(network->info().model_version, 8);
    EXPECT_EQ(network->info().blocks, 6);
    EXPECT_EQ(network->info().trunk_channels, 96);
}

// KataGo 1.17.2 with this network on the empty board (its analysis test "badoverride", raw
// figures of the root and the priors it printed).
TEST(NetworkTest, EmptyBoardMatchesKataGo) {
    const auto network = shared_network();
    ASSERT_TRUE(network);
    const NetInput in = empty_tromp_taylor_board();
    NetOutput out;
    ASSERT_TRUE(network->evaluate(&in, &out, 1, 0));
    // KataGo's winrate counts a game without result as half a win. The next check pins that share
    // to zero, so here the sum is simply the win probability.
    EXPECT_NEAR(out.win + out.no_result / 2, 0.472509012, 0.002);
    EXPECT_EQ(out.no_result, 0.0f);  // no endless cycles under superko and area scoring
    EXPECT_NEAR(out.lead, -0.0361211784, 0.05);
    EXPECT_NEAR(out.score_mean, -0.502035618, 0.05);
    EXPECT_NEAR(out.score_stdev, 31.2238158, 0.05);
    // The empty board is symmetric but the network's priors aren't quite: Q3 has 0.0899 and its
    // mirror image D3 0.0844. That gap exceeds the 0.002 tolerance, so a mirrored axis in the
    // input or the policy would show here.
    const std::map<std::string, double> priors = {
        {"Q3", 0.0898519158}, {"Q17", 0.087358892}, {"D3", 0.0843569487},  {"R16", 0.0734942779},
        {"C4", 0.0860261694}, {"C16", 0.08215639},  {"R4", 0.0889108479},  {"D17", 0.0799723491},
        {"Q4", 0.0582824014}, {"D4", 0.0466991886}, {"D16", 0.0466381721}, {"Q16", 0.0390564427},
        {"C3", 0.0324283391}, {"C17", 0.0303785279}};
    for (const auto& [move, prior] : priors)
        EXPECT_NEAR(out.policy[vertex(move)], prior, 0.002) << move;
    double sum = 0;
    // The plain sum works because every move is legal here; an illegal one would add -1.
    for (float p : out.policy) sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-4);
}

TEST(NetworkTest, IllegalMovesGetMinusOneAndTheRestSumsToOne) {
    const auto network = shared_network();
    ASSERT_TRUE(network);
    const NetInput in = corner_position();
    NetOutput out;
    ASSERT_TRUE(network->evaluate(&in, &out, 1, 0));
    double sum = 0;
    for (int i = 0; i < kPolicySize; ++i) {
        // The loop runs to kPolicySize and so includes pass. Only legal entries are summed,
        // because -1 marks an illegal move and is no probability. This position has six such
        // entries, one for each stone.
        if (in.legal[i]) {
            EXPECT_GE(out.policy[i], 0.0f);
            sum += out.policy[i];
        } else {
            EXPECT_EQ(out.policy[i], -1.0f) << i;
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-4);
    EXPECT_NEAR(out.win + out.loss + out.no_result, 1.0, 1e-5);
}

TEST(NetworkTest, SymmetriesArePermutationsKataGoNumbers) {
    std::set<std::vector<int>> maps;
    for (int s = 0; s < kSymmetryCount; ++s) {
        std::vector<int> map(kBoardPoints);
        std::set<int> image;
        // The assignment inside the call fills the map while the set collects the targets. Two
        // points sent to the same target would leave the set smaller than the board.
        for (int p = 0; p < kBoardPoints; ++p) image.insert(map[p] = symmetric_point(s, p));
        EXPECT_EQ(image.size(), std::size_t(kBoardPoints)) << s;
        maps.insert(map);
    }
    // Equal maps collapse in the set, so a full count proves that no two symmetry numbers do the
    // same thing.
    EXPECT_EQ(maps.size(), std::size_t(kSymmetryCount));
    // Bit 1 mirrors the columns, bit 0 the rows, bit 2 transposes (then the mirrors swap axes).
    EXPECT_EQ(symmetric_point(2, vertex("Q16")), vertex("D16"));
    EXPECT_EQ(symmetric_point(1, vertex("Q16")), vertex("Q4"));
    EXPECT_EQ(symmetric_point(4, vertex("R16")), vertex("D3"));
    // This pins the order for 6 = 4 + 2. R16 is column 16, row 3; mirroring the columns gives (2,
    // 3) and transposing then gives (3, 2), which is D17. Transposing first and mirroring the
    // columns afterwards would end at Q16.
    EXPECT_EQ(symmetric_point(6, vertex("R16")), vertex("D17"));
}

// Evaluating with a symmetry is the same as showing the network the transformed board and
// turning policy and ownership back.
TEST(NetworkTest, SymmetryTransformsInputsAndTurnsOutputsBack) {
    const auto network = shared_network();
    ASSERT_TRUE(network);
    const NetInput in = corner_position();
    NetOutput plain;
    ASSERT_TRUE(network->evaluate(&in, &plain, 1, 0));
    // Symmetry 0 leaves the board as it is and is the plain evaluation itself, so it would fail
    // the inequality at the end of the loop.
    for (int s = 1; s < kSymmetryCount; ++s) {
        NetOutput with_symmetry, of_transformed;
        ASSERT_TRUE(network->evaluate(&in, &with_symmetry, 1, s));
        const NetInput t = transformed(in, s);
        ASSERT_TRUE(network->evaluate(&t, &of_transformed, 1, 0));
        EXPECT_FLOAT_EQ(with_symmetry.win, of_transformed.win) << s;
        for (int p = 0; p < kBoardPoints; ++p) {
            // The first output is already turned back to the original points, while the second
            // still lies on the turned board, so its index goes through symmetric_point. ASSERT
            // stops at the first wrong point.
            ASSERT_NEAR(with_symmetry.policy[p], of_transformed.policy[symmetric_point(s, p)],
                        1e-6);
            ASSERT_NEAR(with_symmetry.ownership[p], of_transformed.ownership[symmetric_point(s, p)],
                        1e-6);
        }
        // The network was trained on all symmetries: each one judges about the same.
        EXPECT_NEAR(with_symmetry.win, plain.win, 0.05) << s;
        // On this lopsided position an exactly equal win would suggest that the symmetry was never
        // applied.
        EXPECT_NE(with_symmetry.win, plain.win) << s;
    }
}

TEST(NetworkTest, BatchesAndThreadsGiveTheSingleEvaluations) {
    const auto network = shared_network();
    ASSERT_TRUE(network);
    std::vector<NetInput> inputs = {corner_position(), empty_tromp_taylor_board(),
                                    transformed(corner_position(), 5)};
    for (int i = 0; i < 20; ++i) inputs.push_back(transformed(corner_position(), i % 8));
    const int count = static_cast<int>(inputs.size());  // more than one pass's batch
    std::vector<int> symmetries(count);
    // 3 and 8 share no factor, so the sequence 0, 3, 6, 1, 4, 7, 2, 5 goes through all eight
    // symmetries and neighbours in the batch differ.
    for (int i = 0; i < count; ++i) symmetries[i] = (i * 3) % 8;
    std::vector<NetOutput> single(count), batch(count);
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(network->evaluate(&inputs[i], &single[i], 1, symmetries[i]));
    // This call takes one symmetry per input, so the array must hold count entries; the calls
    // above pass a single number.
    ASSERT_TRUE(network->evaluate(inputs.data(), batch.data(), count, symmetries.data()));
    for (int i = 0; i < count; ++i) expect_same(batch[i], single[i], 1e-5f);

    // Every thread gets its own output vector, and all are allocated before the threads start, so
    // the references they hold stay valid. Only the network and the inputs are shared, and those
    // are just read.
    std::vector<std::vector<NetOutput>> per_thread(3, std::vector<NetOutput>(count));
    std::vector<std::thread> threads;
    for (auto& outputs : per_thread)
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round)
                network->evaluate(inputs.data(), outputs.data(), count, symmetries.data());
        });
    // The outputs may be read only after the joins; what is compared is each thread's last round.
    for (auto& t : threads) t.join();
    for (const auto& outputs : per_thread)
        for (int i = 0; i < count; ++i) expect_same(outputs[i], single[i], 1e-5f);
}

// Each instruction set this processor has computes the same network (to float rounding).
TEST(NetworkTest, EveryInstructionSetGivesTheSameOutputs) {
    const auto best = shared_network();
    ASSERT_TRUE(best);
    const std::vector<NetInput> inputs = {corner_position(), transformed(corner_position(), 3)};
    std::vector<NetOutput> expected(inputs.size());
    ASSERT_TRUE(best->evaluate(inputs.data(), expected.data(), 2, 0));
    // The kernel numbers are taken as ordered, with the default load reporting the best one. The
    // loop stops below it, since the expected outputs come from it. If the best is number 0, there
    // is nothing to compare and the loop is skipped.
    for (int k = 0; k < static_cast<int>(best->info().kernels); ++k) {
        const NetworkLoad load = Network::load(kNetworkPath, static_cast<Kernels>(k));
        ASSERT_TRUE(load.network) << load.error;
        // Makes sure the requested kernels are really in use; a silent switch to others would make
        // the comparison meaningless.
        EXPECT_EQ(static_cast<int>(load.network->info().kernels), k);
        std::vector<NetOutput> outputs(inputs.size());
        ASSERT_TRUE(load.network->evaluate(inputs.data(), outputs.data(), 2, 0));
        // Instruction sets may round differently, so the tolerance is ten times that of the batch
        // test.
        for (std::size_t i = 0; i < inputs.size(); ++i) expect_same(outputs[i], expected[i], 1e-4f);
    }
}

TEST(NetworkTest, RefusesBadArguments) {
    const auto network = shared_network();
    ASSERT_TRUE(network);
    const NetInput in = corner_position();
    NetOutput out;
    // 42 can't be a probability, so finding it again after the refused calls shows that they wrote
    // nothing to the output.
    out.win = 42;
    EXPECT_FALSE(network->evaluate(&in, &out, 1, 8));
    EXPECT_FALSE(network->evaluate(&in, &out, 1, -1));
    EXPECT_FALSE(network->evaluate(&in, &out, -1, 0));
    EXPECT_EQ(out.win, 42);
    // A count of zero is a valid request with nothing to do, unlike the negative count above.
    EXPECT_TRUE(network->evaluate(&in, &out, 0, 0));
}

}  // namespace
}  // namespace jorvo::go_engine
