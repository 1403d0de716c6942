// Account endpoints used before login: login, registration, password reset, e-mail change.

#include "accounts/account_rules.h"
#include "api/endpoints.h"
#include "api/json_body.h"
#include "metrics/server_instruments.h"

namespace jorvo::server {

namespace {

// Adds each login outcome to exactly one counter. Refusals and failures are kept apart because
// Failed means the request could not be carried out, not that it was turned down.
void count_login(Outcome::Kind kind) {
    auto& measured = metrics::instruments();
    switch (kind) {
        case Outcome::Kind::Done:
            return measured.logins_accepted.add();
        case Outcome::Kind::Refused:
            return measured.logins_refused.add();
        case Outcome::Kind::Failed:
            return measured.logins_failed.add();
    }
}

}  // namespace

// Registers six POST routes that share one order of steps: parse the body, read the fields, check
// read.ok(), and only then call the account service, whose outcome becomes the response. The
// handlers hold a reference to services.accounts, so the services must outlive the router's use of
// them.
void add_account_endpoints(Router& router, ApiServices& services) {
    auto& accounts = services.accounts;

    router.add("POST", "/api/login", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto handle = trim_blanks(read.text("handle_name"));
        // The password is passed on exactly as typed, since blanks can be part of it; only the
        // handle is trimmed.
        const auto password = read.text("password");
        if (!read.ok()) return bad_request(read.problem());
        auto outcome = accounts.login(handle, password, request.remote_address);
        // Counted after the body has been accepted, so malformed requests do not show up among the
        // logins.
        count_login(outcome.kind);
        return outcome_response(outcome);
    });

    router.add("POST", "/api/register", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        Registration form;
        form.real_name = read.text("real_name");
        form.handle_name = read.text("handle_name");
        form.password = read.text("password");
        // Rank and language may be left out and then become an empty text and "ja"; the values of
        // the other fields are covered by the check of read.ok() below.
        form.rank = read.optional_text("rank").value_or("");
        form.elo = read.number("elo");
        form.email = read.text("email");
        form.language = read.optional_text("language").value_or("ja");
        // One check after the last read covers the whole form, so nothing half-filled reaches
        // register_account().
        if (!read.ok()) return bad_request(read.problem());
        return outcome_response(accounts.register_account(form, false, request.remote_address));
    });

    router.add("POST", "/api/forgot-password", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto handle = trim_blanks(read.text("handle_name"));
        if (!read.ok()) return bad_request(read.problem());
        // The handler adds nothing of its own about the handle; whatever the caller learns comes
        // from the outcome of the service.
        return outcome_response(accounts.request_password_reset(handle, request.remote_address));
    });

    router.add("POST", "/api/reset-password", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto handle = trim_blanks(read.text("handle_name"));
        // Blanks around a code are easily picked up when it is copied from a mail, so they are
        // removed.
        const auto otp = trim_blanks(read.text("otp"));
        // Left untrimmed like the password at login. Trimming it here alone would set a different
        // password from the one the user types later, and the login would be refused.
        const auto new_password = read.text("new_password");
        if (!read.ok()) return bad_request(read.problem());
        return outcome_response(
            accounts.reset_password(handle, otp, new_password, request.remote_address));
    });

    // First of two steps: this one takes the password and the new address, the confirmation below
    // takes only the handle and the code.
    router.add("POST", "/api/email-change/request", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto handle = trim_blanks(read.text("handle_name"));
        const auto password = read.text("password");
        const auto new_email = read.text("new_email");
        if (!read.ok()) return bad_request(read.problem());
        return outcome_response(
            accounts.request_email_change(handle, password, new_email, request.remote_address));
    });

    router.add("POST", "/api/email-change/confirm", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto handle = trim_blanks(read.text("handle_name"));
        // Trimmed like the code of a password reset, so that a pasted blank does not spoil the
        // comparison.
        const auto code = trim_blanks(read.text("code"));
        if (!read.ok()) return bad_request(read.problem());
        return outcome_response(
            accounts.confirm_email_change(handle, code, request.remote_address));
    });
}

}  // namespace jorvo::server
