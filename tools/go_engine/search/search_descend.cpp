// One walk down the tree: PUCT selection of a child at each node, virtual losses on the way, to
// a leaf that needs an evaluation or to a finished game.

#include <algorithm>
#include <cmath>
#include <limits>

#include "search/search.h"

namespace jorvo::go_engine {

namespace {

// Keeps the exploration term positive at a node whose children have no weight yet.
constexpr double kTotalChildWeightOffset = 0.01;

double black_sign(Color to_move) {
    return to_move == Color::White ? -1.0 : 1.0;
}

}  // namespace

Search::ExploreContext Search::explore_context(const SearchNode& node, bool is_root) const {
    ExploreContext context;
    context.sign = black_sign(node.to_move());
    const auto& moves = node.moves();
    const int count = node.child_count();

    double policy_mass_visited = 0;
    double total_child_weight = 0;
    for (int i = 0; i < count; ++i) {
        const SearchNode* child = node.child(i);
        if (!child) continue;
        policy_mass_visited += moves[static_cast<std::size_t>(i)].prior;
        total_child_weight += child->stats().weight_sum;
    }

    // The exploration constant grows with the visits, and with how much the values below the
    // parent disagree (their standard deviation against a prior one).
    const NodeStats parent = node.stats();
    const double parent_utility = context.sign * parent.utility;
    const double prior_stdev = params_.cpuct_utility_stdev_prior;
    double parent_stdev = prior_stdev;
    if (parent.visits > 0 && parent.weight_sum > 1) {
        const double u2 = parent_utility * parent_utility;
        const double sq = std::max(parent.utility_sq, u2);
        const double prior_weight = params_.cpuct_utility_stdev_prior_weight;
        parent_stdev = std::sqrt(std::max(
            0.0, ((u2 + prior_stdev * prior_stdev) * prior_weight + sq * parent.weight_sum) /
                         (prior_weight + parent.weight_sum - 1.0) -
                     u2));
    }
    const double stdev_factor =
        1.0 + params_.cpuct_utility_stdev_scale * (parent_stdev / prior_stdev - 1.0);
    const double cpuct = params_.cpuct_exploration +
                         params_.cpuct_exploration_log *
                             std::log((total_child_weight + params_.cpuct_exploration_base) /
                                      params_.cpuct_exploration_base);
    context.explore_scaling =
        cpuct * std::sqrt(total_child_weight + kTotalChildWeightOffset) * stdev_factor;

    // First-play urgency: the parent's value (mixed with its own evaluation while little of its
    // policy has been tried), lowered by how much policy has been tried.
    const double own_utility = context.sign * node.own().utility;
    double parent_for_fpu = parent_utility;
    if (params_.fpu_parent_weight_by_visited_policy) {
        const double w = std::min(
            1.0, std::pow(policy_mass_visited, params_.fpu_parent_weight_by_visited_policy_pow));
        parent_for_fpu = w * parent_utility + (1.0 - w) * own_utility;
    } else if (params_.fpu_parent_weight > 0) {
        parent_for_fpu = params_.fpu_parent_weight * own_utility +
                         (1.0 - params_.fpu_parent_weight) * parent_utility;
    }
    const double radius = utility_radius(params_);
    const double reduction_max =
        is_root ? params_.root_fpu_reduction_max : params_.fpu_reduction_max;
    const double loss_prop = is_root ? params_.root_fpu_loss_prop : params_.fpu_loss_prop;
    context.fpu = parent_for_fpu - reduction_max * std::sqrt(policy_mass_visited);
    context.fpu += (-radius - context.fpu) * loss_prop;
    return context;
}

int Search::select_child(SearchNode& node, bool is_root) const {
    const ExploreContext context = explore_context(node, is_root);
    const double sign = context.sign;
    const double fpu = context.fpu;
    const double explore_scaling = context.explore_scaling;
    const double radius = utility_radius(params_);
    const auto& moves = node.moves();
    const int count = node.child_count();

    int best = -1;
    double best_value = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        const SearchNode* child = node.child(i);
        if (!child) continue;
        const NodeStats s = child->stats();
        double weight = s.weight_sum;
        double utility = (s.visits <= 0 || weight <= 0) ? fpu : sign * s.utility;
        const int losses = child->virtual_losses_now();
        if (losses > 0) {
            // Pending visits count as losses, so that other walks try other lines meanwhile.
            const double loss_weight = losses * params_.num_virtual_losses_per_thread;
            const double frac = loss_weight / (loss_weight + std::max(0.25, weight));
            utility += (-radius - utility) * frac;
            weight += loss_weight;
        }
        const double value =
            explore_scaling * moves[static_cast<std::size_t>(i)].prior / (1.0 + weight) + utility;
        if (value > best_value) {
            best_value = value;
            best = i;
        }
    }
    // Of the untried moves only the one with the best prior competes: children are created in
    // policy order.
    if (count < static_cast<int>(moves.size())) {
        const double value = explore_scaling * moves[static_cast<std::size_t>(count)].prior + fpu;
        if (value > best_value) best = count;
    }
    return best;
}

Search::Descent Search::descend(Position& position, std::vector<SearchNode*>& path) {
    path.clear();
    SearchNode* node = root_.get();
    path.push_back(node);
    while (true) {
        if (node->terminal()) {
            recompute_stats(*node, 1);
            back_up(path);
            return Descent::Finished;
        }
        SearchNode::State state = node->state_now();
        if (state == SearchNode::State::Unevaluated) {
            if (node->state().compare_exchange_strong(state, SearchNode::State::Evaluating,
                                                      std::memory_order_acq_rel)) {
                return Descent::Leaf;
            }
            undo_virtual_losses(path);
            return Descent::Collision;
        }
        if (state == SearchNode::State::Evaluating) {
            undo_virtual_losses(path);
            return Descent::Collision;
        }

        const int index = select_child(*node, node == root_.get());
        if (index < 0) {
            // No move at all (cannot happen: pass is always legal); count the visit here.
            recompute_stats(*node, 1);
            back_up(path);
            return Descent::Finished;
        }
        const int point = node->moves()[static_cast<std::size_t>(index)].point;
        position.play(point);
        const bool is_root = node == root_.get();
        SearchNode* child = node->child_or_add(index, [&] {
            // A pass from the root that ends the game is searched on when passing is
            // conservative: the network judges the position instead of the count.
            const bool terminal = position.game_over() && !(is_root && params_.conservative_pass);
            auto* created = new SearchNode(position.to_move(), terminal);
            if (created->terminal()) created->set_own(terminal_values(position));
            return created;
        });
        child->virtual_losses().fetch_add(1, std::memory_order_acq_rel);
        path.push_back(child);
        node = child;
    }
}

}  // namespace jorvo::go_engine
