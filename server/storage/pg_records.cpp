// Game records of the PostgreSQL storage.

#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

namespace {

// The columns id, recorded_at, black_name, white_name, black_rank, white_rank, result, komi
// and kind, in this order, at the start of the row.
GameRecord read_record_summary(const pqxx::row& row) {
    // Reading a null with as<>() throws, so this relies on the nine columns being NOT NULL in the
    // schema. The sgf is not among them: record() adds it, records_of() leaves it out.
    GameRecord record;
    record.id = row[0].as<std::int64_t>();
    record.recorded_at = row[1].as<std::int64_t>();
    record.black_name = row[2].as<std::string>();
    record.white_name = row[3].as<std::string>();
    record.black_rank = row[4].as<std::string>();
    record.white_rank = row[5].as<std::string>();
    record.result = row[6].as<std::string>();
    record.komi = row[7].as<double>();
    record.kind = row[8].as<std::string>();
    return record;
}

}  // namespace

Lookup<std::int64_t> PgStorage::add_record(const NewGameRecord& record) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("add_record", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        const auto row = tx.exec_params1(
            "INSERT INTO game_records (recorded_at, black_name, white_name, black_rank, "
            "white_rank, result, komi, sgf, kind) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
            "RETURNING id",
            record.recorded_at, record.black_name, record.white_name, record.black_rank,
            record.white_rank, record.result, record.komi, record.sgf, record.kind);
        // The id is handed out only after the commit, so a caller never gets the id of a record
        // that was rolled back.
        tx.commit();
        result.value = row[0].as<std::int64_t>();
    });
    return result;
}

// Finds games played with either colour, newest first. The id settles ties: of records 7 and 8
// with the same recorded_at, 8 comes first. A player without games gets an empty list, not a
// missing value. PostgreSQL rejects a negative limit.
Lookup<std::vector<GameRecord>> PgStorage::records_of(const std::string& handle_name, int limit) {
    Lookup<std::vector<GameRecord>> result;
    result.failed = !with_connection("records_of", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT id, recorded_at, black_name, white_name, black_rank, white_rank, result, komi, "
            "kind FROM game_records WHERE black_name = $1 OR white_name = $1 "
            "ORDER BY recorded_at DESC, id DESC LIMIT $2",
            handle_name, limit);
        std::vector<GameRecord> records;
        for (const auto& row : rows) records.push_back(read_record_summary(row));
        result.value = std::move(records);
    });
    return result;
}

// Callers have three cases to tell apart: `failed` set when the query could not be done, `failed`
// clear with no value when no record has this id, and otherwise the full record.
Lookup<GameRecord> PgStorage::record(std::int64_t game_id) {
    Lookup<GameRecord> result;
    result.failed = !with_connection("record", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT id, recorded_at, black_name, white_name, black_rank, white_rank, result, "
            "komi, kind, sgf FROM game_records WHERE id = $1",
            game_id);
        if (rows.empty()) return;
        GameRecord record = read_record_summary(rows[0]);
        // Index 9 follows the nine summary columns 0 to 8; a column added to the summary has to
        // move it.
        record.sgf = rows[0][9].as<std::string>();
        result.value = std::move(record);
    });
    return result;
}

}  // namespace jorvo::server
