// Running games between people in the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

namespace {

// The columns number, owner, black_name, white_name, state and saved_at, in this order.
RunningGame read_running_game(SQLite::Statement& query) {
    // Reads by position, in step with the RETURNING list of take_running_games.
    RunningGame game;
    game.number = query.getColumn(0).getInt64();
    game.owner = query.getColumn(1).getString();
    game.black_name = query.getColumn(2).getString();
    game.white_name = query.getColumn(3).getString();
    game.state = query.getColumn(4).getString();
    game.saved_at = query.getColumn(5).getInt64();
    return game;
}

}  // namespace

bool SqliteStorage::keep_running_game(const RunningGame& game, const std::string& held_by) {
    bool written = false;
    const bool done = with_connection("keep_running_game", [&](SQLite::Database& db) {
        // ?7 is compared with the owner stored before the update, while ?2 is the owner written,
        // so the two may differ when a game changes hands. A number not stored yet is simply
        // inserted, and `held_by` plays no part.
        SQLite::Statement upsert(
            db,
            "INSERT INTO running_games (number, owner, black_name, white_name, state, saved_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (number) DO UPDATE SET "
            "owner = excluded.owner, state = excluded.state, saved_at = excluded.saved_at "
            "WHERE running_games.owner = ?7");
        upsert.bind(1, game.number);
        upsert.bind(2, game.owner);
        upsert.bind(3, game.black_name);
        upsert.bind(4, game.white_name);
        upsert.bind(5, game.state);
        upsert.bind(6, game.saved_at);
        upsert.bind(7, held_by);
        // A failed owner condition is no SQL error; it just changes no row. With the stored owner
        // "a" and `held_by` "b", exec gives 0 and the method returns false.
        written = upsert.exec() > 0;
    });
    return done && written;
}

// True means that the statement ran. A number that is not stored also gives true.
bool SqliteStorage::forget_running_game(std::int64_t number) {
    return with_connection("forget_running_game", [&](SQLite::Database& db) {
        SQLite::Statement remove(db, "DELETE FROM running_games WHERE number = ?");
        remove.bind(1, number);
        remove.exec();
    });
}

// As with a single game, true does not tell whether the owner had any games.
bool SqliteStorage::forget_running_games_of(const std::string& owner) {
    return with_connection("forget_running_games_of", [&](SQLite::Database& db) {
        SQLite::Statement remove(db, "DELETE FROM running_games WHERE owner = ?");
        remove.bind(1, owner);
        remove.exec();
    });
}

Lookup<std::int64_t> SqliteStorage::add_record_ending_game(const NewGameRecord& record,
                                                           std::int64_t number) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("add_record_ending_game", [&](SQLite::Database& db) {
        result.value.reset();
        // Both writes sit in this transaction. If the DELETE fails, the destructor also takes back
        // the inserted record.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(
            db,
            "INSERT INTO game_records (recorded_at, black_name, white_name, black_rank, "
            "white_rank, result, komi, sgf, kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, record.recorded_at);
        insert.bind(2, record.black_name);
        insert.bind(3, record.white_name);
        insert.bind(4, record.black_rank);
        insert.bind(5, record.white_rank);
        insert.bind(6, record.result);
        insert.bind(7, record.komi);
        insert.bind(8, record.sgf);
        insert.bind(9, record.kind);
        insert.exec();
        // Kept in a local until the commit has succeeded, so a failed commit never hands out the
        // id of a record that was rolled back.
        const auto id = db.getLastInsertRowid();
        SQLite::Statement remove(db, "DELETE FROM running_games WHERE number = ?");
        remove.bind(1, number);
        // The number of rows deleted is not checked: the record is stored even when no running
        // game has this number.
        remove.exec();
        transaction.commit();
        result.value = id;
    });
    return result;
}

Lookup<std::vector<RunningGame>> SqliteStorage::take_running_games(
    const std::string& new_owner, const std::optional<std::string>& from_owner) {
    Lookup<std::vector<RunningGame>> result;
    result.failed = !with_connection("take_running_games", [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // When ?2 is NULL the first test holds for every row; otherwise only rows of that owner
        // match. RETURNING gives the values after the update, so the games come back with
        // `new_owner` as their owner, in no promised order.
        SQLite::Statement take(db,
                               "UPDATE running_games SET owner = ?1 WHERE ?2 IS NULL OR owner = ?2 "
                               "RETURNING number, owner, black_name, white_name, state, saved_at");
        take.bind(1, new_owner);
        if (from_owner) {
            take.bind(2, *from_owner);
        } else {
            // Binding an index without a value binds NULL, which selects all the games.
            take.bind(2);
        }
        std::vector<RunningGame> games;
        while (take.executeStep()) games.push_back(read_running_game(take));
        // SQLite refuses to commit while a writing statement is in progress; the reset makes sure
        // this one has ended.
        take.reset();
        transaction.commit();
        // Handed over only after the commit, so a caller never receives games whose change of
        // owner was undone.
        result.value = std::move(games);
    });
    return result;
}

}  // namespace jorvo::server
