/*
 * Brings a PostgreSQL database from whatever version it has to the newest one by running the
 * missing SQL steps in ascending order. Each step is tried in a transaction of its own, which
 * takes the advisory lock, makes sure the version table exists, reads the version, and then either
 * applies the step and records its number or ends without a change. Because the step and its
 * number are committed together, a run that was interrupted can simply be started again and goes
 * on from the last committed step.
 */
#include "storage/pg_migrations.h"

#include <exception>
#include <pqxx/pqxx>

namespace jorvo::server {

namespace {

// Any number, as long as nothing else in the same database takes the same advisory lock.
constexpr long long kMigrationLock = 0x6a6f72766f;

// Runs only on a database at version 0, so a later change to these tables needs a step of its own.
// The id of tokens gives them an order of creation, which token_sequence() in the connection
// names. Matches refer to users without a cascade: an account that appears in a match cannot be
// deleted while that match exists, whereas its tokens, codes, settings and entries go with it.
const char* const kInitialSchema = R"sql(
CREATE TABLE users (
    id BIGSERIAL PRIMARY KEY,
    handle_name TEXT NOT NULL UNIQUE,
    real_name TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    rank TEXT NOT NULL DEFAULT '',
    elo DOUBLE PRECISION NOT NULL DEFAULT 0,
    language TEXT NOT NULL DEFAULT 'ja',
    is_bot INTEGER NOT NULL DEFAULT 0,
    games INTEGER NOT NULL DEFAULT 0,
    wins INTEGER NOT NULL DEFAULT 0,
    losses INTEGER NOT NULL DEFAULT 0,
    draws INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE tokens (
    id BIGSERIAL UNIQUE,
    token_hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at BIGINT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE INDEX tokens_by_user ON tokens(user_id, created_at);
CREATE TABLE one_time_codes (
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    purpose TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    salt TEXT NOT NULL,
    payload TEXT NOT NULL DEFAULT '',
    expires_at BIGINT NOT NULL,
    tries_left INTEGER NOT NULL,
    PRIMARY KEY (user_id, purpose)
);
CREATE TABLE ui_settings (
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    combined_key TEXT NOT NULL,
    value TEXT,
    PRIMARY KEY (user_id, combined_key)
);
CREATE TABLE game_records (
    id BIGSERIAL PRIMARY KEY,
    recorded_at BIGINT NOT NULL,
    black_name TEXT NOT NULL,
    white_name TEXT NOT NULL,
    black_rank TEXT NOT NULL DEFAULT '',
    white_rank TEXT NOT NULL DEFAULT '',
    result TEXT NOT NULL DEFAULT '',
    komi DOUBLE PRECISION NOT NULL DEFAULT 7.5,
    sgf TEXT NOT NULL
);
CREATE INDEX game_records_by_black ON game_records(black_name, recorded_at);
CREATE INDEX game_records_by_white ON game_records(white_name, recorded_at);
CREATE TABLE tournaments (
    id BIGSERIAL PRIMARY KEY,
    name_prefix TEXT NOT NULL,
    status TEXT NOT NULL,
    main_time_s INTEGER NOT NULL,
    byoyomi_s INTEGER NOT NULL,
    byoyomi_count INTEGER NOT NULL,
    komi DOUBLE PRECISION NOT NULL,
    current_round INTEGER NOT NULL DEFAULT 0,
    total_rounds INTEGER NOT NULL DEFAULT 0,
    scheduled_at TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL
);
CREATE TABLE tournament_entries (
    tournament_id BIGINT NOT NULL REFERENCES tournaments(id) ON DELETE CASCADE,
    user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    eliminated_in_round INTEGER NOT NULL DEFAULT 0,
    entered_at BIGINT NOT NULL,
    PRIMARY KEY (tournament_id, user_id)
);
CREATE TABLE tournament_matches (
    id BIGSERIAL PRIMARY KEY,
    tournament_id BIGINT NOT NULL REFERENCES tournaments(id) ON DELETE CASCADE,
    round INTEGER NOT NULL,
    black_id BIGINT NOT NULL REFERENCES users(id),
    white_id BIGINT REFERENCES users(id),
    winner_id BIGINT REFERENCES users(id)
);
CREATE INDEX tournament_matches_by_round ON tournament_matches(tournament_id, round);
)sql";

// The defaults are required, as a NOT NULL column can be added to a table with rows only when
// those rows get a value; codes stored earlier start with zero counts.
const char* const kCodeWindows = R"sql(
ALTER TABLE one_time_codes ADD COLUMN window_started_at BIGINT NOT NULL DEFAULT 0;
ALTER TABLE one_time_codes ADD COLUMN codes_in_window INTEGER NOT NULL DEFAULT 0;
ALTER TABLE one_time_codes ADD COLUMN guesses_in_window INTEGER NOT NULL DEFAULT 0;
)sql";

// With user_id as the primary key there is one row per player, which apply_game_ratings overwrites
// on conflict.
const char* const kGameRatings = R"sql(
CREATE TABLE last_game_ratings (
    user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    opponent TEXT NOT NULL DEFAULT '',
    old_elo DOUBLE PRECISION NOT NULL,
    new_elo DOUBLE PRECISION NOT NULL,
    outcome TEXT NOT NULL,
    rated_at BIGINT NOT NULL
);
)sql";

// Records stored before this step become 'normal', and since the column is never null, the record
// queries can read it as text without a check.
const char* const kRecordKinds = R"sql(
ALTER TABLE game_records ADD COLUMN kind TEXT NOT NULL DEFAULT 'normal';
)sql";

// Executed at each step, hence IF NOT EXISTS. It runs under the advisory lock because two sessions
// creating the same table at once can still collide despite that clause.
const char* const kVersionTable =
    "CREATE TABLE IF NOT EXISTS jorvo_schema (version INTEGER NOT NULL)";

int read_version(pqxx::transaction_base& tx) {
    // max() over an empty table yields one row holding null, not zero rows; a new database
    // therefore counts as version 0 and gets every step.
    const auto rows = tx.exec("SELECT max(version) FROM jorvo_schema");
    return rows.empty() || rows[0][0].is_null() ? 0 : rows[0][0].as<int>();
}

// Games between people that are running, kept as they go so that they outlive the process
// that runs them.
const char* const kRunningGames = R"sql(
CREATE TABLE running_games (
    number BIGINT PRIMARY KEY,
    owner TEXT NOT NULL DEFAULT '',
    black_name TEXT NOT NULL,
    white_name TEXT NOT NULL,
    state TEXT NOT NULL,
    saved_at BIGINT NOT NULL
);
CREATE INDEX running_games_by_owner ON running_games(owner);
)sql";

}  // namespace

// The order matters: the migration runs the steps as listed and takes the last one's version as
// the newest, so a new step goes at the end with a higher number.
const std::vector<Migration>& pg_schema_migrations() {
    static const std::vector<Migration> steps = {
        {1, kInitialSchema}, {2, kCodeWindows},  {3, kGameRatings},
        {4, kRecordKinds},   {5, kRunningGames},
    };
    return steps;
}

bool pg_migrate_schema(pqxx::connection& db, std::string& error) {
    try {
        const int newest = pg_schema_migrations().back().version;
        for (const auto& step : pg_schema_migrations()) {
            // Leaving the loop body without a commit rolls this transaction back, and its end in
            // either way releases the advisory lock. For a database at version 3, steps 1 to 3
            // each end at the `continue`, then 4 and 5 are applied and committed one after the
            // other.
            pqxx::work tx(db);
            // Several servers may start against one database at once: the lock makes them
            // take turns, and each reads the version again under it.
            tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
            // Must come before the read: selecting from a missing table would fail and abort the
            // transaction.
            tx.exec(kVersionTable);
            const int current = read_version(tx);
            if (current > newest) {
                error = "database schema version " + std::to_string(current) +
                        " is newer than this server (" + std::to_string(newest) + ")";
                return false;
            }
            if (current >= step.version) continue;
            // Sent without parameters, as a parameterized call accepts a single command and a step
            // may hold several.
            tx.exec(step.sql);
            tx.exec("DELETE FROM jorvo_schema");
            tx.exec_params("INSERT INTO jorvo_schema (version) VALUES ($1)", step.version);
            tx.commit();
        }
        return true;
    } catch (const std::exception& e) {
        // The transaction was already rolled back while the exception left the loop. If step 5
        // fails after step 4 was committed, the database stays at 4 and the next call tries only
        // 5.
        error = e.what();
        return false;
    }
}

}  // namespace jorvo::server
