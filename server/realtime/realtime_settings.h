#pragma once
// The administrator's settings that govern real-time play.

#include <chrono>
#include <nlohmann/json.hpp>

namespace jorvo::server::realtime {

struct RealtimeSettings {
    // How long an offer stays open: the same rule as the clients', so both end together.
    std::chrono::milliseconds offer_timeout{180000};
    // How long a player who lost the connection may take to come back to a running game.
    int grace_sec = 60;
};

// `public_settings` is the object served to clients (offer_timeout_sec, else
// offer_timeout_min); `server_config` the server's own (grace_sec, at least 1).
RealtimeSettings read_realtime_settings(const nlohmann::json& public_settings,
                                        const nlohmann::json& server_config);

}  // namespace jorvo::server::realtime
