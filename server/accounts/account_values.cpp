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

// The client sends the whole number it computed; the server computed the same number.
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
        log()->warn("Rating report of {} ({} now, {} reported) refused: {}", user.handle_name,
                    user.elo, update.elo, why);
        return Outcome::refused(message(Msg::RatingRefused, user.language));
    };

    const auto outcome = parse_outcome(update.outcome);
    if (!outcome) return refuse("unknown outcome");
    if (!std::isfinite(update.elo)) return refuse("not a number");
    // An unrated account is never rated by games.
    if (user.elo <= 0) return refuse("unrated account");

    enum class Check { Matches, Differs, Failed };
    GameRating last;
    const auto check = [&] {
        auto found = deps_.storage.last_game_rating(user.handle_name);
        if (found.failed) return Check::Failed;
        if (!found.value) return Check::Differs;
        last = *found.value;
        const bool same_rating = std::abs(last.new_elo - update.elo) <= kSlack;
        const bool same_outcome = *outcome == RatingOutcome::None || *outcome == last.outcome;
        return same_rating && same_outcome ? Check::Matches : Check::Differs;
    };
    const auto verdict = check();
    if (verdict == Check::Failed) return Outcome::failed();
    // A report that overtook the end of its game is not waited for: the server rates the game
    // itself, and the client does not read the answer.
    if (verdict == Check::Differs && rating_ledger_.open_for(user.handle_name)) {
        return refuse("a game of the account is not rated yet");
    }
    if (verdict == Check::Differs) return refuse("not the rating of the last rated game");
    log()->debug("Rating report of {} matches its last rated game ({} -> {})", user.handle_name,
                 last.old_elo, last.new_elo);
    return Outcome::done({{"elo", last.new_elo}});
}

}  // namespace jorvo::server
