/*
 * Carries out registration, login, token checks and password replacement on top of the storage,
 * and supplies the helpers that the mailed-code flows share: the clock, the per-address limit and
 * the password check. Requests run from cheap refusals to storage and only then to hashing, and
 * end as an Outcome. Login hands out a random token and stores its hash; authenticate hashes a
 * presented token to find the owner. Replacing a password deletes those tokens and then tells the
 * revocation listener.
 */
#include "accounts/account_service.h"

#include <chrono>

#include "accounts/account_rules.h"
#include "accounts/crypto.h"
#include "addresses/address_group.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.accounts");
    return channel;
}

}  // namespace

Outcome Outcome::done(nlohmann::json fields, std::string text) {
    return {Kind::Done, std::move(text), std::move(fields)};
}

Outcome Outcome::refused(std::string text) {
    return {Kind::Refused, std::move(text), nlohmann::json::object()};
}

Outcome Outcome::failed() {
    return {Kind::Failed, {}, nlohmann::json::object()};
}

// The storage, mailer and throttle are held by reference, so they must outlive the service.
AccountService::AccountService(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::int64_t AccountService::now() const {
    if (deps_.now) return deps_.now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Counts one request against the hour's allowance for this kind and address group. An empty
// address is not limited. Callers that pass the same kind share a count, and addresses in one
// group do too. The limiter runs on its own clock, so a replaced now() does not move its window.
bool AccountService::admit(const char* kind, int per_hour, const std::string& address) {
    if (address.empty()) return true;
    const auto group = address_group(address);
    if (requests_.take(std::string(kind) + '|' + group, 1, per_hour, std::chrono::hours(1),
                       RateLimiter::Clock::now())) {
        return true;
    }
    log()->warn("{} request from {} refused: more than {} an hour", kind, group, per_hour);
    return false;
}

// This goes to the client at login. The password hash, e-mail address and real name are left out
// on purpose of privacy; a field added here becomes visible there.
nlohmann::json AccountService::user_json(const UserRecord& user) {
    return {{"handle_name", user.handle_name}, {"elo", user.elo}, {"rank", user.rank},
            {"language", user.language},       {"id", user.id},   {"is_bot", user.is_bot}};
}

Outcome AccountService::register_account(const Registration& form, bool by_administrator,
                                         const std::string& address) {
    // The conditional yields a new string, whose life the const reference extends to the end of
    // the method.
    const auto& lang = is_valid_language(form.language) ? form.language : std::string("ja");
    if (!by_administrator &&
        !admit("Registration", deps_.config().limits.registrations_per_address_per_hour, address)) {
        return Outcome::refused(message(Msg::TooManyRequests, lang));
    }
    const auto handle = trim_blanks(form.handle_name);
    if (!is_valid_handle(handle)) return Outcome::refused(message(Msg::HandleInvalid, lang));
    if (!by_administrator && is_reserved_handle(handle)) {
        return Outcome::refused(message(Msg::HandleReserved, lang));
    }
    const auto real_name = trim_blanks(form.real_name);
    // An administrator may leave the name and address empty, but one that is filled in must still
    // be valid. The password and rating get no such exemption.
    const bool may_skip = by_administrator;
    if (!(may_skip && real_name.empty()) && !is_valid_real_name(real_name)) {
        return Outcome::refused(message(Msg::RealNameInvalid, lang));
    }
    const auto email = trim_blanks(form.email);
    if (!(may_skip && email.empty()) && !is_valid_email(email)) {
        return Outcome::refused(message(Msg::EmailInvalid, lang));
    }
    if (!is_valid_password(form.password)) {
        return Outcome::refused(message(Msg::PasswordInvalid, lang));
    }
    if (!is_valid_initial_elo(form.elo) || !is_valid_rank_text(form.rank)) {
        return Outcome::refused(message(Msg::RatingInvalid, lang));
    }

    // Spares the hashing when the handle is already taken. It does not settle the matter: another
    // registration can slip in before create_user, whose Taken result covers that case.
    auto existing = deps_.storage.find_user(handle);
    if (existing.failed) return Outcome::failed();
    if (existing.value) return Outcome::refused(message(Msg::HandleTaken, lang));

    auto hash = hash_password(form.password);
    if (!hash) {
        log()->error("Password hashing failed");
        return Outcome::failed();
    }
    UserRecord user;
    user.handle_name = handle;
    user.real_name = real_name;
    user.email = email;
    user.password_hash = *hash;
    user.rank = form.rank;
    user.elo = form.elo;
    user.language = lang;
    user.is_bot = form.is_bot;
    user.created_at = now();
    switch (deps_.storage.create_user(user)) {
        case CreateResult::Created:
            log()->info("Account {} created", handle);
            return Outcome::done({}, message(Msg::Registered, lang));
        case CreateResult::Taken:
            return Outcome::refused(message(Msg::HandleTaken, lang));
        case CreateResult::Failed:
            break;
    }
    return Outcome::failed();
}

// Overlong input is refused without spending a hash on it; no valid password exceeds
// kMaxPasswordChars.
bool AccountService::password_matches(const UserRecord& user, const std::string& password) {
    if (password.size() > kMaxPasswordChars) return false;
    return verify_password(user.password_hash, password);
}

Outcome AccountService::login(const std::string& handle, const std::string& password,
                              const std::string& address) {
    const auto steady_now = LoginThrottle::Clock::now();
    // No account can have such a handle; refusing at once keeps junk out of the throttle.
    if (!is_valid_handle(handle)) return Outcome::refused(message(Msg::LoginFailed, "ja"));
    auto found = deps_.storage.find_user(handle);
    if (found.failed) return Outcome::failed();
    const auto lang = found.value ? found.value->language : std::string("ja");

    // Asked before the password is looked at, so during the wait even the right password is
    // refused and a guesser learns nothing.
    if (deps_.throttle.wait_seconds(handle, address, steady_now) > 0) {
        log()->info("Login for {} from {} refused: too many failures", handle, address);
        return Outcome::refused(message(Msg::LoginThrottled, lang));
    }
    if (!found.value) {
        verify_password(decoy_password_hash(), password);
        deps_.throttle.record_failure(handle, address, steady_now);
        log()->info("Login for unknown handle from {} refused", address);
        return Outcome::refused(message(Msg::LoginFailed, lang));
    }
    const auto& user = *found.value;
    if (!password_matches(user, password)) {
        deps_.throttle.record_failure(handle, address, steady_now);
        log()->info("Login for {} from {} refused: wrong password", handle, address);
        return Outcome::refused(message(Msg::LoginFailed, lang));
    }
    deps_.throttle.record_success(handle, address);

    // Login is the moment when the plain password is at hand to be hashed anew. A failure here is
    // ignored, as the old hash still works. The hash is stored directly because set_password would
    // also delete the user's tokens.
    if (password_needs_rehash(user.password_hash)) {
        if (auto rehashed = hash_password(password)) {
            deps_.storage.set_password_hash(user.id, *rehashed);
        }
    }
    const auto token = random_hex(32);
    const auto issued = now();
    // The client gets the token and the storage only its hash, so stored data cannot be used to
    // log in. No salt is used because authenticate must find the row from the token alone.
    if (!deps_.storage.store_token(user.id, sha256_hex(token), issued,
                                   issued + deps_.config().token_lifetime_s, kTokensKeptPerUser)) {
        return Outcome::failed();
    }
    log()->info("{} logged in from {}", handle, address);
    return Outcome::done({{"token", token}, {"user", user_json(user)}});
}

// Has three endings: failed when the storage gave no answer, user set when the token belongs to
// the handle, and neither when the token is refused.
Authentication AccountService::authenticate(const std::string& handle, const std::string& token) {
    Authentication result;
    if (token.empty() || token.size() > 256) return result;
    auto owner = deps_.storage.token_owner(sha256_hex(token), now());
    if (owner.failed) {
        result.failed = true;
        return result;
    }
    if (!owner.value) return result;
    // Set before the handle is compared, so a non-zero expiry alone proves nothing; callers must
    // look at user.
    result.token_expires_at = owner.value->expires_at;
    auto user = deps_.storage.find_user_by_id(owner.value->user_id);
    if (user.failed) {
        result.failed = true;
        return result;
    }
    if (user.value && user.value->handle_name == handle) {
        result.user = std::move(user.value);
    } else if (user.value) {
        log()->warn("A token of {} was presented for {}", user.value->handle_name, handle);
    }
    return result;
}

// Errors are not reported: a lookup that yields no account gives "ja", which suits a method that
// merely picks the language of a message.
std::string AccountService::language_of(const std::string& handle) {
    if (!is_valid_handle(handle)) return "ja";
    auto found = deps_.storage.find_user(handle);
    return found.value ? found.value->language : std::string("ja");
}

// Does not ask for proof, so callers must have established the right to change the password. The
// new one is validated here as well, since administrators do not come through reset_password.
Outcome AccountService::set_password(const std::string& handle, const std::string& new_password) {
    auto found = deps_.storage.find_user(handle);
    if (found.failed) return Outcome::failed();
    if (!found.value) return Outcome::refused(message(Msg::UnknownHandle, "en"));
    if (!is_valid_password(new_password)) {
        return Outcome::refused(message(Msg::PasswordInvalid, found.value->language));
    }
    auto hash = hash_password(new_password);
    // The new hash must be stored before the tokens go. In the other order the old password could
    // still obtain a fresh token in between, and a failed store would log the user out for
    // nothing.
    if (!hash || !deps_.storage.set_password_hash(found.value->id, *hash)) {
        return Outcome::failed();
    }
    // Whoever knew the old password may hold a token; it goes with the password, and so does
    // a connection opened with it.
    deps_.storage.delete_tokens(found.value->id);
    log()->info("Password of {} replaced", handle);
    // Called last, when the old tokens are already gone, so a client that is dropped cannot
    // reconnect with one.
    if (revocation_listener_) revocation_listener_(handle);
    return Outcome::done({}, message(Msg::PasswordChanged, found.value->language));
}

}  // namespace jorvo::server
