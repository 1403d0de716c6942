#pragma once
// How much one address, or one account, may ask of the server in a while: the answer to a
// stranger who scripts the account and log endpoints. Part of the server configuration, read at
// each use, so that an administrator's change applies to the next request.

#include <cstdint>
#include <nlohmann/json.hpp>

namespace jorvo::server {

struct RequestLimits {
    // Per address (an IPv6 address counts by its /64 network), per hour.
    int registrations_per_address_per_hour = 20;
    int reset_requests_per_address_per_hour = 10;  // forgot-password
    int code_checks_per_address_per_hour = 30;     // reset-password and e-mail confirmation
    int email_changes_per_address_per_hour = 10;
    double client_log_mb_per_address_per_hour = 128;
    int client_log_requests_per_address_per_hour = 3000;

    // Failed logins before waits begin: for one handle from one address, and from one address
    // whatever the handle. A stranger's failures never slow the owner down elsewhere.
    int login_failures_per_handle_and_address = 5;
    int login_failures_per_address = 20;

    // Per account and purpose of the code, per day: codes mailed, and wrong guesses at reset
    // codes however many were asked for (the mailed recovery key still lets the owner in).
    int codes_per_account_per_day = 5;
    int code_tries_per_account_per_day = 10;

    // The outbox folder keeps at most this many mails, none older than this.
    int outbox_max_mails = 1000;
    double outbox_max_age_days = 7;
};

// The limits of a server configuration object; a key that is absent, not a number or below 1
// keeps its default.
RequestLimits read_request_limits(const nlohmann::json& object);
// The same limits as configuration keys, for the file written at the first start.
nlohmann::json request_limits_json(const RequestLimits& limits);

}  // namespace jorvo::server
