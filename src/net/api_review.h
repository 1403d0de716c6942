#pragma once
// The server's judgement of a position under review (25 s), for machines whose own engine is
// missing or too slow. Blocks its thread: call it on a worker.

#include <optional>
#include <string>

#include "core/gtp_vertex.h"

namespace jorvo::net {

inline constexpr double kReviewJudgeTimeoutS = 25;

// POST /api/review/judge. Black's winning chance in percent; nothing when the request fails,
// `success` is not true or `black` is not a number from 0 to 100.
std::optional<double> api_review_judge(const std::string& base_url, const std::string& token,
                                       const std::string& handle_name, const EngineMoveList& moves,
                                       double komi);

}  // namespace jorvo::net
