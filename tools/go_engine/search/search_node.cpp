/*
 * Fills, reads and frees the nodes of the search tree. set_output builds the move list whose order
 * gives the child slots their meaning, and the destructor deletes the children still attached,
 * which delete theirs in turn. store_stats and stats pair up without needing a shared lock: visits
 * is written last and read first.
 */
#include "search/search_node.h"

#include <algorithm>

namespace jorvo::go_engine {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

SearchNode::~SearchNode() {
    const int count = child_count_.load(kRelaxed);
    for (int i = 0; i < count; ++i) delete children_[i].load(kRelaxed);
}

void SearchNode::set_output(std::shared_ptr<const NetOutput> output, const LeafValues& own) {
    output_ = std::move(output);
    own_ = own;
    moves_.clear();
    for (int point = 0; point < kPolicySize; ++point) {
        const float prior = output_->policy[point];
        // An illegal point has a negative prior and is dropped; a legal move with prior 0 stays.
        // The stable sort keeps equal priors in point order.
        if (prior >= 0) moves_.push_back({static_cast<std::int16_t>(point), prior});
    }
    std::stable_sort(moves_.begin(), moves_.end(),
                     [](const MovePrior& a, const MovePrior& b) { return a.prior > b.prior; });
}

std::unique_ptr<SearchNode> SearchNode::release_child(int i) {
    // The exchange leaves null behind, so the destructor's delete does nothing for this slot and
    // the caller alone owns the subtree.
    SearchNode* taken = children_[i].exchange(nullptr, kRelaxed);
    // The released slot stays in place (child i still plays moves()[i]); the node that held it
    // is about to be deleted, which deletes only what is left.
    return std::unique_ptr<SearchNode>(taken);
}

NodeStats SearchNode::stats() const {
    NodeStats s;
    // A reader that sees an update's visits also sees that update's other figures, or later ones.
    s.visits = visits_.load(std::memory_order_acquire);
    s.weight_sum = weight_sum_.load(kRelaxed);
    s.weight_sq_sum = weight_sq_sum_.load(kRelaxed);
    s.win_loss = win_loss_.load(kRelaxed);
    s.no_result = no_result_.load(kRelaxed);
    s.score_mean = score_mean_.load(kRelaxed);
    s.score_mean_sq = score_mean_sq_.load(kRelaxed);
    s.lead = lead_.load(kRelaxed);
    s.utility = utility_.load(kRelaxed);
    s.utility_sq = utility_sq_.load(kRelaxed);
    return s;
}

void SearchNode::store_stats(const NodeStats& s) {
    weight_sum_.store(s.weight_sum, kRelaxed);
    weight_sq_sum_.store(s.weight_sq_sum, kRelaxed);
    win_loss_.store(s.win_loss, kRelaxed);
    no_result_.store(s.no_result, kRelaxed);
    score_mean_.store(s.score_mean, kRelaxed);
    score_mean_sq_.store(s.score_mean_sq, kRelaxed);
    lead_.store(s.lead, kRelaxed);
    utility_.store(s.utility, kRelaxed);
    utility_sq_.store(s.utility_sq, kRelaxed);
    visits_.store(s.visits, std::memory_order_release);
}

}  // namespace jorvo::go_engine
