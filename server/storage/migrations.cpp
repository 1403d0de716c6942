#include "storage/migrations.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <exception>

namespace jorvo::server {

namespace {

// The primary key of one_time_codes allows one row per user and purpose, so a new code has to
// replace the old one. Game records hold the players' names as text, not user ids, and so do not
// depend on the users rows. The user references in tournament_matches have no ON DELETE action:
// where foreign keys are enforced, a user named in a match cannot be deleted before that match is.
const char* const kInitialSchema = R"sql(
CREATE TABLE users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    handle_name TEXT NOT NULL UNIQUE,
    real_name TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    rank TEXT NOT NULL DEFAULT '',
    elo REAL NOT NULL DEFAULT 0,
    language TEXT NOT NULL DEFAULT 'ja',
    is_bot INTEGER NOT NULL DEFAULT 0,
    games INTEGER NOT NULL DEFAULT 0,
    wins INTEGER NOT NULL DEFAULT 0,
    losses INTEGER NOT NULL DEFAULT 0,
    draws INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE tokens (
    token_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX tokens_by_user ON tokens(user_id, created_at);
CREATE TABLE one_time_codes (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    purpose TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    salt TEXT NOT NULL,
    payload TEXT NOT NULL DEFAULT '',
    expires_at INTEGER NOT NULL,
    tries_left INTEGER NOT NULL,
    PRIMARY KEY (user_id, purpose)
);
CREATE TABLE ui_settings (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    combined_key TEXT NOT NULL,
    value TEXT,
    PRIMARY KEY (user_id, combined_key)
);
CREATE TABLE game_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    recorded_at INTEGER NOT NULL,
    black_name TEXT NOT NULL,
    white_name TEXT NOT NULL,
    black_rank TEXT NOT NULL DEFAULT '',
    white_rank TEXT NOT NULL DEFAULT '',
    result TEXT NOT NULL DEFAULT '',
    komi REAL NOT NULL DEFAULT 7.5,
    sgf TEXT NOT NULL
);
CREATE INDEX game_records_by_black ON game_records(black_name, recorded_at);
CREATE INDEX game_records_by_white ON game_records(white_name, recorded_at);
CREATE TABLE tournaments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name_prefix TEXT NOT NULL,
    status TEXT NOT NULL,
    main_time_s INTEGER NOT NULL,
    byoyomi_s INTEGER NOT NULL,
    byoyomi_count INTEGER NOT NULL,
    komi REAL NOT NULL,
    current_round INTEGER NOT NULL DEFAULT 0,
    total_rounds INTEGER NOT NULL DEFAULT 0,
    scheduled_at TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE tournament_entries (
    tournament_id INTEGER NOT NULL REFERENCES tournaments(id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    eliminated_in_round INTEGER NOT NULL DEFAULT 0,
    entered_at INTEGER NOT NULL,
    PRIMARY KEY (tournament_id, user_id)
);
CREATE TABLE tournament_matches (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tournament_id INTEGER NOT NULL REFERENCES tournaments(id) ON DELETE CASCADE,
    round INTEGER NOT NULL,
    black_id INTEGER NOT NULL REFERENCES users(id),
    white_id INTEGER REFERENCES users(id),
    winner_id INTEGER REFERENCES users(id)
);
CREATE INDEX tournament_matches_by_round ON tournament_matches(tournament_id, round);
)sql";

// One-time codes count per account across requests: how many were sent and how many guesses
// were made in the current window, kept when a code is replaced or retired.
const char* const kCodeWindows = R"sql(
ALTER TABLE one_time_codes ADD COLUMN window_started_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE one_time_codes ADD COLUMN codes_in_window INTEGER NOT NULL DEFAULT 0;
ALTER TABLE one_time_codes ADD COLUMN guesses_in_window INTEGER NOT NULL DEFAULT 0;
)sql";

// Each player's last rated game: the server rates the games it saw end, and a client's report
// of its new rating is checked against this.
const char* const kGameRatings = R"sql(
CREATE TABLE last_game_ratings (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    opponent TEXT NOT NULL DEFAULT '',
    old_elo REAL NOT NULL,
    new_elo REAL NOT NULL,
    outcome TEXT NOT NULL,
    rated_at INTEGER NOT NULL
);
)sql";

// A record says what kind of game it was (a tournament game or a normal one).
const char* const kRecordKinds = R"sql(
ALTER TABLE game_records ADD COLUMN kind TEXT NOT NULL DEFAULT 'normal';
)sql";

// Games between people that are running, kept as they go so that they outlive the process
// that runs them.
const char* const kRunningGames = R"sql(
CREATE TABLE running_games (
    number INTEGER PRIMARY KEY,
    owner TEXT NOT NULL DEFAULT '',
    black_name TEXT NOT NULL,
    white_name TEXT NOT NULL,
    state TEXT NOT NULL,
    saved_at INTEGER NOT NULL
);
CREATE INDEX running_games_by_owner ON running_games(owner);
)sql";

}  // namespace

const std::vector<Migration>& schema_migrations() {
    static const std::vector<Migration> steps = {
        {1, kInitialSchema}, {2, kCodeWindows},  {3, kGameRatings},
        {4, kRecordKinds},   {5, kRunningGames},
    };
    return steps;
}

bool migrate_schema(SQLite::Database& db, std::string& error) {
    try {
        // SQLite reports 0 for a new file, which therefore runs steps 1, 2 and 3; a file at
        // version 2 runs only step 3.
        const int current = db.execAndGet("PRAGMA user_version").getInt();
        const int newest = schema_migrations().back().version;
        // The steps only lead upwards, so a file from a newer program is left untouched.
        if (current > newest) {
            error = "database schema version " + std::to_string(current) +
                    " is newer than this server (" + std::to_string(newest) + ")";
            return false;
        }
        for (const auto& step : schema_migrations()) {
            if (step.version <= current) continue;
            // Another process (an admin command beside the server) may be migrating too: the
            // write lock is taken first and the version read again under it.
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            // Another process has finished this step in the meantime. Leaving the loop body
            // destroys the uncommitted transaction, which rolls back and releases the write lock.
            if (db.execAndGet("PRAGMA user_version").getInt() >= step.version) continue;
            db.exec(step.sql);
            db.exec("PRAGMA user_version = " + std::to_string(step.version));
            transaction.commit();
        }
        return true;
    } catch (const std::exception& e) {
        // Steps committed earlier stay in place: if step 3 throws on a new file, the file remains
        // at version 2 and the next call resumes there.
        error = e.what();
        return false;
    }
}

}  // namespace jorvo::server
