/*
 * Answers a batch by calling a stored function on each position in request order, and supplies a
 * neutral output for such functions to return or adjust.
 */
#include "search/function_backend.h"

#include "board/position.h"

namespace jorvo::go_engine {

bool FunctionBackend::evaluate(std::span<const EvalRequest> requests,
                               std::span<const int> /*symmetries*/, std::span<NetOutput> outputs) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < requests.size(); ++i) outputs[i] = function_(*requests[i].position);
    return true;
}

NetOutput uniform_output(const Position& position) {
    NetOutput out;
    int legal = 0;
    for (int point = 0; point < kPolicySize; ++point) {
        const bool ok = point == kPassIndex || position.is_legal(point);
        out.policy[point] = ok ? 1.0f : -1.0f;
        legal += ok ? 1 : 0;
    }
    // Illegal points keep -1. Pass always counts, so legal is at least 1: 4 legal points plus pass
    // give 0.2 each.
    for (float& p : out.policy) {
        if (p > 0) p = 1.0f / static_cast<float>(legal);
    }
    out.win = 0.5f;
    out.loss = 0.5f;
    out.no_result = 0;
    out.score_mean = 0;
    out.score_stdev = 10;
    out.lead = 0;
    return out;
}

}  // namespace jorvo::go_engine
