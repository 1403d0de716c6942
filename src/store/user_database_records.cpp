// The game-record operations of UserDatabase.
#include <SQLiteCpp/SQLiteCpp.h>

#include <ctime>

#include "base/log.h"
#include "core/sgf.h"
#include "store/user_database.h"
#include "store/user_db_schema.h"

namespace jorvo {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("store");
    return logger;
}

// The column default of played_at would give another format, with dashes and seconds, so
// save_game_record binds this text instead. It takes 16 characters and a terminator, well within
// the 32 bytes.
std::string local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
    return text;
}

// Counted from the written text, so that the count always agrees with the stored record.
int stones_in_record(const std::string& sgf_text) {
    // For a text holding a black stone, a white stone and a pass, the loop sees three moves and
    // counts 2.
    int stones = 0;
    for (const auto& move : _parse_sgf_text(sgf_text).moves) {
        if (move.action == MoveAction::Move) ++stones;
    }
    return stones;
}

}  // namespace

SaveRecordResult UserDatabase::save_game_record(const std::string& black_name,
                                                const std::string& black_rank,
                                                const std::string& white_name,
                                                const std::string& white_rank,
                                                const std::string& result, double komi,
                                                const MoveHistory& move_history) {
    std::lock_guard lock(mutex_);
    SaveRecordResult saved;
    if (!opened()) {
        // Uses the field and not open_error(), which would lock the mutex this method already
        // holds; std::mutex cannot be locked twice by one thread.
        saved.error = "the local database is not open: " + open_error_;
        return saved;
    }
    try {
        // Does nothing when the table exists, as it does after a normal opening. It restores the
        // table should it have been dropped since then.
        ensure_game_records_table(*db_);
        // Built once and used for both move_count and sgf_text, so the two columns describe the
        // same text.
        const std::string sgf = build_sgf(move_history, black_name, white_name, black_rank,
                                          white_rank, BOARD_SIZE, komi, result);
        SQLite::Statement insert(*db_,
                                 "INSERT INTO game_records (played_at, black_name, black_rank, "
                                 "white_name, white_rank, result, komi, move_count, sgf_text) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, local_time_now());
        insert.bind(2, black_name);
        insert.bind(3, black_rank);
        insert.bind(4, white_name);
        insert.bind(5, white_rank);
        insert.bind(6, result);
        insert.bind(7, komi);
        insert.bind(8, stones_in_record(sgf));
        insert.bind(9, sgf);
        insert.exec();
        // SQLite keeps this value per connection, so the lock must still be held: another insert
        // on the connection in between would replace it. It is set only after exec() succeeded, so
        // a caught failure leaves the id empty and the error filled.
        saved.id = db_->getLastInsertRowid();
    } catch (const std::exception& e) {
        saved.error = e.what();
        log()->error("save_game_record failed: {}", saved.error);
    }
    return saved;
}

std::vector<GameRecordSummary> UserDatabase::get_game_records_for_user(
    const std::string& handle_name) {
    std::lock_guard lock(mutex_);
    std::vector<GameRecordSummary> records;
    if (!opened()) return records;
    try {
        ensure_game_records_table(*db_);
        // The handle is bound twice, once for each colour. A record with the same name on both
        // sides still appears once, since the OR tests a single row. Ids grow with each insert, so
        // the descending order puts the latest saved game first.
        SQLite::Statement query(*db_,
                                "SELECT id, played_at, black_name, white_name, result "
                                "FROM game_records WHERE black_name = ? OR white_name = ? "
                                "ORDER BY id DESC");
        query.bind(1, handle_name);
        query.bind(2, handle_name);
        while (query.executeStep()) {
            GameRecordSummary record;
            record.id = query.getColumn("id").getInt64();
            record.played_at = query.getColumn("played_at").getString();
            record.black_name = query.getColumn("black_name").getString();
            record.white_name = query.getColumn("white_name").getString();
            record.result = query.getColumn("result").getString();
            records.push_back(std::move(record));
        }
    } catch (const std::exception& e) {
        log()->error("get_game_records_for_user failed: {}", e.what());
        // A failure midway discards the rows already read, so an empty list means either no
        // records or a logged failure.
        records.clear();
    }
    return records;
}

std::optional<std::string> UserDatabase::get_game_record_sgf(std::int64_t record_id) {
    std::lock_guard lock(mutex_);
    if (!opened()) return std::nullopt;
    try {
        ensure_game_records_table(*db_);
        SQLite::Statement query(*db_, "SELECT sgf_text FROM game_records WHERE id = ?");
        query.bind(1, record_id);
        // An unknown id is an ordinary answer and is not logged. A record whose stored text is
        // empty gives an empty string, which differs from nullopt.
        if (!query.executeStep()) return std::nullopt;
        return query.getColumn("sgf_text").getString();
    } catch (const std::exception& e) {
        log()->error("get_game_record_sgf failed: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace jorvo
