/*
 * Queries tournaments with plain GET requests and picks an open one from a list. The answer of
 * api_active_tournaments is what first_open_tournament takes apart and checks; the two queries
 * themselves hand their answers back unjudged.
 */
#include "net/api_tournament.h"

#include "net/http_client.h"
#include "net/url_encoding.h"

namespace jorvo::net {

ApiAnswer api_active_tournaments(const std::string& base_url) {
    return to_api_answer(
        http_get(api_url(base_url, "/api/tournament/active"), kTournamentTimeoutS));
}

std::optional<nlohmann::json> first_open_tournament(const ApiAnswer& answer) {
    if (!answer.reached || !answer.success()) return std::nullopt;
    auto list = answer.body.find("tournaments");
    if (list == answer.body.end() || !list->is_array()) return std::nullopt;
    for (const auto& tournament : *list) {
        if (!tournament.is_object()) continue;
        auto status = tournament.find("status");
        // The server's order decides: for the statuses "finished", "running", "registration" the
        // second entry is returned.
        if (status != tournament.end() && status->is_string() &&
            (*status == "registration" || *status == "running")) {
            return tournament;
        }
    }
    return std::nullopt;
}

ApiAnswer api_tournament_participant(const std::string& base_url, const std::string& handle_name) {
    const auto path = "/api/tournament/participant?handle=" + encode_query_value(handle_name);
    return to_api_answer(http_get(api_url(base_url, path), kTournamentTimeoutS));
}

}  // namespace jorvo::net
