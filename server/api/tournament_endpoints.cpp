// Tournament status for the login screen and the tournament windows (no token).

#include "api/endpoints.h"
#include "api/json_body.h"

namespace jorvo::server {

// Both routes read from the tournament service and turn an empty result into a 500, so an empty
// optional here means failure and not "no tournament" or "not taking part".
void add_tournament_endpoints(Router& router, ApiServices& services) {
    auto& tournaments = services.tournaments;

    router.add("GET", "/api/tournament/active", [&tournaments](const ApiRequest&) {
        auto answer = tournaments.active_json();
        if (!answer) return ApiResponse::error(500, "internal error");
        return ApiResponse::json(*answer);
    });

    router.add("GET", "/api/tournament/participant", [&tournaments](const ApiRequest& request) {
        auto handle = request.query.find("handle");
        // A missing handle is the client's mistake and gives 400; a handle that is present but
        // empty goes on to the service.
        if (handle == request.query.end()) return bad_request("query handle is missing");
        auto status = tournaments.participant_status(handle->second);
        if (!status) return ApiResponse::error(500, "internal error");
        return ApiResponse::json({{"participant", status->participant},
                                  {"wins_left", status->wins_left},
                                  {"round", status->round},
                                  {"scheduled_at", status->scheduled_at}});
    });
}

}  // namespace jorvo::server
