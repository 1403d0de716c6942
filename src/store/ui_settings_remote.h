#pragma once
// The server's per-user UI settings: a GET of everything at login and PUTs of changes. Settings
// travel as combined keys "screen/key" with the JSON text of each value (or null).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo::ui_settings {

struct RemoteSession {
    std::string handle_name;
    std::string token;
    std::string api_url;  // base address without a trailing slash

    // A request needs all three.
    bool active() const { return !handle_name.empty() && !token.empty() && !api_url.empty(); }
};

inline constexpr double FETCH_TIMEOUT_S = 8.0;
inline constexpr double SINGLE_CHANGE_TIMEOUT_S = 8.0;
inline constexpr double LOGIN_UPLOAD_TIMEOUT_S = 15.0;

// The `settings` object of the answer; nullopt unless the answer is an object with `success`
// true and an object `settings`, or when the request failed.
std::optional<nlohmann::json> fetch_remote_settings(const RemoteSession& session);

// Sends the combined keys with their value texts; the answer is not read. False when the
// request failed.
bool put_remote_settings(const RemoteSession& session, const nlohmann::json& settings,
                         double timeout_s);

}  // namespace jorvo::ui_settings
