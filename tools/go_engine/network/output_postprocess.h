#pragma once
// Turns the network's raw outputs for one position into probabilities and points, as KataGo's
// evaluator does for the analysis and GTP engines.

#include <array>

#include "model_desc.h"
#include "net_io.h"

namespace jorvo::go_engine {

struct RawOutput {
    std::array<float, kPolicySize> policy_logits{};  // already turned back to the real board
    std::array<float, 3> value_logits{};             // win, loss, no result
    std::array<float, 6> score_values{};             // score mean, its spread, lead, ...
    std::array<float, kBoardPoints> ownership_logits{};
};

void finish_output(const RawOutput& raw, const NetInput& input, const PostProcessDesc& scaling,
                   NetOutput& output);

}  // namespace jorvo::go_engine
