/*
 * Reads the offer timeout and the grace period from two JSON objects, clamps them into range and
 * keeps the struct's defaults for what cannot be read.
 */
#include "realtime/realtime_settings.h"

#include <algorithm>
#include <limits>

#include "base/server_settings.h"

namespace jorvo::server::realtime {

namespace {

// Gives null both for a missing key and for a parent that is not an object, so the caller has one
// case to handle.
nlohmann::json value_of(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nlohmann::json() : *found;
}

long long bounded(long long value, long long low, long long high) {
    return std::clamp(value, low, high);
}

}  // namespace

RealtimeSettings read_realtime_settings(const nlohmann::json& public_settings,
                                        const nlohmann::json& server_config) {
    RealtimeSettings settings;
    // A year is far beyond any sensible offer and keeps the arithmetic in range.
    constexpr long long kLongestSeconds = 365LL * 24 * 3600;
    // Seconds win; minutes count only when the seconds yield no integer. A value of 0 s is
    // readable, so it becomes 1 s and the minutes stay unread.
    if (auto seconds = setting_as_integer(value_of(public_settings, "offer_timeout_sec"))) {
        settings.offer_timeout = std::chrono::seconds(bounded(*seconds, 1, kLongestSeconds));
    } else if (auto minutes = setting_as_integer(value_of(public_settings, "offer_timeout_min"))) {
        settings.offer_timeout = std::chrono::minutes(bounded(*minutes, 1, kLongestSeconds / 60));
    }
    if (auto grace = setting_as_integer(value_of(server_config, "grace_sec"))) {
        settings.grace_sec = static_cast<int>(bounded(*grace, 1, 24 * 3600));
    }
    return settings;
}

}  // namespace jorvo::server::realtime
