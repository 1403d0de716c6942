/*
 * Creates the tables of the local database and adds the columns that an existing users table
 * lacks. The functions keep no state: each works on the connection it is given and lets exceptions
 * pass to the caller. create_users_table must run before migrate_users_table, which alters that
 * table; a new file needs both, because the CREATE text has no elo_rating or language. Running
 * them again on an up-to-date file changes nothing.
 */
#include "store/user_db_schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/log.h"
#include "core/ratings.h"

namespace jorvo {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("store");
    return logger;
}

void add_elo_rating_column(SQLite::Database& db) {
    // Adding the column and filling it form one transaction: a crash in between would leave
    // every rating at 0, and the next start would see the column and never fill it.
    SQLite::Transaction transaction(db);
    db.exec("ALTER TABLE users ADD COLUMN elo_rating INTEGER NOT NULL DEFAULT 0");
    // The ids and ranks are collected first, and the inner block ends the SELECT before the
    // updates, so no read of users is open while its rows change.
    std::vector<std::pair<std::int64_t, std::string>> ranks;
    {
        SQLite::Statement query(db, "SELECT id, rank FROM users");
        while (query.executeStep()) {
            ranks.emplace_back(query.getColumn("id").getInt64(),
                               query.getColumn("rank").getString());
        }
    }
    SQLite::Statement update(db, "UPDATE users SET elo_rating = ? WHERE id = ?");
    for (const auto& [id, rank] : ranks) {
        update.bind(1, rank_to_initial_elo(rank));
        update.bind(2, id);
        update.exec();
        // A statement that has run must be reset before SQLite accepts new bindings for the next
        // row.
        update.reset();
    }
    transaction.commit();
    log()->info("users: added elo_rating, filled from the ranks of {} rows", ranks.size());
}

}  // namespace

std::set<std::string> table_columns(SQLite::Database& db, const std::string& table) {
    std::set<std::string> names;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    while (query.executeStep()) names.insert(query.getColumn(0).getString());
    return names;
}

// IF NOT EXISTS looks only at the name, so an existing table keeps its old columns; a column added
// to this text alone would not reach it.
void create_users_table(SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS users ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "real_name TEXT NOT NULL, "
        "handle_name TEXT NOT NULL UNIQUE, "
        "password_hash TEXT NOT NULL, "
        "salt TEXT NOT NULL, "
        "rank TEXT NOT NULL DEFAULT '30級', "
        "password_plain TEXT NOT NULL DEFAULT '', "
        "is_admin INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')))");
}

void migrate_users_table(SQLite::Database& db) {
    // Read once before any change. The three tests are independent: a file that has elo_rating but
    // no language gains only language.
    const auto columns = table_columns(db, "users");
    if (!columns.contains("password_plain")) {
        db.exec("ALTER TABLE users ADD COLUMN password_plain TEXT NOT NULL DEFAULT ''");
    }
    if (!columns.contains("elo_rating")) add_elo_rating_column(db);
    if (!columns.contains("language")) {
        // SQLite adds a NOT NULL column only with a non-null default; existing rows take 'ja' from
        // it.
        db.exec("ALTER TABLE users ADD COLUMN language TEXT NOT NULL DEFAULT 'ja'");
    }
}

void ensure_game_records_table(SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS game_records ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "played_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')), "
        "black_name TEXT NOT NULL, "
        "black_rank TEXT NOT NULL DEFAULT '', "
        "white_name TEXT NOT NULL, "
        "white_rank TEXT NOT NULL DEFAULT '', "
        "result TEXT NOT NULL DEFAULT '', "
        "komi REAL NOT NULL DEFAULT 7.5, "
        "move_count INTEGER NOT NULL DEFAULT 0, "
        "sgf_text TEXT NOT NULL DEFAULT '')");
}

// The primary key on game_key is what makes INSERT OR REPLACE keep one row per game.
void ensure_game_analyses_table(SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS game_analyses ("
        "game_key TEXT PRIMARY KEY, "
        "analysis TEXT NOT NULL, "
        "analysed_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')))");
}

}  // namespace jorvo
