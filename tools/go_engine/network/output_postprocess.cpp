#include "output_postprocess.h"

#include <algorithm>
#include <cmath>

namespace jorvo::go_engine {
namespace {

// Global inputs that name the rules (KataGo's input version 7).
constexpr int kGlobalKoRuleNotSimple = 6;
constexpr int kGlobalTerritoryScoring = 9;

// The pass prior is capped at 19 times the rest together (95 %), as KataGo's engines do with
// their passing hacks on, so that a network fond of passing still looks at the board.
constexpr float kMaxPassToOthers = 19.0f;

double softplus(double x) {
    return x > 40.0 ? x : std::log(1.0 + std::exp(x));
}

void finish_policy(const RawOutput& raw, const NetInput& input, NetOutput& output) {
    float max_logit = -1e25f;
    std::array<float, kPolicySize> p;
    for (int i = 0; i < kPolicySize; ++i) {
        p[i] = input.legal[i] ? raw.policy_logits[i] : -1e30f;
        max_logit = std::max(max_logit, p[i]);
    }
    float sum = 0.0f;
    for (int i = 0; i < kPassIndex; ++i) {
        p[i] = std::exp(p[i] - max_logit);
        sum += p[i];
    }
    p[kPassIndex] =
        std::max(1e-20f, std::min(std::exp(p[kPassIndex] - max_logit), sum * kMaxPassToOthers));
    sum += p[kPassIndex];
    int legal_count = 0;
    for (int i = 0; i < kPolicySize; ++i) legal_count += input.legal[i] ? 1 : 0;
    for (int i = 0; i < kPolicySize; ++i) {
        if (!input.legal[i])
            output.policy[i] = -1.0f;
        else if (sum > 0.0f && std::isfinite(sum))
            output.policy[i] = p[i] / sum;
        else  // every legal move rounded to nothing: spread evenly
            output.policy[i] = 1.0f / float(legal_count);
    }
}

}  // namespace

void finish_output(const RawOutput& raw, const NetInput& input, const PostProcessDesc& scaling,
                   NetOutput& output) {
    finish_policy(raw, input, output);

    double win_logit = raw.value_logits[0];
    double loss_logit = raw.value_logits[1];
    double no_result_logit = raw.value_logits[2];
    // No result (an endless cycle) is possible only under simple ko, or territory scoring.
    const bool no_result_impossible = input.global[kGlobalKoRuleNotSimple] != 0.0f &&
                                      input.global[kGlobalTerritoryScoring] == 0.0f;
    if (no_result_impossible) no_result_logit -= 100000.0;
    const double top = std::max({win_logit, loss_logit, no_result_logit});
    double win = std::exp(win_logit - top);
    double loss = std::exp(loss_logit - top);
    double no_result = no_result_impossible ? 0.0 : std::exp(no_result_logit - top);
    const double total = win + loss + no_result;
    win /= total;
    loss /= total;
    no_result /= total;

    // Scores are conditional on the game having a result; a no-result counts as zero.
    const double with_result = 1.0 - no_result;
    const double mean = raw.score_values[0] * scaling.score_mean_multiplier;
    const double stdev = softplus(raw.score_values[1]) * scaling.score_stdev_multiplier;
    const double lead = raw.score_values[2] * scaling.lead_multiplier;
    const float score_mean = static_cast<float>(mean * with_result);
    const float score_mean_sq = static_cast<float>((mean * mean + stdev * stdev) * with_result);

    output.win = static_cast<float>(win);
    output.loss = static_cast<float>(loss);
    output.no_result = static_cast<float>(no_result);
    output.score_mean = score_mean;
    output.score_stdev = static_cast<float>(
        std::sqrt(std::max(0.0, double(score_mean_sq) - double(score_mean) * score_mean)));
    output.lead = static_cast<float>(lead * with_result);
    for (int i = 0; i < kBoardPoints; ++i) output.ownership[i] = std::tanh(raw.ownership_logits[i]);
}

}  // namespace jorvo::go_engine
