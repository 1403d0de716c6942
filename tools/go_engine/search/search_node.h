#pragma once
// One position of the search tree. Values are kept from Black's point of view throughout (the
// side to move changes from node to node; a fixed view lets a parent average its children
// without flipping, and keeps the tree valid when its root moves down a move).
//
// Threads share nodes: a node is evaluated once (its state goes Unevaluated -> Evaluating ->
// Expanded, the evaluating thread alone installing the network output), its children are added
// under its mutex and only ever appended, and its statistics are written under its mutex and
// read without it (each figure is atomic; a reader may see figures of two successive updates,
// which the search tolerates as KataGo's does).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/stone.h"
#include "network/net_io.h"

namespace jorvo::go_engine {

// A node's own judgement, from Black's point of view: its network output's, or a finished
// game's.
struct LeafValues {
    double win_loss = 0;  // P(Black wins) - P(White wins)
    double no_result = 0;
    double score_mean = 0;  // Black's score minus White's
    double score_mean_sq = 0;
    double lead = 0;
    double utility = 0;
};

// What the search saw at and below a node, averaged, from Black's point of view.
struct NodeStats {
    std::int64_t visits = 0;
    double weight_sum = 0;
    double weight_sq_sum = 0;
    double win_loss = 0;
    double no_result = 0;
    double score_mean = 0;
    double score_mean_sq = 0;
    double lead = 0;
    double utility = 0;
    double utility_sq = 0;
};

struct MovePrior {
    std::int16_t point = 0;  // 0..360, 361 pass
    float prior = 0;
};

class SearchNode {
  public:
    enum class State : std::uint8_t { Unevaluated, Evaluating, Expanded };

    SearchNode(Color to_move, bool terminal) : to_move_(to_move), terminal_(terminal) {}
    ~SearchNode();
    SearchNode(const SearchNode&) = delete;
    SearchNode& operator=(const SearchNode&) = delete;

    Color to_move() const { return to_move_; }
    // The game is over here (two passes): the node is judged by its final score, never
    // evaluated and never expanded.
    bool terminal() const { return terminal_; }

    std::atomic<State>& state() { return state_; }
    State state_now() const { return state_.load(std::memory_order_acquire); }

    // The network output and the legal moves by falling prior; set once, before the state
    // becomes Expanded.
    const std::shared_ptr<const NetOutput>& output() const { return output_; }
    const std::vector<MovePrior>& moves() const { return moves_; }
    const LeafValues& own() const { return own_; }
    void set_output(std::shared_ptr<const NetOutput> output, const LeafValues& own);
    void set_own(const LeafValues& own) { own_ = own; }

    // Children, in the order of moves(): child i plays moves()[i].
    int child_count() const { return child_count_.load(std::memory_order_acquire); }
    SearchNode* child(int i) const { return children_[i].load(std::memory_order_acquire); }
    // The child for moves()[i], created by make() when there is none yet; i may be at most
    // child_count().
    template <typename Make>
    SearchNode* child_or_add(int i, Make&& make);
    // Takes child i out of the node (for the tree to move down); the rest are deleted with it.
    std::unique_ptr<SearchNode> release_child(int i);

    std::mutex& mutex() { return mutex_; }
    NodeStats stats() const;
    void store_stats(const NodeStats& stats);

    std::atomic<int>& virtual_losses() { return virtual_losses_; }
    int virtual_losses_now() const { return virtual_losses_.load(std::memory_order_acquire); }

  private:
    Color to_move_;
    bool terminal_;
    std::atomic<State> state_{State::Unevaluated};
    std::shared_ptr<const NetOutput> output_;
    std::vector<MovePrior> moves_;
    LeafValues own_;

    std::unique_ptr<std::atomic<SearchNode*>[]> children_;
    std::atomic<int> child_count_{0};
    std::mutex mutex_;

    std::atomic<std::int64_t> visits_{0};
    std::atomic<double> weight_sum_{0}, weight_sq_sum_{0}, win_loss_{0}, no_result_{0},
        score_mean_{0}, score_mean_sq_{0}, lead_{0}, utility_{0}, utility_sq_{0};
    std::atomic<int> virtual_losses_{0};
};

template <typename Make>
SearchNode* SearchNode::child_or_add(int i, Make&& make) {
    if (i < child_count()) return child(i);
    std::lock_guard lock(mutex_);
    if (i < child_count_.load(std::memory_order_relaxed)) return child(i);
    if (!children_) {
        children_ = std::make_unique<std::atomic<SearchNode*>[]>(moves_.size());
    }
    SearchNode* created = make();
    children_[i].store(created, std::memory_order_release);
    child_count_.store(i + 1, std::memory_order_release);
    return created;
}

}  // namespace jorvo::go_engine
