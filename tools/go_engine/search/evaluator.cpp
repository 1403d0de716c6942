/*
 * Answers evaluation requests by looking each one up under a key, sending the misses to the
 * backend as one batch and storing what comes back. The key leaves out the symmetry, so a cached
 * output serves later requests whichever symmetry produced it. Averaged evaluations go straight to
 * the backend. The counters and the symmetry state are atomics and the cache locks itself, leaving
 * the backend as the one shared part that must cope with concurrent calls on its own.
 */
#include "search/evaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "board/position.h"

namespace jorvo::go_engine {

namespace {

// Every step can be undone, so distinct inputs give distinct results. Zero maps to zero, which is
// why evaluation_key adds a constant to the hash first.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The history planes look at the last five moves.
constexpr int kHistoryMoves = 5;

}  // namespace

std::uint64_t evaluation_key(const EvalRequest& request) {
    const Position& position = *request.position;
    std::uint64_t key = mix(position.hash() + 0x9E3779B97F4A7C15ULL);
    const auto& moves = position.moves();
    // Taking the smaller limit means that requests differing only in unused history share a key:
    // with 2 turns played, max_history 3 and 5 both give 2. A negative limit counts as 0.
    const int in_history =
        std::clamp(std::min(position.turns_in_history(), request.max_history), 0, kHistoryMoves);
    for (int i = 0; i < in_history; ++i) {
        const Move& move = moves[moves.size() - 1 - static_cast<std::size_t>(i)];
        // Numbers the moves from the newest, so the same moves in another order give another key.
        // Point value 72 with color value 1 codes as 4385 when newest and as 8481 when one move
        // older.
        const std::uint64_t code = static_cast<std::uint64_t>(move.point) * 4 +
                                   static_cast<std::uint64_t>(move.color) +
                                   static_cast<std::uint64_t>(i + 1) * 4096;
        key = mix(key ^ (code * 0xD6E8FEB86659FD93ULL));
    }
    // The move count is at most 5 and stays clear of the 0x100 bit.
    const std::uint64_t flags =
        static_cast<std::uint64_t>(in_history) | (request.conservative_pass ? 0x100u : 0u);
    return mix(key ^ flags);
}

Evaluator::Evaluator(std::unique_ptr<EvaluatorBackend> backend, const EvaluatorOptions& options)
    : backend_(std::move(backend)),
      options_(options),
      cache_(options.cache_size_power_of_two, options.mutex_pool_power_of_two,
             options.cache_memory_budget_bytes),
      symmetry_state_(options.seed != 0 ? options.seed : std::random_device{}()) {}

int Evaluator::next_symmetry() {
    if (options_.forced_symmetry >= 0 && options_.forced_symmetry < 8)
        return options_.forced_symmetry;
    if (!options_.randomize_symmetry) return 0;
    // The atomic add hands each caller a different state, even across threads. The top three bits
    // of the mixed state give a symmetry from 0 to 7.
    const std::uint64_t state = symmetry_state_.fetch_add(0x9E3779B97F4A7C15ULL);
    return static_cast<int>(mix(state) >> 61);
}

bool Evaluator::evaluate(std::span<const EvalRequest> requests,
                         std::span<std::shared_ptr<const NetOutput>> outputs) {
    const std::size_t count = requests.size();
    requested_ += static_cast<std::int64_t>(count);
    // Kept for the store after the backend call, so that each key is computed once.
    std::vector<std::uint64_t> keys(count);
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = evaluation_key(requests[i]);
        outputs[i] = cache_.find(keys[i]);
        if (outputs[i]) {
            ++cache_hits_;
        } else {
            // Equal requests within one call all land here, as nothing is stored until the whole
            // batch is computed.
            missing.push_back(i);
        }
    }
    if (missing.empty()) return true;

    std::vector<EvalRequest> batch;
    std::vector<int> symmetries;
    for (std::size_t i : missing) {
        batch.push_back(requests[i]);
        symmetries.push_back(next_symmetry());
    }
    std::vector<NetOutput> computed(missing.size());
    ++batches_;
    // On failure the cached answers are already in outputs and the missing ones are null. The call
    // still counts as a batch, but its positions do not count as computed.
    if (!backend_->evaluate(batch, symmetries, computed)) return false;
    computed_ += static_cast<std::int64_t>(missing.size());
    // What is stored is handed out as it reads back, so that an answer does not depend on
    // whether it came from the cache.
    for (std::size_t j = 0; j < missing.size(); ++j) {
        outputs[missing[j]] = cache_.store(keys[missing[j]], computed[j]);
    }
    return true;
}

std::shared_ptr<const NetOutput> Evaluator::evaluate_averaged(const EvalRequest& request,
                                                              int symmetries) {
    symmetries = std::clamp(symmetries, 1, 8);
    std::array<int, 8> order{0, 1, 2, 3, 4, 5, 6, 7};
    // A single symmetry follows the options, including a forced one. From 2 to 7 the forced
    // symmetry plays no part: the shuffled order's first entries are used, which cannot repeat.
    // With 8 the order does not matter.
    if (symmetries == 1) {
        order[0] = next_symmetry();
    } else if (symmetries < 8) {
        // Distinct symmetries drawn at random, as many as asked.
        std::mt19937_64 rng(symmetry_state_.fetch_add(0x9E3779B97F4A7C15ULL));
        std::shuffle(order.begin(), order.end(), rng);
    }
    const std::size_t n = static_cast<std::size_t>(symmetries);
    std::vector<EvalRequest> batch(n, request);
    std::vector<int> chosen(order.begin(), order.begin() + symmetries);
    std::vector<NetOutput> computed(n);
    // Counts as one position requested but, on success, as `symmetries` positions computed.
    requested_ += 1;
    ++batches_;
    if (!backend_->evaluate(batch, chosen, computed)) return nullptr;
    computed_ += symmetries;
    if (n == 1) return std::make_shared<const NetOutput>(computed[0]);

    auto average = std::make_shared<NetOutput>();
    const double share = 1.0 / static_cast<double>(n);
    double win = 0, loss = 0, no_result = 0, score = 0, score_sq = 0, lead = 0;
    std::array<double, kPolicySize> policy{};
    std::array<double, kBoardPoints> ownership{};
    for (const NetOutput& out : computed) {
        win += out.win;
        loss += out.loss;
        no_result += out.no_result;
        score += out.score_mean;
        // Adds up mean squares, as spreads cannot simply be averaged. Means 2 and 4, both with a
        // spread of 1, give (5 + 17) / 2 - 3 * 3 = 2, a spread of about 1.41 that includes the
        // disagreement between the two.
        score_sq +=
            double{out.score_mean} * out.score_mean + double{out.score_stdev} * out.score_stdev;
        lead += out.lead;
        for (int p = 0; p < kPolicySize; ++p) policy[p] += out.policy[p];
        for (int p = 0; p < kBoardPoints; ++p) ownership[p] += out.ownership[p];
    }
    average->win = static_cast<float>(win * share);
    average->loss = static_cast<float>(loss * share);
    average->no_result = static_cast<float>(no_result * share);
    average->score_mean = static_cast<float>(score * share);
    const double mean = score * share;
    // Rounding can push the variance slightly below zero when the outputs agree, and the square
    // root would then be NaN.
    average->score_stdev =
        static_cast<float>(std::sqrt(std::max(0.0, score_sq * share - mean * mean)));
    average->lead = static_cast<float>(lead * share);
    for (int p = 0; p < kPolicySize; ++p) {
        // Illegal points are -1 under every symmetry, so they stay -1.
        average->policy[p] = static_cast<float>(policy[p] * share);
    }
    for (int p = 0; p < kBoardPoints; ++p)
        average->ownership[p] = static_cast<float>(ownership[p] * share);
    return average;
}

// Loads the counters one by one, so while other threads evaluate, the four numbers may belong to
// slightly different moments. Their order has to match the fields of EvaluatorCounts.
EvaluatorCounts Evaluator::counts() const {
    return {requested_.load(), cache_hits_.load(), computed_.load(), batches_.load()};
}

}  // namespace jorvo::go_engine
