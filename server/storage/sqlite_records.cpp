// Game records of the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

namespace {

// The columns id, recorded_at, black_name, white_name, black_rank, white_rank, result, komi
// and kind, in this order, at the start of the query's row.
GameRecord read_record_summary(SQLite::Statement& query) {
    // Columns are read by position, so the SELECT lists in records_of and record must change
    // together with these indexes. The sgf field is left untouched.
    GameRecord row;
    row.id = query.getColumn(0).getInt64();
    row.recorded_at = query.getColumn(1).getInt64();
    row.black_name = query.getColumn(2).getString();
    row.white_name = query.getColumn(3).getString();
    row.black_rank = query.getColumn(4).getString();
    row.white_rank = query.getColumn(5).getString();
    row.result = query.getColumn(6).getString();
    row.komi = query.getColumn(7).getDouble();
    row.kind = query.getColumn(8).getString();
    return row;
}

}  // namespace

Lookup<std::int64_t> SqliteStorage::add_record(const NewGameRecord& record) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("add_record", [&](SQLite::Database& db) {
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
        // The last row id belongs to the connection, and with_connection lends that connection to
        // this work alone, so an insert on another thread cannot change the answer.
        result.value = db.getLastInsertRowid();
    });
    return result;
}

Lookup<std::vector<GameRecord>> SqliteStorage::records_of(const std::string& handle_name,
                                                          int limit) {
    Lookup<std::vector<GameRecord>> result;
    result.failed = !with_connection("records_of", [&](SQLite::Database& db) {
        // ?1 is used twice and bound once, and a record with the handle on both sides still comes
        // back once. The id settles the order of records stored in the same second. SQLite treats
        // a negative limit as no limit.
        SQLite::Statement query(
            db,
            "SELECT id, recorded_at, black_name, white_name, black_rank, white_rank, result, komi, "
            "kind FROM game_records WHERE black_name = ?1 OR white_name = ?1 "
            "ORDER BY recorded_at DESC, id DESC LIMIT ?2");
        query.bind(1, handle_name);
        query.bind(2, limit);
        // Rows gather in a local list that is handed over after the last step, so an error halfway
        // leaves no partial list. A handle without records gets an empty list, not an empty value.
        std::vector<GameRecord> records;
        while (query.executeStep()) {
            records.push_back(read_record_summary(query));
        }
        result.value = std::move(records);
    });
    return result;
}

Lookup<GameRecord> SqliteStorage::record(std::int64_t game_id) {
    Lookup<GameRecord> result;
    result.failed = !with_connection("record", [&](SQLite::Database& db) {
        SQLite::Statement query(
            db,
            "SELECT id, recorded_at, black_name, white_name, black_rank, white_rank, result, "
            "komi, kind, sgf FROM game_records WHERE id = ?");
        query.bind(1, game_id);
        // An unknown id is no failure: the value stays empty and `failed` is false.
        if (!query.executeStep()) return;
        GameRecord row = read_record_summary(query);
        // The summary takes columns 0 to 8, so sgf must stay directly behind them as column 9.
        row.sgf = query.getColumn(9).getString();
        result.value = std::move(row);
    });
    return result;
}

}  // namespace jorvo::server
