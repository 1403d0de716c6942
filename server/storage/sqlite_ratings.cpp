// The ratings the server gives for finished games, in the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

// Handles each change on its own inside one transaction. A handle listed twice is rated twice: the
// second pass reads the elo that the first pass has just written.
std::optional<std::vector<GameRating>> SqliteStorage::apply_game_ratings(
    const std::vector<GameRating>& changes) {
    std::vector<GameRating> stored;
    const bool done = with_connection("apply_game_ratings", [&](SQLite::Database& db) {
        // The list lives outside the work, so it is emptied here to hold only what this run
        // stores.
        stored.clear();
        // IMMEDIATE: the write lock is taken before the ratings are read, so no other writer
        // can come between the read and the write.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        for (const auto& change : changes) {
            SQLite::Statement current(db, "SELECT elo FROM users WHERE handle_name = ?");
            current.bind(1, change.handle_name);
            // An account removed meanwhile has nothing left to rate.
            if (!current.executeStep()) continue;
            GameRating kept = change;
            // The stored rating takes the place of the caller's. If the change was worked out from
            // 1500 but the row now says 1510, the move starts from 1510.
            kept.old_elo = current.getColumn(0).getDouble();
            // Takes the caller's untouched change, not `kept`, whose old_elo has just been
            // overwritten.
            kept.new_elo = rating_after_change(kept.old_elo, change);
            const bool win = change.outcome == RatingOutcome::Win;
            const bool loss = change.outcome == RatingOutcome::Loss;
            const bool draw = change.outcome == RatingOutcome::Draw;
            // games goes up by one whatever the outcome. An outcome of None binds three zeros, so
            // it adds to none of the other counters.
            SQLite::Statement update(
                db,
                "UPDATE users SET elo = ?, games = games + 1, wins = wins + ?, "
                "losses = losses + ?, draws = draws + ? WHERE handle_name = ?");
            update.bind(1, kept.new_elo);
            update.bind(2, win ? 1 : 0);
            update.bind(3, loss ? 1 : 0);
            update.bind(4, draw ? 1 : 0);
            update.bind(5, change.handle_name);
            update.exec();
            // The SELECT turns the handle into the user's id, and the ratings bound are those from
            // the stored row, not the caller's.
            SQLite::Statement keep(
                db,
                "INSERT OR REPLACE INTO last_game_ratings (user_id, opponent, old_elo, new_elo, "
                "outcome, rated_at) SELECT id, ?, ?, ?, ?, ? FROM users WHERE handle_name = ?");
            keep.bind(1, kept.opponent);
            keep.bind(2, kept.old_elo);
            keep.bind(3, kept.new_elo);
            keep.bind(4, to_text(kept.outcome));
            keep.bind(5, kept.rated_at);
            keep.bind(6, kept.handle_name);
            keep.exec();
            stored.push_back(std::move(kept));
        }
        // An exception before this point makes the transaction's destructor roll back every player
        // already updated. An empty `changes` commits nothing and gives an empty list, which
        // differs from the nullopt of a failure.
        transaction.commit();
    });
    if (!done) return std::nullopt;
    return stored;
}

Lookup<GameRating> SqliteStorage::last_game_rating(const std::string& handle_name) {
    Lookup<GameRating> result;
    result.failed = !with_connection("last_game_rating", [&](SQLite::Database& db) {
        SQLite::Statement query(
            db,
            "SELECT r.opponent, r.old_elo, r.new_elo, r.outcome, r.rated_at FROM "
            "last_game_ratings r JOIN users u ON u.id = r.user_id WHERE u.handle_name = ?");
        query.bind(1, handle_name);
        // A handle without a rated game leaves the value empty while `failed` stays false.
        if (!query.executeStep()) return;
        GameRating rating;
        rating.handle_name = handle_name;
        rating.opponent = query.getColumn(0).getString();
        rating.old_elo = query.getColumn(1).getDouble();
        rating.new_elo = query.getColumn(2).getDouble();
        // An outcome text that is not recognised reads as None, so the rest of the row still
        // reaches the caller.
        rating.outcome =
            rating_outcome_from_text(query.getColumn(3).getString()).value_or(RatingOutcome::None);
        rating.rated_at = query.getColumn(4).getInt64();
        result.value = rating;
    });
    return result;
}

}  // namespace jorvo::server
