#pragma once
// The administrator's settings fetched from the game server, cached for the process. The cache
// is only ever replaced whole, so any thread may read it.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "base/http_transport.h"

namespace jorvo {

// The cached settings object, or null when none has been fetched or the last fetch failed.
std::shared_ptr<const nlohmann::json> server_settings_snapshot();

// GETs <api_base_url>/api/settings (5 seconds at most) and replaces the cache with the answer,
// or with null on any failure. Later refetches go to the same server. Never throws.
bool fetch_server_settings_from(const std::string& api_base_url);

// The same against API_BASE_URL (until another server is named above).
void _fetch_server_settings();

// The request _fetch_server_settings sends now.
TransportRequest server_settings_request();

// The cached value of `key`; `fallback` when the key is missing or null or nothing could be
// fetched. While the cache is empty every lookup fetches again first (and may wait 5 s).
nlohmann::json _get_server_setting(const std::string& key,
                                   const nlohmann::json& fallback = nullptr);

// Milliseconds before an unanswered offer lapses (offer_timeout_sec, else offer_timeout_min,
// else three minutes).
long long get_offer_timeout_ms();

// Fischer main time and increment in seconds: (300, 10) unless the server says otherwise.
std::pair<int, int> get_fischer_settings();

// Size fractions from the server settings, unclamped; the default when absent or unreadable.
double get_ui_height_ratio(const std::string& key, double fallback = 0.5);
double get_ui_width_ratio(const std::string& key, double fallback = 0.5);

// Conversions the settings use. Integers: a number truncated toward zero or a text holding a
// whole decimal number. Floats: a number or a text holding one. Anything else: nullopt.
std::optional<long long> setting_as_integer(const nlohmann::json& value);
std::optional<double> setting_as_number(const nlohmann::json& value);

struct WorkAreaRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The primary screen's work area (the screen minus the task bar), or nullopt when unknown or
// smaller than 320×240. It needs the screen, so the UI layer defines it (through the rule below).
std::optional<WorkAreaRect> get_primary_work_area_rect();

// The area when it is at least 320 pixels wide and 240 high, else nullopt.
std::optional<WorkAreaRect> usable_work_area(const WorkAreaRect& area);

}  // namespace jorvo
