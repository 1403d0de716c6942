/*
 * Builds the JSON reply for one finished task from a SearchResult and, for a finished game, a
 * count. Search figures arrive from the side to move and the count from Black, so
 * analysis_response works out a separate turn of viewpoint for each. Two further functions
 * translate between board indexes and GTP vertices. Everything is computed from the arguments,
 * with no state kept between calls.
 */
#include "analysis_response.h"

#include "core/gtp_vertex.h"

namespace jorvo::go_engine {

namespace {

using nlohmann::json;

// Figures of the side to move turned to the reported point of view.
struct View {
    // True when the reported side is not the side to move. Win rates then mirror around one half,
    // 0.7 becoming 0.3, while scores and utilities change sign, 3.5 becoming -3.5.
    bool flip = false;
    double winrate(double w) const { return flip ? 1 - w : w; }
    double score(double s) const { return flip ? -s : s; }
};

json pv_of(const std::vector<int>& pv) {
    json line = json::array();
    for (int point : pv) line.push_back(vertex_of_point(point));
    return line;
}

}  // namespace

std::string vertex_of_point(int point) {
    // Any index off the board becomes "pass", not just 361, so a -1 from point_of_vertex does not
    // survive the way back.
    if (point < 0 || point >= kBoardPoints) return "pass";
    // Points run row by row: 72 is column 72 % 19 = 15 and row 72 / 19 = 3, both from 0, which is
    // Q16.
    return coords_to_gtp_vertex(point % kBoardSize, point / kBoardSize);
}

int point_of_vertex(const std::string& vertex) {
    const GtpVertex v = gtp_vertex_to_coords(vertex);
    if (v.kind == MoveAction::Pass) return kPassIndex;
    if (v.kind != MoveAction::Move || v.x < 0 || v.y < 0 || v.x >= kBoardSize ||
        v.y >= kBoardSize) {
        return -1;
    }
    return v.y * kBoardSize + v.x;
}

json analysis_response(const AnalysisTask& task, const SearchResult& result,
                       Perspective perspective, const std::optional<OwnershipCount>& count) {
    // SideToMove matches neither case, so the search's figures then go out as they came.
    const View view{(perspective == Perspective::Black && task.to_move == 'W') ||
                    (perspective == Perspective::White && task.to_move == 'B')};
    // Whether figures are reported for White (a count is Black's).
    const bool report_white = perspective == Perspective::White ||
                              (perspective == Perspective::SideToMove && task.to_move == 'W');
    const RootSummary& root = result.root;

    json move_infos = json::array();
    for (const MoveSummary& m : result.moves) {
        const double lead = view.score(m.lead);
        // One visit count fills both edgeVisits and visits, one weight both weight fields, and
        // scoreMean repeats scoreLead. Visits, weights, priors and deviations have no side, so
        // they bypass the view.
        move_infos.push_back({{"edgeVisits", m.visits},
                              {"edgeWeight", m.weight},
                              {"lcb", view.winrate(m.lcb)},
                              {"move", vertex_of_point(m.move)},
                              {"order", m.order},
                              {"playSelectionValue", m.play_selection_value},
                              {"prior", m.prior},
                              {"pv", pv_of(m.pv)},
                              {"scoreLead", lead},
                              {"scoreMean", lead},
                              {"scoreSelfplay", view.score(m.score_selfplay)},
                              {"scoreStdev", m.score_stdev},
                              {"utility", view.score(m.utility)},
                              {"utilityLcb", view.score(m.utility_lcb)},
                              {"visits", m.visits},
                              {"weight", m.weight},
                              {"winrate", view.winrate(m.winrate)}});
    }
    double winrate = view.winrate(root.winrate);
    double lead = view.score(root.lead);
    if (count) {
        // Black's count, seen from the reported side.
        const double lead_black = count->lead_black;
        // The count settles the game, so the win rate is 1, 0 or, for a tie, 0.5. If Black is 4.5
        // behind and White is reported, the lead becomes 4.5 and the win rate 1.
        const double win_black = lead_black > 0 ? 1.0 : lead_black < 0 ? 0.0 : 0.5;
        lead = report_white ? -lead_black : lead_black;
        winrate = report_white ? 1 - win_black : win_black;
    }
    // A count changes only scoreLead and winrate here; the raw figures, utility and scoreSelfplay
    // remain the search's.
    json root_info = {{"currentPlayer", std::string(1, task.to_move)},
                      {"rawLead", view.score(root.raw_lead)},
                      {"rawNoResultProb", root.raw_no_result},
                      {"rawScoreSelfplay", view.score(root.raw_score_selfplay)},
                      {"rawScoreSelfplayStdev", root.raw_score_selfplay_stdev},
                      {"rawWinrate", view.winrate(root.raw_winrate)},
                      {"scoreLead", lead},
                      {"scoreSelfplay", view.score(root.score_selfplay)},
                      {"scoreStdev", root.score_stdev},
                      {"utility", view.score(root.utility)},
                      {"visits", root.visits},
                      {"weight", root.weight},
                      {"winrate", winrate}};
    json response = {{"id", task.id},
                     {"isDuringSearch", false},
                     {"moveInfos", move_infos},
                     {"rootInfo", root_info},
                     {"turnNumber", task.turn_number}};
    if (task.include_ownership) {
        json ownership = json::array();
        for (int p = 0; p < kBoardPoints; ++p) {
            if (count) {
                const double black = count->ownership[static_cast<std::size_t>(p)];
                // The count is Black's whoever is to move, so its sign depends on report_white;
                // view would be wrong here, as it starts from the side to move.
                ownership.push_back(report_white ? -black : black);
            } else {
                ownership.push_back(view.score(result.ownership[static_cast<std::size_t>(p)]));
            }
        }
        response["ownership"] = ownership;
    }
    if (task.include_policy) {
        json policy = json::array();
        // Policy values belong to moves, not to a side, so they are copied in the search's order
        // without a change of view.
        for (float p : result.policy) policy.push_back(p);
        response["policy"] = policy;
    }
    return response;
}

}  // namespace jorvo::go_engine
