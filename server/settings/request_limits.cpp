/*
 * Carries RequestLimits to and from configuration keys through a single list, each_limit, which
 * pairs a key with its field. Reading walks the list to overwrite defaults with usable numbers,
 * and writing walks it to fill a JSON object, so both directions agree on the keys. A new limit
 * needs a line in that list, or it is neither read nor written.
 */
#include "settings/request_limits.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace jorvo::server {

namespace {

// The visitor must be generic, since it receives some fields as int& and others as double&.
template <typename Visit>
void each_limit(RequestLimits& limits, Visit visit) {
    visit("registrations_per_address_per_hour", limits.registrations_per_address_per_hour);
    visit("reset_requests_per_address_per_hour", limits.reset_requests_per_address_per_hour);
    visit("code_checks_per_address_per_hour", limits.code_checks_per_address_per_hour);
    visit("email_changes_per_address_per_hour", limits.email_changes_per_address_per_hour);
    visit("client_log_mb_per_address_per_hour", limits.client_log_mb_per_address_per_hour);
    visit("client_log_requests_per_address_per_hour",
          limits.client_log_requests_per_address_per_hour);
    visit("login_failures_per_handle_and_address", limits.login_failures_per_handle_and_address);
    visit("login_failures_per_address", limits.login_failures_per_address);
    visit("codes_per_account_per_day", limits.codes_per_account_per_day);
    visit("code_tries_per_account_per_day", limits.code_tries_per_account_per_day);
    visit("outbox_max_mails", limits.outbox_max_mails);
    visit("outbox_max_age_days", limits.outbox_max_age_days);
}

}  // namespace

RequestLimits read_request_limits(const nlohmann::json& object) {
    RequestLimits limits;
    if (!object.is_object()) return limits;
    each_limit(limits, [&](const char* key, auto& target) {
        auto found = object.find(key);
        if (found == object.end() || !found->is_number()) return;
        const double value = found->get<double>();
        // A 0 therefore does not switch a limit off: the default stays.
        if (!std::isfinite(value) || value < 1) return;
        using Target = std::remove_reference_t<decltype(target)>;
        if constexpr (std::is_integral_v<Target>) {
            // Casting a double outside the integer's range is undefined, so large values are
            // capped first: 1e12 becomes the largest int, while 2.9 is cut to 2.
            target = value >= static_cast<double>(std::numeric_limits<Target>::max())
                         ? std::numeric_limits<Target>::max()
                         : static_cast<Target>(value);
        } else {
            target = value;
        }
    });
    return limits;
}

nlohmann::json request_limits_json(const RequestLimits& limits) {
    nlohmann::json object = nlohmann::json::object();
    // each_limit needs a mutable object, so the const argument is copied.
    auto copy = limits;
    each_limit(copy, [&](const char* key, auto& value) { object[key] = value; });
    return object;
}

}  // namespace jorvo::server
