// The ratings the server gives for finished games, in the PostgreSQL storage.

#include <algorithm>
#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

// All changes share one transaction, so either both sides of a game are rated or neither is. The
// new rating is written as given, not added to the stored one.
bool PgStorage::apply_game_ratings(const std::vector<GameRating>& changes) {
    // Rows are changed in one order whatever the order of the players, so that two games
    // rated at once that share a player wait for each other instead of deadlocking.
    std::vector<const GameRating*> ordered;
    // Pointers into the caller's vector avoid copying; they stay valid because with_connection
    // runs the work before it returns.
    for (const auto& change : changes) ordered.push_back(&change);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->handle_name < b->handle_name; });
    return with_connection("apply_game_ratings", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        for (const auto* change : ordered) {
            // These become 1 or 0 in the update: a loss adds 1 to games and losses and 0 to wins
            // and draws. An outcome that is none of the three still counts as a game.
            const bool win = change->outcome == RatingOutcome::Win;
            const bool loss = change->outcome == RatingOutcome::Loss;
            const bool draw = change->outcome == RatingOutcome::Draw;
            const auto updated =
                tx.exec_params(
                      "UPDATE users SET elo = $1, games = games + 1, wins = wins + $2, "
                      "losses = losses + $3, draws = draws + $4 WHERE handle_name = $5",
                      change->new_elo, win ? 1 : 0, loss ? 1 : 0, draw ? 1 : 0, change->handle_name)
                    .affected_rows();
            // An account removed meanwhile has nothing left to rate.
            if (updated == 0) continue;
            // The SELECT turns the name into the user id. A user's first rating inserts a row and
            // later ones overwrite it, so only the latest game is kept.
            tx.exec_params(
                "INSERT INTO last_game_ratings (user_id, opponent, old_elo, new_elo, outcome, "
                "rated_at) SELECT id, $1, $2, $3, $4, $5 FROM users WHERE handle_name = $6 "
                "ON CONFLICT (user_id) DO UPDATE SET opponent = excluded.opponent, "
                "old_elo = excluded.old_elo, new_elo = excluded.new_elo, "
                "outcome = excluded.outcome, rated_at = excluded.rated_at",
                change->opponent, change->old_elo, change->new_elo, to_text(change->outcome),
                change->rated_at, change->handle_name);
        }
        tx.commit();
    });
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
