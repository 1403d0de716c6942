#pragma once
// GET /api/settings: the administrator's settings as one plain JSON object (no token, 5 s).
// Called at start-up and by later lookups while nothing is cached.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo::net {

// The settings object; nothing on any failure or when the answer is not a JSON object.
std::optional<nlohmann::json> api_fetch_settings(const std::string& base_url);

}  // namespace jorvo::net
