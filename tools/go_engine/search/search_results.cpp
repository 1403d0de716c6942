// What the tree says: root figures, the tried moves with their lines, the move to play (KataGo's
// play selection values: visits, trimmed where the search over-visited a move in hindsight,
// with a bonus for the move of best lower confidence bound) and the ownership averaged over the
// tree.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "search/search.h"

namespace jorvo::go_engine {

namespace {

// Turns a figure from Black's view to that of to_move, or back again, since applying the sign
// twice changes nothing. Squares and deviations need no sign.
double black_sign(Color to_move) {
    return to_move == Color::White ? -1.0 : 1.0;
}

struct Lcb {
    double lcb = 0;     // self utility minus the radius
    double radius = 0;  // lcbStdevs standard errors of the utility
};

// The lower confidence bound of a child's utility from its parent's side, with a prior that
// the variance is as large as it can be, weighing little once the child has many visits.
Lcb lower_confidence_bound(const NodeStats& s, double sign, const SearchParams& params) {
    const double range = utility_radius(params);
    Lcb result;
    // The answer for a child with nothing to measure: with the default parameters the radius is 2
    // * 1.4 * 5 = 14, so its bound of -14 lies far below any real utility.
    result.radius = 2.0 * range * params.lcb_stdevs;
    result.lcb = -result.radius;
    double weight = s.weight_sum, weight_sq = s.weight_sq_sum;
    // Also keeps the divisions below from dividing by zero.
    if (s.visits <= 0 || weight <= 0 || weight_sq <= 0) return result;
    // Effective sample size: the number of equally weighted visits that would be as informative.
    // 100 visits of weight 1 give 100 * 100 / 100 = 100; uneven weights give less.
    double ess = weight * weight / weight_sq;
    // The prior's weight falls with the cube of the sample size: for visits of weight 1, a single
    // visit gives 1, as much as the visit itself, while 100 visits give 100 / 1000000 = 0.0001.
    const double prior_weight = weight / (ess * ess * ess);
    // The two averages can come from different updates, so the mean square is held just above the
    // squared mean to keep the variance positive.
    double utility_sq = std::max(s.utility_sq, s.utility * s.utility + 1e-8);
    // Blends in an imagined observation whose variance is the full range squared. After one visit
    // of weight 1 and range 1.4, the variance becomes about 1.96 / 2 = 0.98.
    utility_sq = (utility_sq * weight + (utility_sq + range * range) * prior_weight) /
                 (weight + prior_weight);
    weight += prior_weight;
    weight_sq += prior_weight * prior_weight;
    ess = weight * weight / weight_sq;
    const double variance = utility_sq - s.utility * s.utility;
    result.radius = std::sqrt(std::max(0.0, variance) / ess) * params.lcb_stdevs;
    // Only the mean is turned to the parent's side; the radius is subtracted afterwards, so the
    // bound is pessimistic for the side choosing the move.
    result.lcb = sign * s.utility - result.radius;
    return result;
}

}  // namespace

// Parallel arrays: entry i of each describes the same candidate. child_index leads back to the
// node's child and to moves(), since i itself stops matching them once a child slot is skipped.
struct Search::SelectionValues {
    std::vector<int> points;
    std::vector<int> child_index;  // -1 for a move taken from the policy alone
    std::vector<double> values;
    std::vector<Lcb> lcbs;
};

// Starts from each child's weight, trims all but the strongest child, raises the one with the best
// confidence bound, then prunes small values. results() reports and sorts by these values and
// choose_move draws from them.
Search::SelectionValues Search::play_selection_values(const SearchNode& root) const {
    SelectionValues sv;
    const double sign = black_sign(root.to_move());
    const auto& moves = root.moves();
    std::vector<NodeStats> stats;
    for (int i = 0; i < root.child_count(); ++i) {
        const SearchNode* child = root.child(i);
        // A released child leaves a null slot behind.
        if (!child) continue;
        sv.points.push_back(moves[static_cast<std::size_t>(i)].point);
        sv.child_index.push_back(i);
        stats.push_back(child->stats());
        sv.values.push_back(stats.back().weight_sum);
    }
    const std::size_t n = sv.values.size();

    if (n > 0) {
        // The most stably explored child: the heaviest, discounting its latest visit, with a
        // little weight on the policy.
        std::size_t best = 0;
        double best_goodness = -1e30;
        for (std::size_t i = 0; i < n; ++i) {
            const double visits = static_cast<double>(stats[i].visits);
            const double prior = moves[static_cast<std::size_t>(sv.child_index[i])].prior;
            // The factor (visits - 1) / visits takes one visit's share off the weight: 50 visits
            // of weight 50 count as 49, and a single visit counts as 0, leaving twice the prior to
            // decide.
            const double goodness =
                sv.values[i] * std::max(0.0, visits - 1.0) / std::max(1.0, visits) + 2.0 * prior;
            if (goodness > best_goodness) {
                best_goodness = goodness;
                best = i;
            }
        }
        const double best_weight = sv.values[best];

        // Other children keep only the weight PUCT would have given them against the best one.
        const ExploreContext context = explore_context(root, true);
        // The utility from the root mover's side, or the first-play value for a child that has no
        // result to average yet.
        auto utility_of_child = [&](std::size_t i) {
            return stats[i].visits <= 0 || stats[i].weight_sum <= 0 ? context.fpu
                                                                    : sign * stats[i].utility;
        };
        const double best_prior = moves[static_cast<std::size_t>(sv.child_index[best])].prior;
        // The PUCT score of the best child at its present weight. The others are trimmed to the
        // weight at which their own score would equal this one.
        const double best_explore =
            context.explore_scaling * best_prior / (1.0 + best_weight) + utility_of_child(best);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == best) continue;
            if (stats[i].visits <= 0 || stats[i].weight_sum <= 0) {
                sv.values[i] = 0;
                continue;
            }
            const double prior = moves[static_cast<std::size_t>(sv.child_index[i])].prior;
            const double explore_part = best_explore - utility_of_child(i);
            // Solves scaling * prior / (1 + weight) + utility = best_explore for the weight. With
            // scaling 20, prior 0.1 and a gap of 0.05 it gives 2 / 0.05 - 1 = 39, so a weight of
            // 60 drops to 39 and one of 25 stays. With no positive gap there is no such weight,
            // and 1e100 leaves the child uncut.
            double wanted =
                explore_part <= 0
                    ? 1e100
                    : std::max(0.0, context.explore_scaling * prior / explore_part - 1.0);
            // Rounding up keeps a small but positive value alive: 0.3 becomes 1, which the default
            // prune of 1.0 does not remove.
            sv.values[i] = std::ceil(std::min(sv.values[i], wanted));
        }

        // The child of best lower confidence bound (among those with enough weight) gets at
        // least the weight that would make it the choice.
        sv.lcbs.resize(n);
        int best_lcb_index = -1;
        double best_lcb = -1e10;
        for (std::size_t i = 0; i < n; ++i) {
            sv.lcbs[i] = lower_confidence_bound(stats[i], sign, params_);
            // The values tested here are already trimmed, while best_weight is the best child's
            // full weight: with 0.15 and a best weight of 200, a child needs at least 30.
            if (sv.values[i] > 0 && sv.values[i] >= params_.min_visit_prop_for_lcb * best_weight &&
                sv.lcbs[i].lcb > best_lcb) {
                best_lcb = sv.lcbs[i].lcb;
                best_lcb_index = static_cast<int>(i);
            }
        }
        if (params_.use_lcb_for_selection && best_lcb_index >= 0) {
            const auto b = static_cast<std::size_t>(best_lcb_index);
            double adjusted = sv.values[b];
            for (std::size_t i = 0; i < n; ++i) {
                if (i == b) continue;
                const double excess = best_lcb - sv.lcbs[i].lcb;
                // A child that failed the weight test can have a higher bound than the chosen one;
                // it is passed over so that it does not affect the bonus.
                if (excess < 0) continue;
                const double radius = sv.lcbs[i].radius;
                // Grows with the lead in bound relative to the rival's radius. With radius 0.2 and
                // excess 0.2 it is 0.4 / 0.24 = 1.67, squared 2.78, so a rival at 90 lifts the
                // choice to at least 250. An excess of 0 gives exactly 1, and the squared factor
                // stays below 25. Taking the maximum means the value is never lowered.
                const double factor = (radius + excess) / (radius + 0.20 * excess);
                adjusted = std::max(adjusted, factor * factor * sv.values[i]);
            }
            sv.values[b] = adjusted;
        }
    } else {
        // Nothing searched below the root: the policy decides.
        for (const MovePrior& move : moves) {
            sv.points.push_back(move.point);
            sv.child_index.push_back(-1);
            sv.values.push_back(move.prior);
            // An empty entry keeps lcbs as long as the other arrays.
            sv.lcbs.push_back(Lcb{});
        }
    }

    double max_value = 0;
    for (double v : sv.values) max_value = std::max(max_value, v);
    if (max_value <= 1e-50) {
        // Children without weight yet (a snapshot early in a search): weigh them by policy.
        for (std::size_t i = 0; i < sv.values.size(); ++i) {
            const int index = sv.child_index[i];
            // Entries with index -1 already hold their prior.
            if (index >= 0) sv.values[i] = moves[static_cast<std::size_t>(index)].prior;
        }
        max_value = 0;
        for (double v : sv.values) max_value = std::max(max_value, v);
    }
    // Capping both at 1/64 of the largest value means the top move always survives. With a maximum
    // of 640 the cap is 10 and the default prune of 1.0 applies in full; with 32 the threshold
    // shrinks to 0.5.
    const double subtract = std::min(params_.chosen_move_subtract, max_value / 64.0);
    const double prune = std::min(params_.chosen_move_prune, max_value / 64.0);
    for (double& v : sv.values) v = v < prune ? 0.0 : std::max(0.0, v - subtract);
    return sv;
}

int Search::choose_move(const SelectionValues& values) const {
    // No candidate at all leaves pass as the answer.
    if (values.values.empty()) return kPassIndex;
    // Moves are chosen with a temperature that falls off with the turn number.
    const double turn = static_cast<double>(root_position_.moves().size());
    // With the defaults this is 0.5 at turn 0, 0.3 at turn 19 and 0.2 at turn 38, closing in on
    // 0.1.
    const double temperature =
        params_.chosen_move_temperature +
        (params_.chosen_move_temperature_early - params_.chosen_move_temperature) *
            std::pow(0.5, turn / params_.chosen_move_temperature_halflife);
    const auto& v = values.values;
    const std::size_t best =
        static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
    // Near zero temperature the draw would divide by almost nothing, so the largest value is taken
    // outright, the first one on a tie.
    if (temperature <= 1e-4 || v[best] <= 0) return values.points[best];
    std::vector<double> weights(v.size(), 0.0);
    const double log_max = std::log(v[best]);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // This is (v / max) to the power 1 / temperature, done in logarithms so that large values
        // cannot overflow. At temperature 0.5 a move with half the top value weighs 0.25; at 0.1
        // about 0.001. The top move weighs 1, so the sum is positive, and a pruned move keeps 0
        // and cannot be drawn.
        if (v[i] > 0) weights[i] = std::exp((std::log(v[i]) - log_max) / temperature);
    }
    // Drawing advances the shared generator, even though this method is const.
    std::lock_guard lock(rng_mutex_);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    return values.points[pick(rng_)];
}

// Follows the most visited child from node downwards. first_move is the move that led to node, so
// the line starts with it even when node has no children.
std::vector<int> Search::principal_variation(const SearchNode* node, int first_move) const {
    std::vector<int> pv{first_move};
    while (node && static_cast<int>(pv.size()) < params_.analysis_pv_len &&
           node->state_now() == SearchNode::State::Expanded) {
        const SearchNode* next = nullptr;
        int next_move = -1;
        NodeStats best;
        for (int i = 0; i < node->child_count(); ++i) {
            const SearchNode* child = node->child(i);
            if (!child) continue;
            const NodeStats s = child->stats();
            // A child can be attached before its first result is stored; it would add a move
            // nobody has searched.
            if (s.visits <= 0) continue;
            if (!next || s.visits > best.visits ||
                (s.visits == best.visits && s.weight_sum > best.weight_sum)) {
                next = child;
                best = s;
                next_move = node->moves()[static_cast<std::size_t>(i)].point;
            }
        }
        if (!next) break;
        pv.push_back(next_move);
        node = next;
    }
    return pv;
}

// Spreads a proportion of 1 from the root over the evaluations in the tree. Every share is either
// accumulated once or handed back to the parent, so the proportions add up to 1 and the sums are
// true averages.
void Search::average_ownership(const SearchNode& root, SearchResult& result) const {
    std::array<double, kBoardPoints> sum{};
    std::array<double, kBoardPoints> sum_sq{};
    const double visits = static_cast<double>(std::max<std::int64_t>(1, root.stats().visits));
    // Deep nodes of little weight are represented by their own evaluation; tiny ones are left
    // to their parent. Sublinear in visits, so the walk stays cheap on large trees.
    const double min_prop = 0.5 / std::pow(visits, 0.75);
    const double prune_prop = min_prop * 0.01;

    auto accumulate = [&](const SearchNode& node, double prop) {
        const double sign = black_sign(node.to_move());
        const auto& own = node.output()->ownership;
        for (int p = 0; p < kBoardPoints; ++p) {
            // The network gives ownership for the side to move, which differs between nodes, so it
            // is turned to Black's view before summing.
            const double v = sign * own[p];
            sum[p] += prop * v;
            sum_sq[p] += prop * v * v;
        }
    };
    // Children share their parent's proportion by the square of their weight (sharper than
    // the weight), the parent's own evaluation keeping one visit's share.
    auto traverse = [&](auto& self, const SearchNode* node, double desired) -> bool {
        // The state first: the output is only there to read once the node is expanded.
        if (!node || node->state_now() != SearchNode::State::Expanded || !node->output())
            return false;
        // Read once, so that children added during the walk do not run past the weights array.
        const int count = node->child_count();
        if (desired < min_prop || count == 0) {
            accumulate(*node, desired);
            return true;
        }
        std::vector<double> weights(static_cast<std::size_t>(count), 0.0);
        double total = 0, relative = 0;
        for (int i = 0; i < count; ++i) {
            if (const SearchNode* child = node->child(i)) weights[i] = child->stats().weight_sum;
            total += weights[i];
            relative += weights[i] * weights[i];
        }
        const double own_weight = 1.0;
        // Children of weight 3 and 1 get 4/5 of the node's share and its own evaluation 1/5. The
        // squares 9 and 1 then split the 0.8 into 0.72 and 0.08.
        const double from_children = desired * total / (total + own_weight);
        double self_prop = desired * own_weight / (total + own_weight);
        if (from_children <= 0 || relative <= 0) {
            self_prop += from_children;
        } else {
            for (int i = 0; i < count; ++i) {
                const double share = weights[i] * weights[i] / relative * from_children;
                if (share <= 0) continue;
                // A false return means the child added nothing, for instance because it is not
                // evaluated yet or ends the game, so its share goes to this node's own evaluation.
                if (share < prune_prop || !self(self, node->child(i), share)) self_prop += share;
            }
        }
        accumulate(*node, self_prop);
        return true;
    };
    traverse(traverse, &root, 1.0);

    const double sign = black_sign(root.to_move());
    for (int p = 0; p < kBoardPoints; ++p) {
        result.ownership[p] = static_cast<float>(sign * sum[p]);
        result.ownership_stdev[p] =
            static_cast<float>(std::sqrt(std::max(0.0, sum_sq[p] - sum[p] * sum[p])));
    }
}

SearchResult Search::results() const {
    SearchResult result;
    const SearchNode* root = root_.get();
    // The state is checked before the output is touched, and the caller gets ok = false with
    // default figures.
    if (!root || root->state_now() != SearchNode::State::Expanded || !root->output()) return result;
    result.ok = true;
    const double sign = black_sign(root->to_move());
    const NodeStats s = root->stats();
    const NetOutput& raw = *root->output();
    // Converts a utility radius to the win rate scale: with the defaults 0.5 * 1.0 / 1.4 = 0.357,
    // so a radius of 0.28 is worth 0.1 of win rate.
    const double win_loss_weight =
        0.5 * params_.win_loss_utility_factor / (utility_radius(params_) + 1e-20);

    RootSummary& summary = result.root;
    summary.to_move = root->to_move();
    summary.visits = s.visits;
    summary.weight = s.weight_sum;
    summary.winrate = std::clamp(0.5 + 0.5 * sign * s.win_loss, 0.0, 1.0);
    summary.lead = sign * s.lead;
    summary.score_selfplay = sign * s.score_mean;
    summary.score_stdev = std::sqrt(std::max(0.0, s.score_mean_sq - s.score_mean * s.score_mean));
    summary.utility = sign * s.utility;
    // The raw figures take no sign, as the network already speaks for the side to move. No-result
    // counts as half: win 0.6 and loss 0.3 give 0.65.
    summary.raw_winrate = 0.5 + 0.5 * (double{raw.win} - double{raw.loss});
    summary.raw_lead = raw.lead;
    summary.raw_score_selfplay = raw.score_mean;
    summary.raw_score_selfplay_stdev = raw.score_stdev;
    summary.raw_no_result = raw.no_result;
    result.policy = raw.policy;

    const SelectionValues values = play_selection_values(*root);
    for (std::size_t i = 0; i < values.points.size(); ++i) {
        const int index = values.child_index[i];
        // Moves taken from the policy alone have no searched figures to report, so the list can be
        // empty while chosen_move is still set.
        if (index < 0) continue;
        const SearchNode* child = root->child(index);
        const NodeStats cs = child->stats();
        if (cs.visits <= 0) continue;
        MoveSummary move;
        move.move = values.points[i];
        move.visits = cs.visits;
        move.weight = cs.weight_sum;
        move.winrate = std::clamp(0.5 + 0.5 * sign * cs.win_loss, 0.0, 1.0);
        move.lead = sign * cs.lead;
        move.score_selfplay = sign * cs.score_mean;
        move.score_stdev =
            std::sqrt(std::max(0.0, cs.score_mean_sq - cs.score_mean * cs.score_mean));
        move.prior = root->moves()[static_cast<std::size_t>(index)].prior;
        move.utility = sign * cs.utility;
        move.utility_lcb = values.lcbs[i].lcb;
        // Not clamped like the win rate, so a barely visited move can fall below 0.
        move.lcb = move.winrate - values.lcbs[i].radius * win_loss_weight;
        move.play_selection_value = values.values[i];
        move.pv = principal_variation(child, move.move);
        result.moves.push_back(std::move(move));
    }
    std::stable_sort(result.moves.begin(), result.moves.end(),
                     [](const MoveSummary& a, const MoveSummary& b) {
                         if (a.play_selection_value != b.play_selection_value)
                             return a.play_selection_value > b.play_selection_value;
                         if (a.visits != b.visits) return a.visits > b.visits;
                         return a.prior > b.prior;
                     });
    for (std::size_t i = 0; i < result.moves.size(); ++i)
        result.moves[i].order = static_cast<int>(i);

    average_ownership(*root, result);
    // Uses the full candidate list, not result.moves, and through the temperature may pick a move
    // other than the one of order 0.
    result.chosen_move = choose_move(values);
    return result;
}

}  // namespace jorvo::go_engine
