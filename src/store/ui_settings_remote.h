#pragma once
// The server's per-user UI settings: a GET of everything at login and PUTs of changes. Settings
// travel as combined keys "screen/key" with the JSON text of each value (or null).
//
// The store sits below the network layer, so the requests themselves come from above: the
// program installs them once (the network layer's UI-settings calls). Until then nothing is
// fetched or sent, and the settings stay local.

#include <functional>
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

struct RemoteCalls {
    // The `settings` object of the server's answer (api_url, handle_name, token); nothing when
    // the request failed or the server refused it.
    std::function<std::optional<nlohmann::json>(const std::string&, const std::string&,
                                                const std::string&)>
        fetch;
    // Sends combined keys with their value texts (api_url, handle_name, token, settings,
    // time-out in seconds); false when the request failed.
    std::function<bool(const std::string&, const std::string&, const std::string&,
                       const nlohmann::json&, double)>
        put;
};

inline constexpr double SINGLE_CHANGE_TIMEOUT_S = 8.0;
inline constexpr double LOGIN_UPLOAD_TIMEOUT_S = 15.0;

// Replaces the process-wide calls; empty ones (the default) send nothing.
void set_remote_calls(RemoteCalls calls);

// The server's settings through the installed fetch; nothing without one or on any failure.
std::optional<nlohmann::json> fetch_remote_settings(const RemoteSession& session);

// Sends the combined keys with their value texts through the installed put; the answer is not
// read. False without one or when the request failed. Never throws.
bool put_remote_settings(const RemoteSession& session, const nlohmann::json& settings,
                         double timeout_s);

}  // namespace jorvo::ui_settings
