// The engine's answers: the referee's count of a finished game, for both players alike, and
// the review window's evaluation. Both run on the engine's own lane of workers with its bounded
// queue and per-address share, so that a flood of them never holds up logins or the rest of the
// API; a request that cannot get an engine in time is answered at once.

#include "api/endpoints.h"
#include "api/json_body.h"
#include "engine/referee_service.h"
#include "texts/messages.h"

namespace jorvo::server {

namespace {

// Two-element arrays per move, at most the referee's limit, plus a little JSON around them.
constexpr std::size_t kMaxEngineRequestBody = 256 * 1024;

}  // namespace

void add_engine_endpoints(Router& router, ApiServices& services) {
    auto& engines = services.engines;
    auto& accounts = services.accounts;

    router.add(
        "POST", "/api/referee-score",
        [&engines](const ApiRequest& request) {
            auto body = parse_json_object(request.body);
            if (!body) return bad_request("body must be a JSON object");
            return ApiResponse::json(answer_referee_request(engines, *body));
        },
        kMaxEngineRequestBody, Lane::Engine);

    router.add(
        "POST", "/api/review/judge",
        [&engines, &accounts](const ApiRequest& request) {
            auto body = parse_json_object(request.body);
            if (!body) return bad_request("body must be a JSON object");
            BodyReader read(*body);
            const auto handle = read.text("handle_name");
            const auto token = read.text("token");
            if (!read.ok()) return bad_request(read.problem());
            const Authentication auth = accounts.authenticate(handle, token);
            if (auth.failed) return ApiResponse::error(500, "storage unavailable");
            if (!auth.user) {
                return ApiResponse::json(
                    {{"success", false}, {"message", message(Msg::AuthFailed, "ja")}});
            }
            return ApiResponse::json(answer_review_judge(engines, *body));
        },
        kMaxEngineRequestBody, Lane::Engine);
}

}  // namespace jorvo::server
