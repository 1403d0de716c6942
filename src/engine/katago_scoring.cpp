/*
 * Both engine questions take the same path: the move history becomes a JSON query,
 * run_analysis_once runs it, and the numbers are picked out of the response. They differ in how
 * failure travels. _katago_score throws KataGoScoreError, which calculate_territory_chinese
 * catches to count on the board instead, while _katago_winrate turns a failed run into an empty
 * result. No state is kept between calls, so each one starts its own engine process.
 */
#include "engine/katago_scoring.h"

#include <cmath>
#include <filesystem>

#include "base/log.h"
#include "core/gtp_vertex.h"
#include "engine/katago_files.h"
#include "engine/katago_oneshot.h"

namespace jorvo {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return logging::channel("katago.score");
}

constexpr int kQueryVisits = 500;

// The analysed turn equals the number of moves, which selects the position after the last one:
// three moves ask for turn 3, an empty history for turn 0. The id needs to be unique only within
// one run, since each process receives a single query.
json build_query(const char* id, const MoveHistory& move_history, double komi, int size,
                 const std::string& rules, bool include_ownership) {
    const EngineMoveList moves = _moves_to_katago(move_history, size);
    json list = json::array();
    for (const auto& [color, vertex] : moves) list.push_back(json::array({color, vertex}));
    return {{"id", id},
            {"rules", rules},
            {"komi", komi},
            {"boardXSize", size},
            {"boardYSize", size},
            {"moves", list},
            {"analyzeTurns", json::array({moves.size()})},
            {"maxVisits", kQueryVisits},
            {"includeOwnership", include_ownership}};
}

// A missing key, a value of another type or a parent that is not an object all give the fallback,
// so callers need no checks of their own.
double number_or(const json& object, const char* key, double fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// Halves round away from zero: 56.25 becomes 562.5, then 563, and returns as 56.3.
double round1(double value) {
    return std::round(value * 10.0) / 10.0;
}

}  // namespace

KataGoScore _katago_score(const MoveHistory& move_history, double komi, int size,
                          const std::string& rules, const EngineEnvironment& env) {
    const KataGoPaths paths = katago_paths(env.engine_dir);
    // The error_code overload of exists reports a file system error as a missing file rather than
    // throwing filesystem_error, which the handler for KataGoScoreError would not catch.
    std::error_code ec;
    if (!fs::exists(paths.exe, ec))
        throw KataGoScoreError("KataGoが見つかりません: " + paths.exe.string());
    if (!fs::exists(paths.model, ec)) {
        throw KataGoScoreError("モデルファイルが見つかりません: " + paths.model.string());
    }
    auto outcome =
        run_analysis_once(env, build_query("score", move_history, komi, size, rules, true));
    switch (outcome.status) {
        case OneShotOutcome::Status::NotStarted:
            throw KataGoScoreError(outcome.error);
        case OneShotOutcome::Status::Failed:
            // The engine's own output is logged before the throw because the exception carries
            // only the message.
            _log_katago_stderr(outcome.stderr_lines, env);
            throw KataGoScoreError("KataGoが予期せず終了しました");
        case OneShotOutcome::Status::TimedOut:
            _log_katago_stderr(outcome.stderr_lines, env);
            throw KataGoScoreError("応答タイムアウト");
        case OneShotOutcome::Status::Answered:
            break;
    }
    const json& response = outcome.response;
    // An engine that refused the query has no score; counting it as 0 would invent a result.
    if (response.contains("error") || response.contains("noResults")) {
        _log_katago_stderr(outcome.stderr_lines, env);
        throw KataGoScoreError("KataGo error: " + response.dump());
    }
    KataGoScore score;
    score.score_lead = number_or(response.value("rootInfo", json::object()), "scoreLead", 0.0);
    if (auto it = response.find("ownership"); it != response.end() && it->is_array()) {
        // An entry that is not a number becomes 0.0 instead of being dropped, so later values keep
        // their index.
        for (const auto& v : *it) score.ownership.push_back(v.is_number() ? v.get<double>() : 0.0);
    }
    return score;
}

WinrateResult _katago_winrate(const MoveHistory& move_history, double komi, int size,
                              const std::string& rules, const EngineEnvironment& env) {
    const KataGoPaths paths = katago_paths(env.engine_dir);
    std::error_code ec;
    if (!fs::exists(paths.exe, ec) || !fs::exists(paths.model, ec)) return {};
    auto outcome =
        run_analysis_once(env, build_query("winrate", move_history, komi, size, rules, false));
    if (outcome.status == OneShotOutcome::Status::TimedOut) return {};
    if (outcome.status != OneShotOutcome::Status::Answered || outcome.response.contains("error") ||
        outcome.response.contains("noResults")) {
        _log_katago_stderr(outcome.stderr_lines, env);
        return {};
    }
    const json& response = outcome.response;
    // The value is read as Black's chance between 0 and 1; without one the result is an even 50.0
    // to 50.0.
    const double w = number_or(response.value("rootInfo", json::object()), "winrate", 0.5);
    WinrateResult result;
    // For w = 0.537 Black gets 53.7 and White 46.3.
    result.black = round1(w * 100.0);
    result.white = round1((1.0 - w) * 100.0);
    // An answer that lists no moves leaves an empty string here, distinct from the nullopt that
    // means no answer was had.
    result.best_move = "";
    if (auto it = response.find("moveInfos"); it != response.end() && it->is_array()) {
        const json* best = nullptr;
        double best_order = 0;
        for (const auto& info : *it) {
            if (!info.is_object()) continue;
            // The lowest order wins and the first of equals is kept; an entry without an order
            // counts as 999. Orders 2, 0, 1 select the second entry.
            const double order = number_or(info, "order", 999);
            if (!best || order < best_order) {
                // The pointer refers into outcome.response, which must stay alive and unchanged
                // until the move is read below.
                best = &info;
                best_order = order;
            }
        }
        if (best) result.best_move = best->value("move", "");
    }
    return result;
}

CountResult calculate_territory_chinese(const Grid& board, double komi,
                                        const std::optional<MoveHistory>& move_history,
                                        const std::string& rules, const EngineEnvironment& env) {
    // Without a history there is nothing to send to the engine, so this count is not marked as a
    // fallback.
    if (!move_history) return simple_area_count(board, komi, false);
    try {
        const KataGoScore score = _katago_score(*move_history, komi, BOARD_SIZE, rules, env);
        return score_lead_to_result(score.score_lead, komi);
    } catch (const KataGoScoreError& e) {
        logger()->warn("KataGo score failed ({}); counting on the board", e.what());
        const std::string note = "\n--- KataGo score fallback " + local_time_text() +
                                 " ---\nError: " + e.what() +
                                 "\nFalling back to simple counting (dead stones NOT detected)\n";
        // A failure to write the note is only logged; the count on the board is still returned.
        if (!append_to_engine_log(katago_stderr_log_path(env), note)) {
            logger()->warn("Failed to write KataGo score fallback log");
        }
    }
    return simple_area_count(board, komi, true);
}

}  // namespace jorvo
