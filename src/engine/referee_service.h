#pragma once
// The server's side of the referee endpoints, built on a pool of analysis engines. The server
// parses the HTTP body and checks tokens; these functions check the game data and answer in the
// endpoints' shapes. Input from the network is checked before any of it reaches an engine.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/gtp_vertex.h"
#include "engine/engine_pool.h"

namespace jorvo {

// Longest move list a referee request may carry; real games stay far below it.
inline constexpr std::size_t REFEREE_MAX_MOVES = 2000;

struct RefereeRequest {
    EngineMoveList moves;
    double komi = 7.5;
    std::string rules = "chinese";
    int size = 19;
};

// Checks the body of /api/referee-score (and the moves and komi of /api/review/judge): moves
// as [["B"|"W", vertex or "pass"], …] on the board, komi a number from -150 to 150 (7.5 when
// absent or null), rules "chinese" or "japanese" (default "chinese"), size 2-19 (default 19).
std::optional<RefereeRequest> parse_referee_request(const nlohmann::json& body, std::string* error);

// Both waits together stay inside the 25 seconds the client gives the request.
struct RefereeLimits {
    std::chrono::milliseconds engine_wait{5'000};   // to get an engine from the pool
    std::chrono::milliseconds answer_wait{18'000};  // for the engine's answer
    int max_visits = 500;                           // as the client's own count
};

// {"ok": true, "winner": …, "result_text": …} counted as the client counts (score lead
// rounded as the komi allows), or {"ok": false, "error": …}.
nlohmann::json answer_referee_request(AnalysisEnginePool& pool, const nlohmann::json& body,
                                      const RefereeLimits& limits = {});

// {"success": true, "black": Black's win rate in percent, one decimal} or
// {"success": false, "message": …}. The token of the request is the server's to check.
// The review's evaluation strength (300 visits), with the referee's waits.
RefereeLimits review_judge_limits();

nlohmann::json answer_review_judge(AnalysisEnginePool& pool, const nlohmann::json& body,
                                   const RefereeLimits& limits = review_judge_limits());

}  // namespace jorvo
