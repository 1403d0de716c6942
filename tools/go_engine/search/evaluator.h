#pragma once
// Positions to network outputs for the search: the symmetry each evaluation uses, the shared
// cache, and batches handed to a backend (the network, or a function in tests). Safe to use
// from several threads at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "network/net_io.h"
#include "search/eval_cache.h"

namespace jorvo::go_engine {

class Position;

// One position to evaluate, and how many of its last moves the network is shown (KataGo's
// analysis shows none before the root of a search, so a node sees only the moves since it).
struct EvalRequest {
    const Position* position = nullptr;
    int max_history = 5;
    // The position is the root of a search that keeps a pass there from ending the game
    // (KataGo's conservativePass): the network is then not told that a pass would end it.
    bool conservative_pass = false;
};

// What computes outputs: given requests and the symmetry to use for each, fills outputs from
// the side to move's point of view, policy and ownership referring to the board as it stands.
class EvaluatorBackend {
  public:
    virtual ~EvaluatorBackend() = default;
    // False when nothing could be computed (outputs are then undefined).
    virtual bool evaluate(std::span<const EvalRequest> requests, std::span<const int> symmetries,
                          std::span<NetOutput> outputs) = 0;
};

struct EvaluatorOptions {
    int cache_size_power_of_two = 18;  // nnCacheSizePowerOfTwo; 0 or less keeps nothing
    int mutex_pool_power_of_two = 14;  // nnMutexPoolSizePowerOfTwo
    // The cache keeps no more outputs than fit here: 2^16 of them (about 100 MB) by default,
    // where 2^18 would take 390 MB.
    std::size_t cache_memory_budget_bytes = std::size_t{128} << 20;
    bool randomize_symmetry = true;  // nnRandomize: a random symmetry per evaluation
    int forced_symmetry = -1;        // nnForcedSymmetry: 0..7 always that one
    std::uint64_t seed = 0;          // for the random symmetries; 0 draws one
};

// What an evaluator did so far.
struct EvaluatorCounts {
    std::int64_t requested = 0;   // positions asked for
    std::int64_t cache_hits = 0;  // of those, answered from the cache
    std::int64_t computed = 0;    // positions the backend computed
    std::int64_t batches = 0;     // backend calls
};

class Evaluator {
  public:
    Evaluator(std::unique_ptr<EvaluatorBackend> backend, const EvaluatorOptions& options);

    // Outputs for requests[i] into outputs[i], from the cache where it holds them, the rest in
    // one backend call, each with the symmetry the options ask for, and stored in the cache.
    bool evaluate(std::span<const EvalRequest> requests,
                  std::span<std::shared_ptr<const NetOutput>> outputs);

    // One position under `symmetries` different symmetries (all eight when 8), averaged:
    // policy, values, scores and ownership. The cache is neither read nor written, as the
    // average is not what a single evaluation of the position gives.
    std::shared_ptr<const NetOutput> evaluate_averaged(const EvalRequest& request, int symmetries);

    EvaluatorCounts counts() const;
    void clear_cache() { cache_.clear(); }

  private:
    int next_symmetry();

    std::unique_ptr<EvaluatorBackend> backend_;
    EvaluatorOptions options_;
    EvalCache cache_;
    std::atomic<std::uint64_t> symmetry_state_;
    std::atomic<std::int64_t> requested_{0}, cache_hits_{0}, computed_{0}, batches_{0};
};

// The cache key of a request: everything the network input depends on (board, side to move,
// ko and superko bans, rules, komi, the moves shown in the history planes).
std::uint64_t evaluation_key(const EvalRequest& request);

}  // namespace jorvo::go_engine
