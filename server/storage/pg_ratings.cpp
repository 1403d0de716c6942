// The ratings the server gives for finished games, in the PostgreSQL storage.

#include <algorithm>
#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

std::optional<std::vector<GameRating>> PgStorage::apply_game_ratings(
    const std::vector<GameRating>& changes) {
    // Rows are locked in one order whatever the order of the players, so that two games rated
    // at once that share a player wait for each other instead of deadlocking.
    std::vector<const GameRating*> ordered;
    for (const auto& change : changes) ordered.push_back(&change);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->handle_name < b->handle_name; });
    std::vector<GameRating> stored;
    const bool done = with_connection("apply_game_ratings", [&](pqxx::connection& db) {
        stored.clear();
        pqxx::work tx(db);
        for (const auto* change : ordered) {
            // The row stays locked until the commit: a game rated at the same time on another
            // process reads the rating this one writes.
            const auto current = tx.exec_params(
                "SELECT elo FROM users WHERE handle_name = $1 FOR UPDATE", change->handle_name);
            // An account removed meanwhile has nothing left to rate.
            if (current.empty()) continue;
            GameRating kept = *change;
            kept.old_elo = current[0][0].as<double>();
            kept.new_elo = rating_after_change(kept.old_elo, *change);
            const bool win = change->outcome == RatingOutcome::Win;
            const bool loss = change->outcome == RatingOutcome::Loss;
            const bool draw = change->outcome == RatingOutcome::Draw;
            tx.exec_params(
                "UPDATE users SET elo = $1, games = games + 1, wins = wins + $2, "
                "losses = losses + $3, draws = draws + $4 WHERE handle_name = $5",
                kept.new_elo, win ? 1 : 0, loss ? 1 : 0, draw ? 1 : 0, kept.handle_name);
            tx.exec_params(
                "INSERT INTO last_game_ratings (user_id, opponent, old_elo, new_elo, outcome, "
                "rated_at) SELECT id, $1, $2, $3, $4, $5 FROM users WHERE handle_name = $6 "
                "ON CONFLICT (user_id) DO UPDATE SET opponent = excluded.opponent, "
                "old_elo = excluded.old_elo, new_elo = excluded.new_elo, "
                "outcome = excluded.outcome, rated_at = excluded.rated_at",
                kept.opponent, kept.old_elo, kept.new_elo, to_text(kept.outcome), kept.rated_at,
                kept.handle_name);
            stored.push_back(std::move(kept));
        }
        tx.commit();
    });
    if (!done) return std::nullopt;
    return stored;
}

// A database error sets failed. An unknown name or a user without a rated game leaves failed false
// and value unset, so callers can tell the cases apart.
Lookup<GameRating> PgStorage::last_game_rating(const std::string& handle_name) {
    Lookup<GameRating> result;
    result.failed = !with_connection("last_game_rating", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT r.opponent, r.old_elo, r.new_elo, r.outcome, r.rated_at FROM "
            "last_game_ratings r JOIN users u ON u.id = r.user_id WHERE u.handle_name = $1",
            handle_name);
        // Returning early from the work still counts as success for with_connection.
        if (rows.empty()) return;
        GameRating rating;
        rating.handle_name = handle_name;
        rating.opponent = rows[0][0].as<std::string>();
        rating.old_elo = rows[0][1].as<double>();
        rating.new_elo = rows[0][2].as<double>();
        // A stored text that is not recognised reads as None instead of failing the whole lookup.
        rating.outcome =
            rating_outcome_from_text(rows[0][3].as<std::string>()).value_or(RatingOutcome::None);
        rating.rated_at = rows[0][4].as<std::int64_t>();
        result.value = rating;
    });
    return result;
}

}  // namespace jorvo::server
