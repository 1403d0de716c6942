#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace jorvo::go_engine {

namespace {

constexpr double kSqrtBoardArea = 19.0;
// Past moves the network's history planes show.
constexpr int kHistoryPlanes = 5;
// Time limits above this are unlimited (KataGo's threshold).
constexpr double kUnlimitedTime = 1.0e12;

double black_sign(Color to_move) {
    return to_move == Color::White ? -1.0 : 1.0;
}

}  // namespace

Search::Search(Evaluator& evaluator, const SearchParams& params, std::uint64_t seed)
    : evaluator_(evaluator),
      params_(params),
      root_(std::make_unique<SearchNode>(root_position_.to_move(), false)),
      rng_(seed != 0 ? seed : std::random_device{}()) {}

Search::~Search() = default;

void Search::clear_tree() {
    root_ = std::make_unique<SearchNode>(root_position_.to_move(), false);
}

std::int64_t Search::root_visits() const {
    return root_->stats().visits;
}

void Search::set_position(const Position& position) {
    const auto& old_moves = root_position_.moves();
    const auto& new_moves = position.moves();
    std::vector<int> path;  // child indices from the root down
    bool keep = new_moves.size() >= old_moves.size() &&
                std::equal(old_moves.begin(), old_moves.end(), new_moves.begin());
    if (keep) {
        Position walk = root_position_;
        const SearchNode* node = root_.get();
        for (std::size_t k = old_moves.size(); k < new_moves.size() && keep; ++k) {
            const Move& move = new_moves[k];
            int found = -1;
            if (move.color == walk.to_move() && node->state_now() == SearchNode::State::Expanded) {
                for (int i = 0; i < node->child_count(); ++i) {
                    if (node->moves()[static_cast<std::size_t>(i)].point == move.point &&
                        node->child(i) != nullptr) {
                        found = i;
                        break;
                    }
                }
            }
            if (found < 0 || !walk.play(move.color, move.point)) {
                keep = false;
                break;
            }
            path.push_back(found);
            node = node->child(found);
        }
        keep = keep && walk.hash() == position.hash() && !node->terminal();
    }
    // With conservative passing the pass below a root is never a finished game; below any other
    // node it may have been made one, so such a tree cannot serve this root.
    if (params_.conservative_pass && position.pass_would_end_game()) keep = false;
    // Where the network sees only the moves since the root, every evaluation in the tree
    // depends on where the root was: a new root needs a new tree (KataGo's analysis engine
    // likewise searches every query afresh).
    if (params_.ignore_pre_root_history) keep = false;
    root_position_ = position;
    if (keep) {
        for (int index : path) root_ = root_->release_child(index);
    } else {
        clear_tree();
    }
}

int Search::history_shown(int depth) const {
    return params_.ignore_pre_root_history ? std::min(depth, kHistoryPlanes) : kHistoryPlanes;
}

double Search::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

std::optional<double> Search::effective_time_limit(const SearchLimits& limits) const {
    std::optional<double> limit;
    if (params_.max_time < kUnlimitedTime) limit = params_.max_time;
    if (limits.time_limit)
        limit = limit ? std::min(*limit, *limits.time_limit) : *limits.time_limit;
    if (limit) *limit *= search_factor_;
    return limit;
}

bool Search::prepare_root() {
    std::shared_ptr<const NetOutput> output;
    double expected_score = 0;
    if (root_->state_now() == SearchNode::State::Unevaluated) {
        const EvalRequest request{&root_position_, history_shown(0), params_.conservative_pass};
        if (params_.root_num_symmetries_to_sample > 1) {
            output = evaluator_.evaluate_averaged(request, params_.root_num_symmetries_to_sample);
        } else {
            std::shared_ptr<const NetOutput> outputs[1];
            if (evaluator_.evaluate({&request, 1}, outputs)) output = outputs[0];
        }
        if (!output) return false;
        expected_score = black_sign(root_position_.to_move()) * double{output->score_mean};
    } else {
        expected_score = root_->stats().score_mean;
    }

    // The dynamic score utility is centred a little towards zero from the expected score.
    const double cap = kSqrtBoardArea * params_.dynamic_score_center_scale;
    score_center_ = std::clamp(expected_score * (1.0 - params_.dynamic_score_center_zero_weight),
                               expected_score - cap, expected_score + cap);

    if (output) {
        root_->state().store(SearchNode::State::Evaluating);
        install_output(*root_, std::move(output));
        started_playouts_ = 1;
        completed_playouts_ = 1;
    } else if (params_.dynamic_score_utility_factor != 0) {
        recompute_tree(*root_);
    }
    return true;
}

SearchResult Search::run(const SearchLimits& limits) {
    started_ = std::chrono::steady_clock::now();
    stop_requested_ = false;
    stop_now_ = false;
    evaluation_failed_ = false;
    started_playouts_ = 0;
    completed_playouts_ = 0;

    // Searches after passes may be shortened, as the game is then nearly over.
    search_factor_ = 1.0;
    const auto& moves = root_position_.moves();
    const auto is_pass = [&](std::size_t back) {
        return moves.size() >= back && moves[moves.size() - back].point == kPassIndex;
    };
    if (is_pass(1)) {
        search_factor_ = is_pass(3) ? params_.search_factor_after_two_pass
                                    : params_.search_factor_after_one_pass;
    }

    const std::int64_t visits_before = root_visits();
    if (!prepare_root()) {
        SearchResult failed;
        failed.seconds = elapsed_seconds();
        return failed;
    }
    auto scaled = [&](std::int64_t count) {
        if (search_factor_ >= 1.0) return count;
        return static_cast<std::int64_t>(std::ceil(static_cast<double>(count) * search_factor_));
    };
    budget_ = std::max<std::int64_t>(
        0, std::min(scaled(params_.max_playouts), scaled(params_.max_visits) - visits_before));

    int threads = std::max(1, params_.num_threads);
    if (params_.min_playouts_per_thread > 0) {
        const double cap = static_cast<double>(budget_) / params_.min_playouts_per_thread;
        threads = std::min(threads, std::max(1, static_cast<int>(std::floor(cap))));
    }
    threads_this_run_ = threads;

    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back([this, t, &limits] { worker(t, limits); });
    worker(0, limits);
    for (auto& helper : helpers) helper.join();

    SearchResult result = results();
    result.playouts = completed_playouts_.load();
    result.seconds = elapsed_seconds();
    return result;
}

int Search::batch_limit() const {
    // A leaf in flight is chosen on what the tree knew before the leaves ahead of it came back,
    // and virtual losses spread the batch over moves the search would not visit yet: batches
    // therefore grow with the tree, the leaves in flight over all threads staying below half
    // the square root of the root's visits (1 leaf at 16 visits, 8 at 256).
    const double visits = static_cast<double>(std::max<std::int64_t>(1, root_visits()));
    const int in_flight = static_cast<int>(std::sqrt(visits) / 2.0);
    return std::clamp(in_flight / threads_this_run_, 1, std::max(1, params_.max_batch_size));
}

bool Search::decided(double elapsed, const SearchLimits& limits) const {
    std::int64_t best = 0, second = 0;
    const int count = root_->child_count();
    for (int i = 0; i < count; ++i) {
        const SearchNode* child = root_->child(i);
        if (!child) continue;
        const std::int64_t visits = child->stats().visits;
        if (visits > best) {
            second = best;
            best = visits;
        } else if (visits > second) {
            second = visits;
        }
    }
    const std::int64_t completed = completed_playouts_.load();
    double left = static_cast<double>(budget_ - completed);
    if (auto limit = effective_time_limit(limits); limit && elapsed > 0.05 && completed > 0) {
        const double rate = static_cast<double>(completed) / elapsed;
        const double in_flight = static_cast<double>(started_playouts_.load() - completed);
        left = std::min(left, std::ceil(rate * std::max(0.0, *limit - elapsed)) + in_flight);
    }
    return static_cast<double>(best - second) > left;
}

bool Search::should_stop(int thread_index, const SearchLimits& limits) {
    if (stop_now_.load(std::memory_order_relaxed)) return true;
    bool stop = stop_requested_.load(std::memory_order_relaxed);
    const double elapsed = elapsed_seconds();
    // A time limit still lets a little search happen, so that there is a tree to report.
    if (auto limit = effective_time_limit(limits);
        limit && completed_playouts_.load() >= 2 && elapsed >= *limit) {
        stop = true;
    }
    if (thread_index == 0) {
        if (limits.should_stop && limits.should_stop()) stop = true;
        if (limits.stop_when_decided && decided(elapsed, limits)) stop = true;
    }
    if (stop) stop_now_.store(true);
    return stop;
}

void Search::worker(int thread_index, const SearchLimits& limits) {
    std::vector<Leaf> leaves;
    std::vector<SearchNode*> path;
    std::vector<EvalRequest> requests;
    std::vector<std::shared_ptr<const NetOutput>> outputs;
    Position position = root_position_;
    while (!should_stop(thread_index, limits)) {
        const int limit = batch_limit();
        leaves.clear();
        bool reserved_any = false;
        bool collided = false;
        for (int k = 0; k < limit; ++k) {
            if (started_playouts_.fetch_add(1) >= budget_) {
                started_playouts_.fetch_sub(1);
                break;
            }
            reserved_any = true;
            position = root_position_;
            const Descent descent = descend(position, path);
            if (descent == Descent::Leaf) {
                leaves.push_back({path, position});
            } else if (descent == Descent::Finished) {
                completed_playouts_.fetch_add(1);
            } else {
                started_playouts_.fetch_sub(1);
                collided = true;
                break;
            }
        }
        if (leaves.empty()) {
            if (!reserved_any) break;  // every playout of the budget is taken
            if (collided) {
                // Everything worth trying waits for another thread's evaluation.
                std::unique_lock lock(progress_mutex_);
                progress_.wait_for(lock, std::chrono::milliseconds(1));
            }
            continue;
        }

        requests.clear();
        for (const Leaf& leaf : leaves) {
            const int depth = static_cast<int>(leaf.path.size()) - 1;
            requests.push_back({&leaf.position, history_shown(depth)});
        }
        outputs.assign(leaves.size(), nullptr);
        if (!evaluator_.evaluate(requests, outputs)) {
            for (const Leaf& leaf : leaves) {
                leaf.path.back()->state().store(SearchNode::State::Unevaluated);
                undo_virtual_losses(leaf.path);
            }
            started_playouts_.fetch_sub(static_cast<std::int64_t>(leaves.size()));
            evaluation_failed_ = true;
            stop_now_ = true;
            progress_.notify_all();
            break;
        }
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            install_output(*leaves[i].path.back(), std::move(outputs[i]));
            back_up(leaves[i].path);
            completed_playouts_.fetch_add(1);
        }
        progress_.notify_all();
    }
}

}  // namespace jorvo::go_engine
