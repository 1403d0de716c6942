// From the network's raw outputs to probabilities and points, as KataGo's evaluator does it.

#include "network/output_postprocess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorvo::go_engine {
namespace {

NetInput all_legal() {
    NetInput in;
    in.legal.fill(true);
    return in;
}

TEST(OutputPostprocessTest, PassIsCappedAtNineteenTimesTheRest) {
    RawOutput raw;
    raw.policy_logits[kPassIndex] = 10.0f;
    NetOutput out;
    finish_output(raw, all_legal(), PostProcessDesc{}, out);
    EXPECT_NEAR(out.policy[kPassIndex], 0.95f, 1e-5);
    EXPECT_NEAR(out.policy[0], 0.05f / kBoardPoints, 1e-7);
}

TEST(OutputPostprocessTest, PolicyIsASoftmaxOverLegalMovesOnly) {
    RawOutput raw;
    raw.policy_logits[0] = std::log(3.0f);
    NetInput in;  // only points 0 and 1 legal; pass illegal too
    in.legal[0] = in.legal[1] = true;
    NetOutput out;
    finish_output(raw, in, PostProcessDesc{}, out);
    EXPECT_NEAR(out.policy[0], 0.75f, 1e-6);
    EXPECT_NEAR(out.policy[1], 0.25f, 1e-6);
    EXPECT_EQ(out.policy[2], -1.0f);
    EXPECT_EQ(out.policy[kPassIndex], -1.0f);
}

TEST(OutputPostprocessTest, ValueAndScores) {
    RawOutput raw;
    raw.value_logits = {1.0f, 0.0f, -1.0f};
    raw.score_values = {0.5f, 0.0f, -0.25f, 0, 0, 0};
    raw.ownership_logits[3] = 0.5f;
    NetInput simple_ko = all_legal();
    NetOutput out;
    finish_output(raw, simple_ko, PostProcessDesc{}, out);
    const double total = std::exp(1.0) + 1.0 + std::exp(-1.0);
    EXPECT_NEAR(out.win, std::exp(1.0) / total, 1e-6);
    EXPECT_NEAR(out.no_result, std::exp(-1.0) / total, 1e-6);
    // Scores count a game without result as zero.
    EXPECT_NEAR(out.score_mean, 10.0 * (1 - out.no_result), 1e-4);
    EXPECT_NEAR(out.lead, -5.0 * (1 - out.no_result), 1e-4);
    EXPECT_GT(out.score_stdev, 0.0f);
    EXPECT_NEAR(out.ownership[3], std::tanh(0.5f), 1e-6);

    // Under superko and area scoring no game ends without a result.
    NetInput superko = simple_ko;
    superko.global[6] = 1.0f;
    finish_output(raw, superko, PostProcessDesc{}, out);
    EXPECT_EQ(out.no_result, 0.0f);
    EXPECT_NEAR(out.win, std::exp(1.0) / (std::exp(1.0) + 1.0), 1e-6);
    EXPECT_NEAR(out.score_mean, 10.0, 1e-4);
    EXPECT_NEAR(out.score_stdev, std::log(2.0) * 20.0, 1e-3);
}

}  // namespace
}  // namespace jorvo::go_engine
