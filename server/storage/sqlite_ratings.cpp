// The ratings the server gives for finished games, in the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

// Applies the whole list in one transaction: an error at any entry undoes the entries before it,
// so a game cannot be rated for one player only. Each call adds to the counters again, so the same
// game must not be passed in twice.
bool SqliteStorage::apply_game_ratings(const std::vector<GameRating>& changes) {
    return with_connection("apply_game_ratings", [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        for (const auto& change : changes) {
            // An outcome that is none of these three still raises games, but no other counter.
            const bool win = change.outcome == RatingOutcome::Win;
            const bool loss = change.outcome == RatingOutcome::Loss;
            const bool draw = change.outcome == RatingOutcome::Draw;
            SQLite::Statement update(
                db,
                "UPDATE users SET elo = ?, games = games + 1, wins = wins + ?, "
                "losses = losses + ?, draws = draws + ? WHERE handle_name = ?");
            update.bind(1, change.new_elo);
            update.bind(2, win ? 1 : 0);
            update.bind(3, loss ? 1 : 0);
            update.bind(4, draw ? 1 : 0);
            update.bind(5, change.handle_name);
            // An account removed meanwhile has nothing left to rate.
            if (update.exec() == 0) continue;
            // Selecting from users turns the handle name into the user id that the table is keyed
            // by. The row holds the rating before and after this game, and a later game of the
            // same user replaces it.
            SQLite::Statement keep(
                db,
                "INSERT OR REPLACE INTO last_game_ratings (user_id, opponent, old_elo, new_elo, "
                "outcome, rated_at) SELECT id, ?, ?, ?, ?, ? FROM users WHERE handle_name = ?");
            keep.bind(1, change.opponent);
            keep.bind(2, change.old_elo);
            keep.bind(3, change.new_elo);
            keep.bind(4, to_text(change.outcome));
            keep.bind(5, change.rated_at);
            keep.bind(6, change.handle_name);
            keep.exec();
        }
        transaction.commit();
    });
}

Lookup<GameRating> SqliteStorage::last_game_rating(const std::string& handle_name) {
    Lookup<GameRating> result;
    result.failed = !with_connection("last_game_rating", [&](SQLite::Database& db) {
        SQLite::Statement query(
            db,
            "SELECT r.opponent, r.old_elo, r.new_elo, r.outcome, r.rated_at FROM "
            "last_game_ratings r JOIN users u ON u.id = r.user_id WHERE u.handle_name = ?");
        query.bind(1, handle_name);
        // An unknown player and one without a rated game look the same to the caller: no value,
        // and failed unset.
        if (!query.executeStep()) return;
        GameRating rating;
        rating.handle_name = handle_name;
        rating.opponent = query.getColumn(0).getString();
        rating.old_elo = query.getColumn(1).getDouble();
        rating.new_elo = query.getColumn(2).getDouble();
        // A stored text that does not name an outcome becomes None, so the rest of the rating can
        // still be returned.
        rating.outcome =
            rating_outcome_from_text(query.getColumn(3).getString()).value_or(RatingOutcome::None);
        rating.rated_at = query.getColumn(4).getInt64();
        result.value = rating;
    });
    return result;
}

}  // namespace jorvo::server
