/*
 * Runs a task from text to reply: the rules are parsed, the moves replayed, the position searched
 * and the result shaped into JSON. Bad rules and refused moves return an error before the search
 * is touched. The worker keeps one Search and sets its limits and position anew for each task.
 * When two passes closed the game, the search starts from the board before them, and its ownership
 * goes through count_from_ownership before the reply is built.
 */
#include "search_analysis.h"

#include <chrono>

#include "analysis_response.h"
#include "board/rules.h"
#include "record_position.h"

namespace jorvo::go_engine {

namespace {

using nlohmann::json;

}  // namespace

bool ended_by_two_passes(const AnalysisTask& task) {
    const auto& moves = task.position.moves;
    // Set-up entries are taken off first, so passes among them cannot make a game look ended.
    const auto played = moves.size() - static_cast<std::size_t>(task.setup_stones);
    return played >= 2 && moves.size() >= 2 && moves[moves.size() - 1].second == "pass" &&
           moves[moves.size() - 2].second == "pass";
}

SearchAnalysisWorker::SearchAnalysisWorker(const NetworkEngine& engine, Perspective perspective,
                                           int threads)
    : engine_(engine), perspective_(perspective) {
    SearchParams params = engine.params;
    params.num_threads = usable_threads(threads);
    search_ = std::make_unique<Search>(*engine.evaluator, params);
}

json SearchAnalysisWorker::run(const AnalysisTask& task) {
    auto rules = parse_rules(task.rules_text);
    if (!rules) return {{"error", "Could not parse rules"}, {"field", "rules"}, {"id", task.id}};
    auto replayed = replay_record(task.position, task.setup_stones, *rules, task.to_move);
    if (!replayed.position) {
        // A refused set-up reports index 0, which turns negative here: with 4 stones it is -4.
        // Refused move 6 of the record becomes move 2 for the client.
        const int index = replayed.refused_move - task.setup_stones;
        if (index < 0) {
            return {
                {"error", "Illegal initial stones"}, {"field", "initialStones"}, {"id", task.id}};
        }
        const auto& move = task.position.moves[static_cast<std::size_t>(replayed.refused_move)];
        return {{"error", "Illegal move " + std::to_string(index) + ": " + move.second},
                {"field", "moves"},
                {"id", task.id}};
    }
    // A game two passes ended is counted on the board as it stood before them: searched from
    // there, so that the search still reads life and death instead of scoring an ended game.
    const bool counting = ended_by_two_passes(task);
    Position position = *replayed.position;
    if (counting) {
        PositionRecord before = task.position;
        // The player of the first pass was to move on the earlier board, so the search reads it
        // from that side.
        const char first_passer = before.moves[before.moves.size() - 2].first;
        before.moves.resize(before.moves.size() - 2);
        auto board = replay_record(before, task.setup_stones, *rules, first_passer);
        if (board.position) position = *board.position;
    }

    SearchParams params = search_->params();
    params.max_visits = task.max_visits;
    // Visits and playouts get the same bound, and these limits overwrite those the previous task
    // left in the shared search.
    params.max_playouts = task.max_visits;
    params.max_time = task.max_time ? *task.max_time : 1.0e20;
    search_->set_params(params);
    search_->set_position(position);
    SearchResult result = search_->run();
    if (!result.ok) return no_results_response(task);
    if (!counting) return analysis_response(task, result, perspective_);

    std::array<float, kPoints> black{};
    const bool white_to_move = position.to_move() == Color::White;
    for (int p = 0; p < kPoints; ++p) {
        const float own = result.ownership[static_cast<std::size_t>(p)];
        // The search gives ownership from the side to move, while the count wants Black positive:
        // with White to move, 0.8 becomes -0.8.
        black[static_cast<std::size_t>(p)] = white_to_move ? -own : own;
    }
    const OwnershipCount count = count_from_ownership(position, black);
    // The candidates and the root figures of the search belong to the position before the
    // passes; the count is the answer.
    result.moves.clear();
    // The root figures are seen by the side searched. If the task asks for the other side they are
    // turned round: a win rate of 0.7 becomes 0.3 and a lead of 3.5 becomes -3.5.
    if (white_to_move != (task.to_move == 'W')) {
        RootSummary& root = result.root;
        root.winrate = 1 - root.winrate;
        root.raw_winrate = 1 - root.raw_winrate;
        root.lead = -root.lead;
        root.raw_lead = -root.raw_lead;
        root.score_selfplay = -root.score_selfplay;
        root.raw_score_selfplay = -root.raw_score_selfplay;
        root.utility = -root.utility;
    }
    return analysis_response(task, result, perspective_, count);
}

}  // namespace jorvo::go_engine
