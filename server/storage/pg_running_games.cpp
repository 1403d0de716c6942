// Running games between people in the PostgreSQL storage, which the processes of a service
// share: a stopping process leaves its games here for another to take.

#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

// Inserts the game, or updates its row only while `held_by` still owns it. If the row of game 12
// belongs to "b", a call with `held_by` "a" changes nothing and returns false. The new owner comes
// from game.owner, so one write can both save a game and pass it on. When no row exists `held_by`
// is not compared, so saving after forget_running_game() puts the game back. The player names are
// written by the insert alone.
bool PgStorage::keep_running_game(const RunningGame& game, const std::string& held_by) {
    bool written = false;
    const bool done = with_connection("keep_running_game", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        const auto rows = tx.exec_params(
            "INSERT INTO running_games (number, owner, black_name, white_name, state, saved_at) "
            "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (number) DO UPDATE SET "
            "owner = excluded.owner, state = excluded.state, saved_at = excluded.saved_at "
            "WHERE running_games.owner = $7",
            game.number, game.owner, game.black_name, game.white_name, game.state, game.saved_at,
            held_by);
        tx.commit();
        written = rows.affected_rows() > 0;
    });
    // False means either that the storage failed or that someone else holds the game; the caller
    // cannot tell which.
    return done && written;
}

// Deletes whoever the owner is, and true means only that the delete was committed: a number with
// no row also gives true.
bool PgStorage::forget_running_game(std::int64_t number) {
    return with_connection("forget_running_game", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        tx.exec_params("DELETE FROM running_games WHERE number = $1", number);
        tx.commit();
    });
}

bool PgStorage::forget_running_games_of(const std::string& owner) {
    return with_connection("forget_running_games_of", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        tx.exec_params("DELETE FROM running_games WHERE owner = $1", owner);
        tx.commit();
    });
}

// Adding the record and deleting the running game share one transaction, so a crash between them
// cannot leave a finished game for another process to take up. The record is added even when no
// running game has this number.
Lookup<std::int64_t> PgStorage::add_record_ending_game(const NewGameRecord& record,
                                                       std::int64_t number) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("add_record_ending_game", [&](pqxx::connection& db) {
        // Should the lambda run more than once, no id from an earlier run remains.
        result.value.reset();
        pqxx::work tx(db);
        const auto row = tx.exec_params1(
            "INSERT INTO game_records (recorded_at, black_name, white_name, black_rank, "
            "white_rank, result, komi, sgf, kind) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
            "RETURNING id",
            record.recorded_at, record.black_name, record.white_name, record.black_rank,
            record.white_rank, record.result, record.komi, record.sgf, record.kind);
        tx.exec_params("DELETE FROM running_games WHERE number = $1", number);
        tx.commit();
        result.value = row[0].as<std::int64_t>();
    });
    return result;
}

// Claims and reads the games in one statement, so no other process can slip in between. Without
// `from_owner` it takes every row, whoever holds it. Afterwards the previous owner's
// keep_running_game() calls under its old name return false, which tells it that the game has
// moved.
Lookup<std::vector<RunningGame>> PgStorage::take_running_games(
    const std::string& new_owner, const std::optional<std::string>& from_owner) {
    Lookup<std::vector<RunningGame>> result;
    result.failed = !with_connection("take_running_games", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // Rows another process takes at the same time are locked by it: this update waits,
        // finds them no longer held by `from_owner` and leaves them.
        const auto rows =
            from_owner ? tx.exec_params(
                             "UPDATE running_games SET owner = $1 WHERE owner = $2 "
                             "RETURNING number, owner, black_name, white_name, state, saved_at",
                             new_owner, *from_owner)
                       : tx.exec_params(
                             "UPDATE running_games SET owner = $1 "
                             "RETURNING number, owner, black_name, white_name, state, saved_at",
                             new_owner);
        // Committed before the list is filled, so the caller never receives games whose change of
        // owner was undone.
        tx.commit();
        std::vector<RunningGame> games;
        for (const auto& row : rows) {
            RunningGame game;
            game.number = row[0].as<std::int64_t>();
            // RETURNING gives the row as updated, so this is `new_owner`, not the previous one.
            game.owner = row[1].as<std::string>();
            game.black_name = row[2].as<std::string>();
            game.white_name = row[3].as<std::string>();
            game.state = row[4].as<std::string>();
            game.saved_at = row[5].as<std::int64_t>();
            games.push_back(std::move(game));
        }
        result.value = std::move(games);
    });
    return result;
}

}  // namespace jorvo::server
