/*
 * Posts the move list and the komi and returns one checked percentage from the answer.
 */
#include "net/api_review.h"

#include <cmath>

#include "net/api_common.h"
#include "net/http_client.h"

namespace jorvo::net {

std::optional<double> api_review_judge(const std::string& base_url, const std::string& token,
                                       const std::string& handle_name, const EngineMoveList& moves,
                                       double komi) {
    // Made an array explicitly, so that an empty move list is sent as [] and not as null; each
    // move becomes a two-element array.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [colour, vertex] : moves) list.push_back({colour, vertex});
    auto answer = to_api_answer(http_post_json(
        api_url(base_url, "/api/review/judge"),
        {{"token", token}, {"handle_name", handle_name}, {"moves", list}, {"komi", komi}},
        kReviewJudgeTimeoutS));
    if (!answer.reached || !answer.success()) return std::nullopt;
    const auto black = answer.body.find("black");
    if (black == answer.body.end() || !black->is_number()) return std::nullopt;
    const double value = black->get<double>();
    // NaN would pass both range comparisons, hence the isfinite() test in front.
    if (!std::isfinite(value) || value < 0 || value > 100) return std::nullopt;
    return value;
}

}  // namespace jorvo::net
