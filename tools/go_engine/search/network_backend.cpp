/*
 * Fills one feature input per request, in request order, then runs the network once over the batch
 * and returns its result; without a network it fails before touching the outputs.
 */
#include "search/network_backend.h"

#include <vector>

#include "network/input_features.h"
#include "network/network.h"

namespace jorvo::go_engine {

NetworkBackend::NetworkBackend(std::shared_ptr<const Network> network, bool passing_hacks)
    : network_(std::move(network)), passing_hacks_(passing_hacks) {}

bool NetworkBackend::evaluate(std::span<const EvalRequest> requests,
                              std::span<const int> symmetries, std::span<NetOutput> outputs) {
    if (!network_) return false;
    // Inputs are large (about 33 KB each): kept per thread rather than allocated per call.
    thread_local std::vector<NetInput> inputs;
    // The buffer only grows, so after a batch of 8 a batch of 3 leaves five stale entries at the
    // end; the network call therefore takes its count from requests, not inputs.
    if (inputs.size() < requests.size()) inputs.resize(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        FeatureOptions options;
        options.passing_hacks = passing_hacks_;
        options.max_history = requests[i].max_history;
        options.conservative_pass_at_root = requests[i].conservative_pass;
        fill_input_features(*requests[i].position, inputs[i], options);
    }
    return network_->evaluate(inputs.data(), outputs.data(), static_cast<int>(requests.size()),
                              symmetries.data());
}

}  // namespace jorvo::go_engine
