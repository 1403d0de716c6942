#pragma once
// Tournament queries (no token, 8 s), made on worker threads by the login screen and the
// tournament windows.

#include <optional>
#include <string>

#include "net/api_common.h"

namespace jorvo::net {

// GET /api/tournament/active: `success` and `tournaments`.
ApiAnswer api_active_tournaments(const std::string& base_url);

// The first tournament of the answer whose `status` is "registration" or "running"; nothing
// when the answer was not reached, `success` is not true or there is none.
std::optional<nlohmann::json> first_open_tournament(const ApiAnswer& answer);

// GET /api/tournament/participant?handle=… with the handle percent-encoded except "/". The
// answer has no envelope: `participant`, `wins_left`, `round`, `scheduled_at`.
ApiAnswer api_tournament_participant(const std::string& base_url, const std::string& handle_name);

}  // namespace jorvo::net
