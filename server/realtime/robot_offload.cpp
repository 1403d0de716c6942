/*
 * Turns the raw server configuration into checked limits for handing robot games to a user's
 * client. Each key is read on its own, so a missing or unusable value leaves just that setting at
 * its default.
 */
#include "realtime/robot_offload.h"

#include <algorithm>
#include <cmath>

#include "base/server_settings.h"

namespace jorvo::server::realtime {

namespace {

std::optional<double> number_of(const nlohmann::json& config, const char* key) {
    auto found = config.find(key);
    if (found == config.end()) return std::nullopt;
    auto value = setting_as_number(*found);
    // Infinity and NaN are refused here because clamping leaves NaN as it is, and casting it to an
    // integer is undefined.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::chrono::milliseconds seconds_of(const nlohmann::json& config, const char* key,
                                     std::chrono::milliseconds fallback, double low, double high) {
    auto value = number_of(config, key);
    if (!value) return fallback;
    // Clamping comes before the cast so a huge value cannot overflow, and multiplying first keeps
    // fractions: 0.5 becomes 500 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::clamp(*value, low, high) * 1000));
}

}  // namespace

OffloadSettings read_offload_settings(const nlohmann::json& server_config) {
    OffloadSettings settings;
    if (!server_config.is_object()) return settings;
    if (auto speed = number_of(server_config, "offload_min_kata_vps")) {
        // Zero stays a real threshold, which any positive reported speed meets.
        settings.min_kata_vps = *speed < 0 ? std::nullopt : std::optional<double>(*speed);
    }
    settings.ready_limit =
        seconds_of(server_config, "offload_ready_sec", settings.ready_limit, 0.1, 3600);
    settings.move_limit =
        seconds_of(server_config, "offload_move_sec", settings.move_limit, 0.1, 3600);
    if (auto limit = number_of(server_config, "robot_max_time_sec")) {
        settings.server_max_time =
            std::chrono::seconds(static_cast<long long>(std::clamp(*limit, 1.0, 600.0)));
    }
    return settings;
}

}  // namespace jorvo::server::realtime
