// The ratings the server gives for finished games.

#include <algorithm>

#include "storage/sql_connection.h"
#include "storage/sql_storage.h"

namespace jorvo::server {

std::optional<std::vector<GameRating>> SqlStorage::apply_game_ratings(
    const std::vector<GameRating>& changes) {
    // Rows are locked in one order whatever the order of the players, so that two games rated
    // at once that share a player wait for each other instead of deadlocking.
    std::vector<const GameRating*> ordered;
    for (const auto& change : changes) ordered.push_back(&change);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->handle_name < b->handle_name; });
    std::vector<GameRating> stored;
    const bool done = with_connection("apply_game_ratings", [&](SqlConnection& db) {
        stored.clear();
        SqlTransaction transaction(db);
        auto current = db.prepare(std::string("SELECT elo FROM users WHERE handle_name = $1") +
                                  db.row_lock(RowLock::Update));
        auto update = db.prepare(
            "UPDATE users SET elo = $1, games = games + 1, wins = wins + $2, "
            "losses = losses + $3, draws = draws + $4 WHERE handle_name = $5");
        auto keep = db.prepare(
            "INSERT INTO last_game_ratings (user_id, opponent, old_elo, new_elo, outcome, "
            "rated_at) SELECT id, $1, $2, $3, $4, $5 FROM users WHERE handle_name = $6 "
            "ON CONFLICT (user_id) DO UPDATE SET opponent = excluded.opponent, "
            "old_elo = excluded.old_elo, new_elo = excluded.new_elo, "
            "outcome = excluded.outcome, rated_at = excluded.rated_at");
        for (const auto* change : ordered) {
            // The row stays locked until the commit: a game rated at the same time on another
            // process reads the rating this one writes.
            current->bind(1, change->handle_name);
            // An account removed meanwhile has nothing left to rate.
            if (!current->step()) {
                current->reset();
                continue;
            }
            GameRating kept = *change;
            kept.old_elo = current->real(0);
            kept.new_elo = rating_after_change(kept.old_elo, *change);
            current->reset();
            const bool win = change->outcome == RatingOutcome::Win;
            const bool loss = change->outcome == RatingOutcome::Loss;
            const bool draw = change->outcome == RatingOutcome::Draw;
            update->bind_all(kept.new_elo, win ? 1 : 0, loss ? 1 : 0, draw ? 1 : 0,
                             kept.handle_name);
            update->exec();
            keep->bind_all(kept.opponent, kept.old_elo, kept.new_elo, to_text(kept.outcome),
                           kept.rated_at, kept.handle_name);
            keep->exec();
            stored.push_back(std::move(kept));
        }
        transaction.commit();
    });
    if (!done) return std::nullopt;
    return stored;
}

Lookup<GameRating> SqlStorage::last_game_rating(const std::string& handle_name) {
    Lookup<GameRating> result;
    result.failed = !with_connection("last_game_rating", [&](SqlConnection& db) {
        result.value.reset();
        auto query = db.query(
            "SELECT r.opponent, r.old_elo, r.new_elo, r.outcome, r.rated_at FROM "
            "last_game_ratings r JOIN users u ON u.id = r.user_id WHERE u.handle_name = $1",
            handle_name);
        if (!query->step()) return;
        GameRating rating;
        rating.handle_name = handle_name;
        rating.opponent = query->text(0);
        rating.old_elo = query->real(1);
        rating.new_elo = query->real(2);
        rating.outcome = rating_outcome_from_text(query->text(3)).value_or(RatingOutcome::None);
        rating.rated_at = query->int64(4);
        result.value = rating;
    });
    return result;
}

}  // namespace jorvo::server
