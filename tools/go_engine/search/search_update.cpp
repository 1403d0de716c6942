// How a node's values are formed: its own judgement (network or final score) and the average of
// its children, weighted as KataGo weighs them.

#include <algorithm>
#include <cmath>

#include "search/score_value.h"
#include "search/search.h"

namespace jorvo::go_engine {

namespace {

constexpr double kSqrtBoardArea = 19.0;
// The static score utility looks at the score with this scale, centred on 0.
constexpr double kStaticScoreScale = 2.0;

double black_sign(Color to_move) {
    return to_move == Color::White ? -1.0 : 1.0;
}

// One child as its parent averages it.
struct ChildEntry {
    NodeStats stats;
    double self_utility = 0;  // from the parent's side to move
    double weight = 0;
    double prior = 0;
};

// KataGo's noise pruning: a child (in policy order) whose value is below the average of the
// children before it loses the weight it holds beyond twice its policy share of theirs, the
// more so the worse it is. Returns the new total weight.
double prune_noise(std::vector<ChildEntry>& children, double total, const SearchParams& params) {
    if (children.size() <= 1 || total <= 1e-5) return total;
    double utility_sum = 0, weight_sum = 0, policy_sum = 0;
    for (auto& c : children) {
        double weight = c.weight;
        if (weight_sum > 0 && policy_sum > 0) {
            const double gap = utility_sum / weight_sum - c.self_utility;
            if (gap > 0) {
                const double lenient_share = 2.0 * weight_sum * c.prior / policy_sum;
                if (weight > lenient_share) {
                    double cut = (weight - lenient_share) *
                                 (1.0 - std::exp(-gap / params.noise_prune_utility_scale));
                    weight -= std::min(cut, params.noise_pruning_cap);
                    c.weight = weight;
                }
            }
        }
        utility_sum += c.self_utility * weight;
        weight_sum += weight;
        policy_sum += c.prior;
    }
    return weight_sum;
}

// KataGo's value weighting: each child's weight is scaled by (the probability, under a t
// distribution of its noise, that it beats the children's mean) ^ valueWeightExponent, then all
// are scaled back to the same total.
void downweight_bad_children(std::vector<ChildEntry>& children, double total,
                             const SearchParams& params) {
    if (children.empty() || total <= 0) return;
    if (params.value_weight_exponent == 0) return;
    double simple_sum = 0;
    for (const auto& c : children) simple_sum += c.self_utility * c.weight;
    const double simple_value = simple_sum / total;
    double new_total = 0;
    for (auto& c : children) {
        const double precision = 1.5 * std::sqrt(c.weight);
        const double stdev = std::sqrt(1e-8 + 1.0 / precision);
        const double z = (c.self_utility - simple_value) / stdev;
        const double p = student_t3_cdf(z) + 0.0001;
        c.weight *= std::pow(p, params.value_weight_exponent);
        new_total += c.weight;
    }
    if (new_total <= 0) return;
    const double factor = total / new_total;
    for (auto& c : children) c.weight *= factor;
}

}  // namespace

double Search::score_utility(double score_mean, double score_mean_sq) const {
    const double stdev = score_stdev(score_mean, score_mean_sq);
    double utility = 0;
    if (params_.static_score_utility_factor != 0) {
        utility += params_.static_score_utility_factor *
                   expected_score_value(score_mean, stdev, 0.0, kStaticScoreScale, kSqrtBoardArea);
    }
    if (params_.dynamic_score_utility_factor != 0) {
        utility += params_.dynamic_score_utility_factor *
                   expected_score_value(score_mean, stdev, score_center_,
                                        params_.dynamic_score_center_scale, kSqrtBoardArea);
    }
    return utility;
}

double Search::utility_of(double win_loss, double no_result, double score_mean,
                          double score_mean_sq) const {
    // A no-result is worth noResultUtilityForWhite to White, so its opposite to Black.
    return win_loss * params_.win_loss_utility_factor -
           no_result * params_.no_result_utility_for_white +
           score_utility(score_mean, score_mean_sq);
}

LeafValues Search::leaf_values(const NetOutput& output, Color to_move) const {
    const double sign = black_sign(to_move);
    LeafValues v;
    v.win_loss = sign * (double{output.win} - double{output.loss});
    v.no_result = output.no_result;
    v.score_mean = sign * double{output.score_mean};
    v.score_mean_sq = double{output.score_mean} * output.score_mean +
                      double{output.score_stdev} * output.score_stdev;
    v.lead = sign * double{output.lead};
    v.utility = utility_of(v.win_loss, v.no_result, v.score_mean, v.score_mean_sq);
    return v;
}

LeafValues Search::terminal_values(const Position& position) const {
    LeafValues v;
    if (position.no_result()) {
        v.no_result = 1;
    } else {
        const double black_score = -double{position.final_score_white()};
        const double draw_wins_black = 1.0 - params_.draw_equivalent_wins_for_white;
        v.win_loss = black_score > 0 ? 1.0 : black_score < 0 ? -1.0 : 2.0 * draw_wins_black - 1.0;
        v.score_mean = black_score;
        v.lead = black_score;
        // A drawn (integer) score stands for the half points around it, as KataGo grids it.
        if (black_score == std::floor(black_score)) {
            const double lower = black_score - 0.5, upper = black_score + 0.5;
            v.score_mean_sq = lower * lower + (upper * upper - lower * lower) * draw_wins_black;
        } else {
            v.score_mean_sq = black_score * black_score;
        }
    }
    v.utility = utility_of(v.win_loss, v.no_result, v.score_mean, v.score_mean_sq);
    return v;
}

void Search::install_output(SearchNode& node, std::shared_ptr<const NetOutput> output) const {
    const LeafValues own = leaf_values(*output, node.to_move());
    node.set_output(std::move(output), own);
    {
        std::lock_guard lock(node.mutex());
        NodeStats s;
        s.visits = 1;
        s.weight_sum = 1;
        s.weight_sq_sum = 1;
        s.win_loss = own.win_loss;
        s.no_result = own.no_result;
        s.score_mean = own.score_mean;
        s.score_mean_sq = own.score_mean_sq;
        s.lead = own.lead;
        s.utility = own.utility;
        s.utility_sq = own.utility * own.utility;
        node.store_stats(s);
    }
    node.state().store(SearchNode::State::Expanded, std::memory_order_release);
}

void Search::recompute_stats(SearchNode& node, int visits_to_add) const {
    std::lock_guard lock(node.mutex());
    const NodeStats old = node.stats();
    const LeafValues& own = node.own();
    NodeStats s;
    s.visits = old.visits + visits_to_add;
    if (node.terminal()) {
        // Every visit of a finished game sees the same final score, each with weight one.
        s.weight_sum = static_cast<double>(s.visits);
        s.weight_sq_sum = s.weight_sum;
        s.win_loss = own.win_loss;
        s.no_result = own.no_result;
        s.score_mean = own.score_mean;
        s.score_mean_sq = own.score_mean_sq;
        s.lead = own.lead;
        s.utility = own.utility;
        s.utility_sq = own.utility * own.utility;
        node.store_stats(s);
        return;
    }
    if (!node.output()) return;  // not evaluated yet: nothing to average

    const double sign = black_sign(node.to_move());
    std::vector<ChildEntry> children;
    const int count = node.child_count();
    children.reserve(static_cast<std::size_t>(count));
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const SearchNode* child = node.child(i);
        if (!child) continue;
        ChildEntry entry;
        entry.stats = child->stats();
        if (entry.stats.visits <= 0 || entry.stats.weight_sum <= 0) continue;
        entry.self_utility = sign * entry.stats.utility;
        entry.weight = entry.stats.weight_sum;
        entry.prior = std::max(1e-30, double{node.moves()[static_cast<std::size_t>(i)].prior});
        total += entry.weight;
        children.push_back(entry);
    }
    double current_total = total;
    if (params_.use_noise_pruning) current_total = prune_noise(children, total, params_);
    downweight_bad_children(children, current_total, params_);

    double win_loss = 0, no_result = 0, score_mean = 0, score_mean_sq = 0, lead = 0;
    double utility = 0, utility_sq = 0, weight_sq = 0;
    for (const auto& c : children) {
        const double w = c.weight;
        const double scaling = w / c.stats.weight_sum;
        win_loss += w * c.stats.win_loss;
        no_result += w * c.stats.no_result;
        score_mean += w * c.stats.score_mean;
        score_mean_sq += w * c.stats.score_mean_sq;
        lead += w * c.stats.lead;
        utility += w * c.stats.utility;
        utility_sq += w * c.stats.utility_sq;
        weight_sq += scaling * scaling * c.stats.weight_sq_sum;
    }
    // The node's own evaluation counts as one more visit of weight one.
    const double weight_sum = current_total + 1.0;
    win_loss += own.win_loss;
    no_result += own.no_result;
    score_mean += own.score_mean;
    score_mean_sq += own.score_mean_sq;
    lead += own.lead;
    utility += own.utility;
    utility_sq += own.utility * own.utility;
    weight_sq += 1.0;

    s.weight_sum = weight_sum;
    s.weight_sq_sum = weight_sq;
    s.win_loss = win_loss / weight_sum;
    s.no_result = no_result / weight_sum;
    s.score_mean = score_mean / weight_sum;
    s.score_mean_sq = score_mean_sq / weight_sum;
    s.lead = lead / weight_sum;
    s.utility = utility / weight_sum;
    s.utility_sq = utility_sq / weight_sum;
    node.store_stats(s);
}

void Search::back_up(const std::vector<SearchNode*>& path) const {
    // The last node already holds its new visit (a fresh leaf's evaluation, or a finished
    // game's, which recompute_stats counted); everything above it gains one.
    for (std::size_t j = path.size() - 1; j-- > 0;) recompute_stats(*path[j], 1);
    undo_virtual_losses(path);
}

void Search::undo_virtual_losses(const std::vector<SearchNode*>& path) const {
    for (std::size_t j = 1; j < path.size(); ++j) {
        path[j]->virtual_losses().fetch_sub(1, std::memory_order_acq_rel);
    }
}

void Search::recompute_tree(SearchNode& node) const {
    const int count = node.child_count();
    for (int i = 0; i < count; ++i) {
        if (SearchNode* child = node.child(i)) recompute_tree(*child);
    }
    LeafValues own = node.own();
    own.utility = utility_of(own.win_loss, own.no_result, own.score_mean, own.score_mean_sq);
    node.set_own(own);
    if (node.terminal() || node.output()) recompute_stats(node, 0);
}

}  // namespace jorvo::go_engine
