/*
 * Answers an analysis task by driving a GNU Go process through a chain of commands and packing the
 * replies into a JSON response. The session is first made ready for the task's rules and level,
 * then brought to the task's position, asked for its move and evaluated. With a large enough visit
 * budget, candidates are then played, estimated and undone in turn. The session and the record of
 * what its board holds live on between tasks, so that record has to match the real board whenever
 * a task ends.
 */
#include "analysis_worker.h"

#include <algorithm>

#include "position_evaluation.h"

namespace jorvo::go_engine {

namespace {

using nlohmann::json;

constexpr int kVisitsPerCandidate = 100;
constexpr int kMaxCandidates = 8;

}  // namespace

AnalysisWorker::AnalysisWorker(EngineSetup& setup, Perspective perspective)
    : setup_(setup), perspective_(perspective) {}

// Rules are given to the process at start, so a task with other rules replaces it, while a new
// level is set on the running one. Returns false when the process can't be started or the level
// can't be set.
bool AnalysisWorker::ensure_session(const GnuGoRules& rules, int level) {
    if (!session_ || !session_->alive() || !(session_->rules() == rules)) {
        std::string error;
        session_ = GnuGoSession::start(setup_.gnugo, level, rules, &error);
        on_session_ = PositionRecord{};
        on_session_.size = 0;  // nothing known: the first sync sets the board up
        if (!session_) {
            setup_.log.write(error);
            return false;
        }
    }
    return session_->set_level(level);
}

json AnalysisWorker::run(const AnalysisTask& task) {
    const auto start = Clock::now();
    std::optional<Clock::time_point> soft_deadline;
    std::optional<Clock::time_point> hard_deadline;
    // A human profile decides the level only when a human model is configured; otherwise the visit
    // count does.
    int level = task.profile && setup_.has_human_model
                    ? level_for_profile(setup_.model, *task.profile)
                    : level_for_visits(setup_.model, task.max_visits);
    if (task.max_time) {
        auto seconds = [](double s) {
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
        };
        soft_deadline = start + seconds(*task.max_time);
        // The soft limit stops further candidates from being judged, while the hard one cuts off a
        // running command. A max_time of 2 gives 2 s and 9 s.
        hard_deadline = start + seconds(2 * *task.max_time + 5);
        level = level_within_time(setup_.model, level, *task.max_time);
    }
    if (!ensure_session(task.rules, level)) return no_results_response(task);

    auto synced = sync_position(*session_, on_session_, task.position, hard_deadline);
    if (!synced.ok) {
        // A refused move is the query's error and is reported with its zero-based index. Other
        // sync failures, such as a timeout, give the noResults answer.
        if (synced.refused_move >= 0) {
            const auto& move = task.position.moves[static_cast<std::size_t>(synced.refused_move)];
            return {{"error",
                     "Illegal move " + std::to_string(synced.refused_move) + ": " + move.second},
                    {"field", "moves"},
                    {"id", task.id}};
        }
        return no_results_response(task);
    }

    const std::string color = task.to_move == 'B' ? "black" : "white";
    // reg_genmove picks a move without playing it, so on_session_ still describes the board
    // afterwards.
    auto chosen = session_->command("reg_genmove " + color, hard_deadline);
    if (!chosen.ok()) return no_results_response(task);
    const std::string best = normalize_move(chosen.text);
    // The candidates (read before anything else asks GNU Go for moves): GNU Go's chosen move first,
    // then its other good moves in its order.
    std::vector<std::string> candidates{best};
    // 99 visits give a budget of 1, 250 give 2 and 5000 are clamped to 8. The chosen move takes
    // one of these places.
    const int budget = static_cast<int>(
        std::clamp<long long>(task.max_visits / kVisitsPerCandidate, 1, kMaxCandidates));
    if (budget > 1 && best != "pass") {
        auto top = session_->command("top_moves", hard_deadline);
        if (top.ok()) {
            for (const auto& [move, value] : parse_top_moves(top.text)) {
                if (static_cast<int>(candidates.size()) >= budget) break;
                if (move != best && move != "pass") candidates.push_back(move);
            }
        }
    }

    // Evaluated before any candidate is played, since these figures describe the root and also
    // stand in when too few candidates get judged.
    EvaluationRequest request{&task.position, task.to_move, hard_deadline};
    auto evaluation = evaluate_position(*session_, request);
    if (!evaluation) return no_results_response(task);

    struct Judged {
        std::string move;
        double lead_black;
    };
    std::vector<Judged> judged;
    if (candidates.size() > 1) {
        // The longest judgement so far is the forecast for the next one: with a 4 s limit, 3 s
        // gone and a slowest of 1.2 s, the loop ends.
        Clock::duration slowest{};
        for (const auto& move : candidates) {
            // Stop before a judgement that would end past the time limit.
            if (!judged.empty() && soft_deadline && Clock::now() + slowest >= *soft_deadline) break;
            const auto judging_started = Clock::now();
            std::string side(1, task.to_move);
            if (!session_->command("play " + side + " " + move, hard_deadline).ok()) break;
            auto estimate = session_->command("estimate_score", hard_deadline);
            // Undo is sent even if the estimate failed, because the played candidate must come off
            // the board before anything else uses the session.
            const bool undone = session_->command("undo", hard_deadline).ok();
            auto parsed = estimate.ok() ? parse_estimate_score(estimate.text) : std::nullopt;
            // The board may still hold the candidate, so the record is voided and the next sync
            // sets everything up again.
            if (!undone) {
                on_session_ = PositionRecord{};
                on_session_.size = 0;
            }
            if (!parsed || !undone) break;
            judged.push_back({move, parsed->lead_black});
            slowest = std::max(slowest, Clock::now() - judging_started);
        }
    }
    // A single judged candidate allows no comparison, so the chosen move is reported alone with
    // the root's figures.
    if (judged.size() < 2) judged = {{best, evaluation->lead_black}};

    // Leads are kept from Black's side until here. With White to move and SideToMove, a Black lead
    // of 3.5 is reported as -3.5 and a win rate of 0.7 as 0.3.
    const bool flip = perspective_ == Perspective::White ||
                      (perspective_ == Perspective::SideToMove && task.to_move == 'W');
    auto view_lead = [&](double lead_black) { return flip ? -lead_black : lead_black; };
    auto view_winrate = [&](double lead_black) {
        double w = black_winrate(lead_black, evaluation->unsettled);
        return flip ? 1 - w : w;
    };
    json move_infos = json::array();
    // The order is that of the candidates, not a ranking by their estimated lead.
    for (std::size_t i = 0; i < judged.size(); ++i) {
        const double lead = view_lead(judged[i].lead_black);
        move_infos.push_back({{"move", judged[i].move},
                              {"order", i},
                              {"pv", json::array({judged[i].move})},
                              {"scoreLead", lead},
                              {"scoreMean", lead},
                              {"visits", 1},
                              {"winrate", view_winrate(judged[i].lead_black)}});
    }
    // Root visits count the position itself plus its judged candidates, so 3 candidates give 4,
    // and a lone move gives 1.
    json response = {
        {"id", task.id},
        {"isDuringSearch", false},
        {"moveInfos", move_infos},
        {"rootInfo",
         {{"currentPlayer", std::string(1, task.to_move)},
          {"scoreLead", view_lead(evaluation->lead_black)},
          {"visits", judged.size() > 1 ? judged.size() + 1 : 1},
          {"winrate", view_winrate(evaluation->lead_black)}}},
        {"turnNumber", task.turn_number},
    };
    if (task.include_ownership) {
        json ownership = json::array();
        for (double v : evaluation->ownership) ownership.push_back(flip ? -v : v);
        response["ownership"] = ownership;
    }
    return response;
}

}  // namespace jorvo::go_engine
