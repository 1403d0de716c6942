// Values a logged-in client changes on its own account: the language and the rating.

#include <cmath>

#include "accounts/account_rules.h"
#include "accounts/account_service.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.accounts");
    return channel;
}

// Rounding of the client's float arithmetic must not turn a legal change into a refusal.
constexpr double kSlack = 1e-6;

std::optional<RatingOutcome> parse_outcome(const std::optional<std::string>& text) {
    if (!text) return RatingOutcome::None;
    if (*text == "win") return RatingOutcome::Win;
    if (*text == "loss") return RatingOutcome::Loss;
    if (*text == "draw") return RatingOutcome::Draw;
    return std::nullopt;
}

}  // namespace

Outcome AccountService::set_language(const std::string& handle, const std::string& token,
                                     const std::string& language) {
    auto auth = authenticate(handle, token);
    if (auth.failed) return Outcome::failed();
    if (!auth.user) return Outcome::refused(message(Msg::AuthFailed, language_of(handle)));
    if (!is_valid_language(language)) {
        return Outcome::refused(message(Msg::LanguageInvalid, auth.user->language));
    }
    if (!deps_.storage.set_language(auth.user->id, language)) return Outcome::failed();
    return Outcome::done();
}

Outcome AccountService::update_rating(const RatingUpdate& update) {
    auto auth = authenticate(update.handle_name, update.token);
    if (auth.failed) return Outcome::failed();
    if (!auth.user) {
        return Outcome::refused(message(Msg::AuthFailed, language_of(update.handle_name)));
    }
    const auto& user = *auth.user;
    const auto refuse = [&](const char* why) {
        log()->warn("Rating update of {} from {} to {} refused: {}", user.handle_name, user.elo,
                    update.elo, why);
        return Outcome::refused(message(Msg::RatingRefused, user.language));
    };

    const auto outcome = parse_outcome(update.outcome);
    if (!outcome) return refuse("unknown outcome");
    if (!std::isfinite(update.elo)) return refuse("not a number");
    // An unrated account is never rated by games.
    if (user.elo <= 0) return refuse("unrated account");
    const double change = update.elo - user.elo;
    if (std::abs(change) > kMaxEloChangePerGame + kSlack) return refuse("more than one game");
    if (update.elo < kEloFloor - kSlack && change < 0) return refuse("below the floor");
    if (*outcome == RatingOutcome::Win && change < -kSlack) return refuse("a win that loses");
    if (*outcome == RatingOutcome::Loss && change > kSlack) return refuse("a loss that gains");

    RatingChange stored;
    stored.user_id = user.id;
    stored.expected_old = user.elo;
    stored.new_elo = update.elo;
    stored.outcome = *outcome;
    stored.count_match = update.count_match;
    if (!deps_.storage.change_rating(stored)) {
        // Another update came first; this one was computed from a stale value.
        return refuse("the stored rating changed meanwhile");
    }
    log()->info("Rating of {}: {} -> {}", user.handle_name, user.elo, update.elo);
    if (rating_listener_) rating_listener_(user.handle_name, update.elo);
    return Outcome::done({{"elo", update.elo}});
}

}  // namespace jorvo::server
