/*
 * Fetches the settings object over HTTP, keeps it as one shared immutable snapshot and turns
 * single values into the types callers need. Lookups go through snapshot_or_fetch, which starts a
 * blocking fetch when no snapshot is held, then through value_of and a tolerant conversion. One
 * mutex guards both the snapshot pointer and the remembered server address, and it is held only to
 * copy or swap them, never during a request.
 */
#include "base/server_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "base/environment.h"
#include "base/http_transport.h"
#include "base/log.h"

namespace jorvo {

namespace {

constexpr double FETCH_TIMEOUT_S = 5.0;

std::mutex cache_mutex;
std::shared_ptr<const nlohmann::json> cache;
// Empty until fetch_server_settings_from names a server; until then API_BASE_URL() is used.
// Guarded by cache_mutex.
std::optional<std::string> named_base_url;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("config");
    return logger;
}

void replace_cache(std::shared_ptr<const nlohmann::json> next) {
    std::lock_guard lock(cache_mutex);
    cache = std::move(next);
}

std::shared_ptr<const nlohmann::json> snapshot_or_fetch() {
    auto settings = server_settings_snapshot();
    if (!settings) {
        // The mutex is not held here, so threads that find the cache empty together may each send
        // a request. The snapshot read afterwards is still null if the fetch failed, and value_of
        // accepts that.
        _fetch_server_settings();
        settings = server_settings_snapshot();
    }
    return settings;
}

// The value of `key` in `settings`, null when there is none.
nlohmann::json value_of(const std::shared_ptr<const nlohmann::json>& settings,
                        const std::string& key) {
    if (!settings) return nullptr;
    auto it = settings->find(key);
    return it == settings->end() ? nlohmann::json(nullptr) : *it;
}

std::string_view trimmed(std::string_view text) {
    // std::isspace is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast.
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

long long saturating_multiply(long long value, long long factor) {
    // Dividing first tests for overflow without causing it. With factor 1000, any value above
    // 9223372036854775 gives the maximum. The factor must be positive, and only the upper end is
    // checked; callers pass values of at least 1.
    if (value > std::numeric_limits<long long>::max() / factor) {
        return std::numeric_limits<long long>::max();
    }
    return value * factor;
}

int clamp_to_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

}  // namespace

std::shared_ptr<const nlohmann::json> server_settings_snapshot() {
    std::lock_guard lock(cache_mutex);
    return cache;
}

namespace {

TransportRequest settings_request_for(std::string base) {
    while (base.ends_with('/')) base.pop_back();
    TransportRequest request;
    request.url = base + "/api/settings";
    request.timeout_s = FETCH_TIMEOUT_S;
    return request;
}

}  // namespace

TransportRequest server_settings_request() {
    std::optional<std::string> base;
    {
        std::lock_guard lock(cache_mutex);
        base = named_base_url;
    }
    return settings_request_for(base ? *base : API_BASE_URL());
}

bool fetch_server_settings_from(const std::string& api_base_url) {
    {
        std::lock_guard lock(cache_mutex);
        // Stored before the request is sent, so later refetches go to this server even if this
        // fetch fails.
        named_base_url = api_base_url;
    }
    const TransportReply reply = send_http(settings_request_for(api_base_url));

    std::string failure;
    if (!reply.ok) {
        failure = reply.error;
    } else {
        // The last argument turns parse exceptions off; malformed text comes back as a discarded
        // value instead.
        auto parsed = nlohmann::json::parse(reply.body, nullptr, false);
        if (parsed.is_discarded()) {
            failure = "the answer is not JSON";
        } else if (!parsed.is_object()) {
            failure = "the answer is not a JSON object";
        } else {
            // Logged before the move below takes the contents away. The replace handler keeps dump
            // from throwing on bytes that are not valid UTF-8.
            log()->info("Server settings loaded: {}",
                        parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            replace_cache(std::make_shared<const nlohmann::json>(std::move(parsed)));
            return true;
        }
    }
    log()->warn("Failed to fetch server settings: {}", failure);
    // A failure also drops settings fetched earlier, so the next lookup tries the server again
    // instead of using old values.
    replace_cache(nullptr);
    return false;
}

void _fetch_server_settings() {
    std::optional<std::string> base;
    {
        std::lock_guard lock(cache_mutex);
        base = named_base_url;
    }
    fetch_server_settings_from(base ? *base : API_BASE_URL());
}

nlohmann::json _get_server_setting(const std::string& key, const nlohmann::json& fallback) {
    nlohmann::json value = value_of(snapshot_or_fetch(), key);
    return value.is_null() ? fallback : value;
}

std::optional<long long> setting_as_integer(const nlohmann::json& value) {
    // The library counts unsigned numbers as integers too, so they are excluded here and get their
    // own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<long long>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<unsigned long long>();
        if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(v);
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        // Casting a double outside the range of long long is undefined. The limit 9.2e18 lies just
        // under 2^63 (about 9.223e18), and NaN and infinities are refused as well.
        if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18) return std::nullopt;
        return static_cast<long long>(v);
    }
    if (value.is_string()) {
        std::string_view text = trimmed(value.get_ref<const std::string&>());
        // std::from_chars does not accept a leading plus. " +12 " therefore gives 12, while "12.5"
        // is refused below because parsing stops at the point, before the end of the text.
        if (text.starts_with('+')) text.remove_prefix(1);
        long long v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
            return std::nullopt;
        }
        return v;
    }
    return std::nullopt;
}

std::optional<double> setting_as_number(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        std::string_view text = trimmed(value.get_ref<const std::string&>());
        if (text.starts_with('+')) text.remove_prefix(1);
        double v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // std::from_chars also reads "inf" and "nan", so a successful parse still has to be
        // checked for a finite value.
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
            !std::isfinite(v)) {
            return std::nullopt;
        }
        return v;
    }
    return std::nullopt;
}

long long get_offer_timeout_ms() {
    // Both keys are read from one snapshot, so a refetch in another thread cannot mix two answers.
    const auto settings = snapshot_or_fetch();
    if (auto seconds = setting_as_integer(value_of(settings, "offer_timeout_sec"))) {
        // Zero and negative values count as 1, giving 1000 ms here. A seconds value that cannot be
        // read falls through to the minutes key.
        return saturating_multiply(std::max(1LL, *seconds), 1000);
    }
    if (auto minutes = setting_as_integer(value_of(settings, "offer_timeout_min"))) {
        return saturating_multiply(std::max(1LL, *minutes), 60 * 1000);
    }
    return 180000;
}

std::pair<int, int> get_fischer_settings() {
    const auto settings = snapshot_or_fetch();
    const nlohmann::json main_value = value_of(settings, "fischer_main_time");
    const nlohmann::json increment_value = value_of(settings, "fischer_increment");
    int main_time = 300;
    int increment = 10;
    if (!main_value.is_null()) {
        auto v = setting_as_integer(main_value);
        // One unreadable value discards the pair: a main time of 600 with an increment of "x"
        // gives (300, 10), not (600, 10). A missing or null value only keeps its own default.
        if (!v) return {300, 10};
        main_time = clamp_to_int(std::max(60LL, *v));
    }
    if (!increment_value.is_null()) {
        auto v = setting_as_integer(increment_value);
        if (!v) return {300, 10};
        increment = clamp_to_int(std::max(1LL, *v));
    }
    return {main_time, increment};
}

double get_ui_height_ratio(const std::string& key, double fallback) {
    return setting_as_number(value_of(snapshot_or_fetch(), key)).value_or(fallback);
}

double get_ui_width_ratio(const std::string& key, double fallback) {
    return setting_as_number(value_of(snapshot_or_fetch(), key)).value_or(fallback);
}

std::optional<WorkAreaRect> usable_work_area(const WorkAreaRect& area) {
    if (area.width < 320 || area.height < 240) return std::nullopt;
    return area;
}

}  // namespace jorvo
