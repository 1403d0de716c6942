#pragma once
// A PUCT tree search over network evaluations, as KataGo searches: children chosen by prior,
// value and visits with a logarithmically growing exploration constant and a first-play
// urgency below the parent's value; values that weigh win/loss with the score; several threads
// on one tree, each gathering a batch of leaves under virtual losses and evaluating them in one
// network call; the move to play chosen by visits with a lower-confidence-bound check.
//
// Use: set_position(), then run() as often as wanted; a later set_position() that continues the
// previous position by a few moves keeps the part of the tree below them. One run() at a time;
// stop() and results() may be called from other threads while it runs (set_position,
// clear_tree and set_params may not).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "board/position.h"
#include "search/evaluator.h"
#include "search/search_node.h"
#include "search/search_params.h"
#include "search/search_result.h"

namespace jorvo::go_engine {

// What bounds one run beyond the parameters' visits, playouts and maxTime.
struct SearchLimits {
    // Seconds for this move, from the time controls (the smaller of this and maxTime holds).
    std::optional<double> time_limit;
    // Stop as soon as no other move could overtake the most visited one with the visits left
    // (by the visit limit, or by the time limit at the speed seen so far): for play, where only
    // the chosen move matters. Analysis leaves it off so that the figures get every visit.
    bool stop_when_decided = false;
    // Polled between batches; true ends the run (for a front end's interruption).
    std::function<bool()> should_stop;
};

class Search {
  public:
    Search(Evaluator& evaluator, const SearchParams& params, std::uint64_t seed = 0);
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    const SearchParams& params() const { return params_; }
    // New parameters apply from the next run; the tree is kept.
    void set_params(const SearchParams& params) { params_ = params; }

    // The position to search. When it continues the current root's position by some moves (or
    // is the same position), the subtree below those moves is kept; otherwise, and always when
    // the network is shown no moves before the root (ignorePreRootHistory), the tree starts
    // afresh.
    void set_position(const Position& position);
    const Position& position() const { return root_position_; }
    void clear_tree();

    // Searches until a limit is reached and returns what it found. With no network output for
    // the root (the evaluator failed), the result is not ok.
    SearchResult run(const SearchLimits& limits = {});
    // Ends a running search soon (it finishes the evaluations in flight).
    void stop() { stop_requested_.store(true); }
    // What the tree says now; callable while run() works in another thread.
    SearchResult results() const;

    // Root visits the current tree holds.
    std::int64_t root_visits() const;

  private:
    struct Leaf {
        std::vector<SearchNode*> path;  // root first
        Position position;
    };
    enum class Descent { Leaf, Finished, Collision };

    // Descents and updates (search_descend.cpp, search_update.cpp).
    // What PUCT needs of a parent to score its children.
    struct ExploreContext {
        double sign = 1;             // turns Black's values into the parent's side's
        double fpu = 0;              // utility assumed for a child without visits
        double explore_scaling = 0;  // the exploration term is this * prior / (1 + weight)
    };
    ExploreContext explore_context(const SearchNode& node, bool is_root) const;
    Descent descend(Position& position, std::vector<SearchNode*>& path);
    int select_child(SearchNode& node, bool is_root) const;
    void undo_virtual_losses(const std::vector<SearchNode*>& path) const;
    void back_up(const std::vector<SearchNode*>& path) const;
    void recompute_stats(SearchNode& node, int visits_to_add) const;
    void recompute_tree(SearchNode& node) const;
    void install_output(SearchNode& node, std::shared_ptr<const NetOutput> output) const;
    LeafValues leaf_values(const NetOutput& output, Color to_move) const;
    LeafValues terminal_values(const Position& position) const;
    double utility_of(double win_loss, double no_result, double score_mean,
                      double score_mean_sq) const;
    double score_utility(double score_mean, double score_mean_sq) const;

    // The run (search.cpp).
    bool prepare_root();
    void worker(int thread_index, const SearchLimits& limits);
    bool should_stop(int thread_index, const SearchLimits& limits);
    bool decided(double elapsed, const SearchLimits& limits) const;
    int batch_limit() const;
    double elapsed_seconds() const;
    // How many past moves a node this deep below the root shows the network.
    int history_shown(int depth) const;
    std::optional<double> effective_time_limit(const SearchLimits& limits) const;

    // Reporting (search_results.cpp).
    struct SelectionValues;
    SelectionValues play_selection_values(const SearchNode& root) const;
    std::vector<int> principal_variation(const SearchNode* node, int first_move) const;
    void average_ownership(const SearchNode& root, SearchResult& result) const;
    int choose_move(const SelectionValues& values) const;

    Evaluator& evaluator_;
    SearchParams params_;
    Position root_position_;
    std::unique_ptr<SearchNode> root_;
    // Where the dynamic score utility is centred, Black's score (KataGo's recentScoreCenter).
    double score_center_ = 0;

    std::atomic<bool> stop_requested_{false};
    mutable std::mutex rng_mutex_;
    mutable std::mt19937_64 rng_;

    // State of the run in progress.
    std::chrono::steady_clock::time_point started_;
    std::int64_t budget_ = 0;  // playouts this run may start
    std::atomic<std::int64_t> started_playouts_{0};
    std::atomic<std::int64_t> completed_playouts_{0};
    std::atomic<bool> stop_now_{false};
    std::atomic<bool> evaluation_failed_{false};
    int threads_this_run_ = 1;
    double search_factor_ = 1.0;
    std::mutex progress_mutex_;
    std::condition_variable progress_;
};

}  // namespace jorvo::go_engine
