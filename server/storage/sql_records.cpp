// Game records.

#include "storage/sql_connection.h"
#include "storage/sql_storage.h"

namespace jorvo::server {

namespace {

// Adds game records and reads them back, as a list of summaries or as one full record. The column
// list and the reader of its row belong together: both reads put the list first in their SELECT,
// so a column added or moved in one needs the same change in the other. Results are set as the
// last step of the work, so a call that fails leaves its value empty.
const char* const kSummaryColumns =
    "id, recorded_at, black_name, white_name, black_rank, white_rank, result, komi, kind";

// The summary columns, in their order, at the start of the query's row.
GameRecord read_record_summary(const SqlStatement& row) {
    GameRecord record;
    record.id = row.int64(0);
    record.recorded_at = row.int64(1);
    record.black_name = row.text(2);
    record.white_name = row.text(3);
    record.black_rank = row.text(4);
    record.white_rank = row.text(5);
    record.result = row.text(6);
    record.komi = row.real(7);
    record.kind = row.text(8);
    return record;
}

}  // namespace

// It neither begins nor commits a transaction, so a caller can join the insert with other writes,
// as `add_record_ending_game` does.
std::int64_t SqlStorage::insert_record(SqlConnection& db, const NewGameRecord& record) {
    return db
        .query(
            "INSERT INTO game_records (recorded_at, black_name, white_name, black_rank, "
            "white_rank, result, komi, sgf, kind) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
            "RETURNING id",
            record.recorded_at, record.black_name, record.white_name, record.black_rank,
            record.white_rank, record.result, record.komi, record.sgf, record.kind)
        ->exec_returning_int64();
}

Lookup<std::int64_t> SqlStorage::add_record(const NewGameRecord& record) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("add_record", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        const auto id = insert_record(db, record);
        transaction.commit();
        result.value = id;
    });
    return result;
}

// The limit covers games of both colours together, newest first; of two with the same recorded_at
// the higher id comes first. A name with no games gives an empty list, not a missing value.
Lookup<std::vector<GameRecord>> SqlStorage::records_of(const std::string& handle_name, int limit) {
    Lookup<std::vector<GameRecord>> result;
    result.failed = !with_connection("records_of", [&](SqlConnection& db) {
        auto query = db.query(std::string("SELECT ") + kSummaryColumns +
                                  " FROM game_records WHERE black_name = $1 OR white_name = $1 "
                                  "ORDER BY recorded_at DESC, id DESC LIMIT $2",
                              handle_name, limit);
        std::vector<GameRecord> records;
        while (query->step()) records.push_back(read_record_summary(*query));
        result.value = std::move(records);
    });
    return result;
}

Lookup<GameRecord> SqlStorage::record(std::int64_t game_id) {
    Lookup<GameRecord> result;
    result.failed = !with_connection("record", [&](SqlConnection& db) {
        auto query = db.query(
            std::string("SELECT ") + kSummaryColumns + ", sgf FROM game_records WHERE id = $1",
            game_id);
        // An unknown id leaves the value empty with `failed` false, which tells it from a query
        // that failed.
        if (!query->step()) return;
        GameRecord record = read_record_summary(*query);
        // The summary columns take 0 to 8, so the sgf added after them is column 9.
        record.sgf = query->text(9);
        result.value = std::move(record);
    });
    return result;
}

}  // namespace jorvo::server
