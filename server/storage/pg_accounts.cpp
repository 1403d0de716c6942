// Accounts, login tokens and one-time codes of the PostgreSQL storage.

#include <algorithm>
#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

namespace {

// read_user picks these columns by position, so the order here and the indexes there must change
// together.
const char* const kUserColumns =
    "id, handle_name, real_name, email, password_hash, rank, elo, language, is_bot, games, "
    "wins, losses, draws, created_at";

// The as<T>() calls throw on an SQL null, so each selected column must hold a value. is_bot is
// kept as a number, with anything but 0 meaning true.
UserRecord read_user(const pqxx::row& row) {
    UserRecord user;
    user.id = row[0].as<std::int64_t>();
    user.handle_name = row[1].as<std::string>();
    user.real_name = row[2].as<std::string>();
    user.email = row[3].as<std::string>();
    user.password_hash = row[4].as<std::string>();
    user.rank = row[5].as<std::string>();
    user.elo = row[6].as<double>();
    user.language = row[7].as<std::string>();
    user.is_bot = row[8].as<int>() != 0;
    user.games = row[9].as<int>();
    user.wins = row[10].as<int>();
    user.losses = row[11].as<int>();
    user.draws = row[12].as<int>();
    user.created_at = row[13].as<std::int64_t>();
    return user;
}

// Changes of one user that read before they write (counts, windows, the newest tokens) take
// turns on the user's row, as the SQLite file's writers take turns on the whole file.
void lock_user(pqxx::work& tx, std::int64_t user_id) {
    // This lock mode conflicts with itself, so callers queue for the same user, but it does not
    // block the key-share locks that foreign key checks take on the row. It lasts until the
    // transaction ends. For an unknown id it locks nothing.
    tx.exec_params("SELECT 1 FROM users WHERE id = $1 FOR NO KEY UPDATE", user_id);
}

// The SQL must take the new value as $1 and the user id as $2. PostgreSQL counts matched rows, so
// storing the value already there still returns true, while an unknown id returns false.
bool update_one(pqxx::connection& db, const char* sql, const std::string& value,
                std::int64_t user_id) {
    pqxx::work tx(db);
    const auto changed = tx.exec_params(sql, value, user_id).affected_rows();
    tx.commit();
    return changed == 1;
}

}  // namespace

// An unknown handle is not a failure: failed is false and value is left unset. Callers must check
// failed first, or a database error would look like a missing user. The single SELECT needs no
// transaction block of its own.
Lookup<UserRecord> PgStorage::find_user(const std::string& handle_name) {
    Lookup<UserRecord> result;
    result.failed = !with_connection("find_user", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            std::string("SELECT ") + kUserColumns + " FROM users WHERE handle_name = $1",
            handle_name);
        if (!rows.empty()) result.value = read_user(rows[0]);
    });
    return result;
}

Lookup<UserRecord> PgStorage::find_user_by_id(std::int64_t user_id) {
    Lookup<UserRecord> result;
    result.failed = !with_connection("find_user_by_id", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", user_id);
        if (!rows.empty()) result.value = read_user(rows[0]);
    });
    return result;
}

// The outcome stays Failed until the commit has returned. ON CONFLICT turns a handle that is
// already in use into zero inserted rows instead of an exception, so two simultaneous
// registrations end as one Created and one Taken. The game counters are not inserted and come from
// the column defaults.
CreateResult PgStorage::create_user(const UserRecord& user) {
    CreateResult outcome = CreateResult::Failed;
    with_connection("create_user", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        const auto inserted =
            tx.exec_params(
                  "INSERT INTO users (handle_name, real_name, email, password_hash, rank, elo, "
                  "language, is_bot, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                  "ON CONFLICT (handle_name) DO NOTHING",
                  user.handle_name, user.real_name, user.email, user.password_hash, user.rank,
                  user.elo, user.language, user.is_bot ? 1 : 0, user.created_at)
                .affected_rows();
        tx.commit();
        outcome = inserted == 1 ? CreateResult::Created : CreateResult::Taken;
    });
    return outcome;
}

// False covers both an unknown user and a failed database call; the caller cannot tell them apart.
// The other setters below behave the same way.
bool PgStorage::set_password_hash(std::int64_t user_id, const std::string& hash) {
    bool changed = false;
    with_connection("set_password_hash", [&](pqxx::connection& db) {
        changed =
            update_one(db, "UPDATE users SET password_hash = $1 WHERE id = $2", hash, user_id);
    });
    return changed;
}

bool PgStorage::set_language(std::int64_t user_id, const std::string& language) {
    bool changed = false;
    with_connection("set_language", [&](pqxx::connection& db) {
        changed = update_one(db, "UPDATE users SET language = $1 WHERE id = $2", language, user_id);
    });
    return changed;
}

bool PgStorage::set_email(std::int64_t user_id, const std::string& email) {
    bool changed = false;
    with_connection("set_email", [&](pqxx::connection& db) {
        changed = update_one(db, "UPDATE users SET email = $1 WHERE id = $2", email, user_id);
    });
    return changed;
}

// Runs its own transaction because update_one binds only a string value.
bool PgStorage::set_is_bot(std::int64_t user_id, bool is_bot) {
    bool changed = false;
    with_connection("set_is_bot", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        changed =
            tx.exec_params("UPDATE users SET is_bot = $1 WHERE id = $2", is_bot ? 1 : 0, user_id)
                .affected_rows() == 1;
        tx.commit();
    });
    return changed;
}

// Under the user's lock, expired tokens go first, then the new one is inserted, then the surplus
// is trimmed. Trimming last makes the new token count: with keep_per_user 3 and ids 4, 5 and 6
// present, inserting 7 removes 4. Without the lock, two parallel logins could each trim without
// seeing the other's token and leave too many. Sorting by id keeps the order clear when two tokens
// share a creation time.
bool PgStorage::store_token(std::int64_t user_id, const std::string& token_hash, std::int64_t now,
                            std::int64_t expires_at, int keep_per_user) {
    return with_connection("store_token", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        lock_user(tx, user_id);
        tx.exec_params("DELETE FROM tokens WHERE user_id = $1 AND expires_at <= $2", user_id, now);
        tx.exec_params(
            "INSERT INTO tokens (token_hash, user_id, expires_at, created_at) "
            "VALUES ($1, $2, $3, $4)",
            token_hash, user_id, expires_at, now);
        tx.exec_params(
            "DELETE FROM tokens WHERE user_id = $1 AND id NOT IN (SELECT id FROM tokens "
            "WHERE user_id = $1 ORDER BY id DESC LIMIT $2)",
            user_id, keep_per_user);
        tx.commit();
    });
}

// A token whose expires_at equals now no longer counts, which matches the <= in store_token's
// clean-up.
Lookup<TokenOwner> PgStorage::token_owner(const std::string& token_hash, std::int64_t now) {
    Lookup<TokenOwner> result;
    result.failed = !with_connection("token_owner", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT user_id, expires_at FROM tokens WHERE token_hash = $1 AND expires_at > $2",
            token_hash, now);
        if (!rows.empty()) {
            result.value = TokenOwner{rows[0][0].as<std::int64_t>(), rows[0][1].as<std::int64_t>()};
        }
    });
    return result;
}

// Succeeds as well when the user had no tokens.
bool PgStorage::delete_tokens(std::int64_t user_id) {
    return with_connection("delete_tokens", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        tx.exec_params("DELETE FROM tokens WHERE user_id = $1", user_id);
        tx.commit();
    });
}

// Replaces the user's code for one purpose, if the current window still allows it. The row carries
// the window's start and its counts of codes and guesses, so asking for a new code does not reset
// them. The user's row is locked rather than the code's, because the code's row may not exist yet.
StoreCodeResult PgStorage::store_code(const OneTimeCode& code, const CodeAllowance& allowance,
                                      std::int64_t now) {
    StoreCodeResult result = StoreCodeResult::Failed;
    with_connection("store_code", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        lock_user(tx, code.user_id);
        // These values describe a fresh window and stand when there is no row or its window has
        // run out.
        std::int64_t window_start = now;
        int codes = 0;
        int guesses = 0;
        const auto rows = tx.exec_params(
            "SELECT window_started_at, codes_in_window, guesses_in_window "
            "FROM one_time_codes WHERE user_id = $1 AND purpose = $2",
            code.user_id, to_text(code.purpose));
        if (!rows.empty()) {
            const auto started = rows[0][0].as<std::int64_t>();
            // A start in the future (the clock was set back) counts as a window still open.
            if (now < started + allowance.window_s) {
                // With a start of 1000 and a window of 86400 seconds, the old counts hold through
                // 87399; at 87400 a new window begins.
                window_start = started;
                codes = rows[0][1].as<int>();
                guesses = rows[0][2].as<int>();
            }
        }
        const int guesses_left = allowance.guesses - guesses;
        // Used-up guesses block a new code just as too many codes do. Returning without a commit
        // drops the transaction and frees the lock; nothing has been written.
        if (codes >= allowance.codes || guesses_left <= 0) {
            result = StoreCodeResult::TooMany;
            return;
        }
        // The previous code stops working, since its hash is overwritten. The new code's tries are
        // capped by what the window has left: with 10 guesses allowed, 8 made and 5 tries asked
        // for, it gets 2.
        tx.exec_params(
            "INSERT INTO one_time_codes (user_id, purpose, code_hash, salt, payload, expires_at, "
            "tries_left, window_started_at, codes_in_window, guesses_in_window) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
            "ON CONFLICT (user_id, purpose) DO UPDATE SET code_hash = excluded.code_hash, "
            "salt = excluded.salt, payload = excluded.payload, expires_at = excluded.expires_at, "
            "tries_left = excluded.tries_left, window_started_at = excluded.window_started_at, "
            "codes_in_window = excluded.codes_in_window, "
            "guesses_in_window = excluded.guesses_in_window",
            code.user_id, to_text(code.purpose), code.code_hash, code.salt, code.payload,
            code.expires_at, std::min(code.tries_left, guesses_left), window_start, codes + 1,
            guesses);
        tx.commit();
        // Set after the commit, so an exception before this point leaves the result at Failed.
        result = StoreCodeResult::Stored;
    });
    return result;
}

// Spends one try and hands back the stored hash and salt for a comparison outside this method. The
// try is charged and committed before the caller learns the hash, so a caller that stops halfway
// has still used it. Only Granted means that a try was taken.
CodeAttempt PgStorage::take_code_attempt(std::int64_t user_id, CodePurpose purpose,
                                         std::int64_t now) {
    CodeAttempt attempt;
    const bool ok = with_connection("take_code_attempt", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // The row lock makes parallel guesses count one after the other.
        const auto rows = tx.exec_params(
            "SELECT code_hash, salt, payload, expires_at, tries_left FROM one_time_codes "
            "WHERE user_id = $1 AND purpose = $2 FOR UPDATE",
            user_id, to_text(purpose));
        if (rows.empty()) {
            attempt.state = AttemptState::NoCode;
            return;
        }
        attempt.code.user_id = user_id;
        attempt.code.purpose = purpose;
        attempt.code.code_hash = rows[0][0].as<std::string>();
        attempt.code.salt = rows[0][1].as<std::string>();
        attempt.code.payload = rows[0][2].as<std::string>();
        attempt.code.expires_at = rows[0][3].as<std::int64_t>();
        attempt.code.tries_left = rows[0][4].as<int>();
        // This test must come before the expiry test: retire_code also sets expires_at to 0, so a
        // retired code would otherwise be reported as Expired.
        if (attempt.code.code_hash.empty()) {
            attempt.state = AttemptState::NoCode;  // retired
        } else if (attempt.code.expires_at <= now) {
            attempt.state = AttemptState::Expired;
        } else if (attempt.code.tries_left <= 0) {
            attempt.state = AttemptState::Exhausted;
        } else {
            // The two counters have different lifetimes: tries_left belongs to this code, while
            // guesses_in_window carries over to the next one, where store_code subtracts it from
            // the allowance.
            tx.exec_params(
                "UPDATE one_time_codes SET tries_left = tries_left - 1, "
                "guesses_in_window = guesses_in_window + 1 WHERE user_id = $1 AND purpose = $2",
                user_id, to_text(purpose));
            // Brings the copy in line with the row: 3 tries before the update are 2 in both
            // afterwards.
            attempt.code.tries_left -= 1;
            attempt.state = AttemptState::Granted;
        }
        tx.commit();
    });
    // The state may already be Granted when the commit fails, so it is overwritten here; otherwise
    // a guess could go ahead without being counted.
    if (!ok) attempt.state = AttemptState::Failed;
    return attempt;
}

// Clears the code but keeps the row, so store_code still finds the window's start and counts. An
// empty code_hash is the mark that take_code_attempt reads as NoCode. Succeeds even when there is
// no row to retire.
bool PgStorage::retire_code(std::int64_t user_id, CodePurpose purpose) {
    return with_connection("retire_code", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        tx.exec_params(
            "UPDATE one_time_codes SET code_hash = '', salt = '', payload = '', expires_at = 0, "
            "tries_left = 0 WHERE user_id = $1 AND purpose = $2",
            user_id, to_text(purpose));
        tx.commit();
    });
}

// Unlike retire_code, this removes the window counts too: the next store_code finds no row and
// starts from zero.
bool PgStorage::delete_code(std::int64_t user_id, CodePurpose purpose) {
    return with_connection("delete_code", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        tx.exec_params("DELETE FROM one_time_codes WHERE user_id = $1 AND purpose = $2", user_id,
                       to_text(purpose));
        tx.commit();
    });
}

}  // namespace jorvo::server
