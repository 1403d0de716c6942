// Accounts, login tokens and one-time codes.

#include <algorithm>

#include "storage/sql_connection.h"
#include "storage/sql_storage.h"

namespace jorvo::server {

namespace {

// Keeps users, their login tokens and their one-time codes through the shared SqlConnection
// interface, so the same queries serve both databases. Work runs inside with_connection, which may
// run it twice, so lookups clear their result first. Changes sit in a SqlTransaction, and leaving
// one early rolls it back. For codes, store_code issues within an allowance per window,
// take_code_attempt spends a guess, and retire_code or delete_code ends the code. The columns
// listed here are read by number in read_user, so the two must change together.
const char* const kUserColumns =
    "id, handle_name, real_name, email, password_hash, rank, elo, language, is_bot, games, "
    "wins, losses, draws, created_at";

// The statement must stand on a row: callers step first and call this only when step gave true.
UserRecord read_user(const SqlStatement& row) {
    UserRecord user;
    user.id = row.int64(0);
    user.handle_name = row.text(1);
    user.real_name = row.text(2);
    user.email = row.text(3);
    user.password_hash = row.text(4);
    user.rank = row.text(5);
    user.elo = row.real(6);
    user.language = row.text(7);
    user.is_bot = row.integer(8) != 0;
    user.games = row.integer(9);
    user.wins = row.integer(10);
    user.losses = row.integer(11);
    user.draws = row.integer(12);
    user.created_at = row.int64(13);
    return user;
}

// Changes of one user that read before they write (counts, windows, the newest tokens) take
// turns on the user's row.
void lock_user(SqlConnection& db, std::int64_t user_id) {
    // The lock lasts until the transaction ends, so callers open a SqlTransaction first and call
    // this before their reads. A user_id without a row locks nothing.
    db.lock_row("SELECT 1 FROM users WHERE id = $1", user_id, RowLock::NoKeyUpdate);
}

}  // namespace

Lookup<UserRecord> SqlStorage::find_user(const std::string& handle_name) {
    Lookup<UserRecord> result;
    result.failed = !with_connection("find_user", [&](SqlConnection& db) {
        auto query =
            db.query(std::string("SELECT ") + kUserColumns + " FROM users WHERE handle_name = $1",
                     handle_name);
        // Clears what an earlier run of this work may have left before its connection was lost. No
        // row then means an empty value with failed false.
        result.value.reset();
        if (query->step()) result.value = read_user(*query);
    });
    return result;
}

Lookup<UserRecord> SqlStorage::find_user_by_id(std::int64_t user_id) {
    Lookup<UserRecord> result;
    result.failed = !with_connection("find_user_by_id", [&](SqlConnection& db) {
        auto query =
            db.query(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", user_id);
        result.value.reset();
        if (query->step()) result.value = read_user(*query);
    });
    return result;
}

// A taken handle name is an answer, not an error: the conflict clause leaves the row alone and
// reports 0 changes. Breaking another constraint throws and leaves the outcome Failed.
CreateResult SqlStorage::create_user(const UserRecord& user) {
    CreateResult outcome = CreateResult::Failed;
    with_connection("create_user", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        const int inserted = db.exec(
            "INSERT INTO users (handle_name, real_name, email, password_hash, rank, elo, "
            "language, is_bot, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
            "ON CONFLICT (handle_name) DO NOTHING",
            user.handle_name, user.real_name, user.email, user.password_hash, user.rank, user.elo,
            user.language, user.is_bot ? 1 : 0, user.created_at);
        transaction.commit();
        // Set only after the commit, so Created is never reported for a user who was not stored.
        outcome = inserted == 1 ? CreateResult::Created : CreateResult::Taken;
    });
    return outcome;
}

// Shared body of the setters below. The column name becomes part of the SQL text, so it must be a
// fixed name from the code; only the value and the id are bound. An unknown user changes no row
// and gives false.
template <class Value>
bool SqlStorage::set_user_column(const char* what, const char* column, const Value& value,
                                 std::int64_t user_id) {
    bool changed = false;
    with_connection(what, [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        changed = db.exec(std::string("UPDATE users SET ") + column + " = $1 WHERE id = $2", value,
                          user_id) == 1;
        transaction.commit();
    });
    return changed;
}

bool SqlStorage::set_password_hash(std::int64_t user_id, const std::string& hash) {
    return set_user_column("set_password_hash", "password_hash", hash, user_id);
}

bool SqlStorage::set_language(std::int64_t user_id, const std::string& language) {
    return set_user_column("set_language", "language", language, user_id);
}

bool SqlStorage::set_email(std::int64_t user_id, const std::string& email) {
    return set_user_column("set_email", "email", email, user_id);
}

bool SqlStorage::set_is_bot(std::int64_t user_id, bool is_bot) {
    // The flag is stored as a whole number, which read_user turns back into a bool.
    return set_user_column("set_is_bot", "is_bot", is_bot ? 1 : 0, user_id);
}

// Adds a token and trims the user's others to the newest keep_per_user, the new one included. With
// a limit of 2 and live tokens numbered 5 and 7, storing number 9 deletes 5.
bool SqlStorage::store_token(std::int64_t user_id, const std::string& token_hash, std::int64_t now,
                             std::int64_t expires_at, int keep_per_user) {
    return with_connection("store_token", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        // Without this, two logins at once could each trim without seeing the other's new token
        // and leave more than the limit.
        lock_user(db, user_id);
        // Expired tokens go first. The bound matches token_owner, which accepts a token only while
        // expires_at is greater than now.
        db.exec("DELETE FROM tokens WHERE user_id = $1 AND expires_at <= $2", user_id, now);
        db.exec(
            "INSERT INTO tokens (token_hash, user_id, expires_at, created_at) "
            "VALUES ($1, $2, $3, $4)",
            token_hash, user_id, expires_at, now);
        // The storing order decides which tokens are newest, since created_at can be equal for
        // several. It is a column name supplied by the connection, so it is joined into the SQL
        // rather than bound.
        const std::string sequence = db.token_sequence();
        db.exec("DELETE FROM tokens WHERE user_id = $1 AND " + sequence + " NOT IN (SELECT " +
                    sequence + " FROM tokens WHERE user_id = $1 ORDER BY " + sequence +
                    " DESC LIMIT $2)",
                user_id, keep_per_user);
        transaction.commit();
    });
}

Lookup<TokenOwner> SqlStorage::token_owner(const std::string& token_hash, std::int64_t now) {
    Lookup<TokenOwner> result;
    result.failed = !with_connection("token_owner", [&](SqlConnection& db) {
        auto query = db.query(
            "SELECT user_id, expires_at FROM tokens WHERE token_hash = $1 AND expires_at > $2",
            token_hash, now);
        result.value.reset();
        // An expired token looks the same as an unknown one: no value, and failed stays false.
        if (query->step()) result.value = TokenOwner{query->int64(0), query->int64(1)};
    });
    return result;
}

// Gives true when the delete was committed, even if the user had no tokens.
bool SqlStorage::delete_tokens(std::int64_t user_id) {
    return with_connection("delete_tokens", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        db.exec("DELETE FROM tokens WHERE user_id = $1", user_id);
        transaction.commit();
    });
}

// Replaces the user's code for this purpose, unless the window's allowance of codes or guesses is
// used up. The counters live in the same row as the code and are carried over to the new one, so
// asking for a new code does not win back guesses.
StoreCodeResult SqlStorage::store_code(const OneTimeCode& code, const CodeAllowance& allowance,
                                       std::int64_t now) {
    StoreCodeResult result = StoreCodeResult::Failed;
    with_connection("store_code", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        // The user's row is locked because there may be no code row yet to lock; two first
        // requests would otherwise both count from zero.
        lock_user(db, code.user_id);
        // These are the values for a fresh window, kept when there is no row or the old window has
        // ended.
        std::int64_t window_start = now;
        int codes = 0;
        int guesses = 0;
        auto query = db.query(
            "SELECT window_started_at, codes_in_window, guesses_in_window "
            "FROM one_time_codes WHERE user_id = $1 AND purpose = $2",
            code.user_id, to_text(code.purpose));
        if (query->step()) {
            // With a start at 1000 and a window of 600 seconds, a request at 1599 still counts
            // against the old window and one at 1600 starts a new one.
            const auto started = query->int64(0);
            // A start in the future (the clock was set back) counts as a window still open.
            if (now < started + allowance.window_s) {
                window_start = started;
                codes = query->integer(1);
                guesses = query->integer(2);
            }
        }
        // The columns have been copied out; the statement is finished before the same connection
        // writes to this row.
        query->reset();
        const int guesses_left = allowance.guesses - guesses;
        // The return rolls back without writing, so a refused request leaves the earlier code and
        // its counters as they were.
        if (codes >= allowance.codes || guesses_left <= 0) {
            result = StoreCodeResult::TooMany;
            return;
        }
        // The new code gets no more tries than the window has left: with 10 guesses allowed, 8
        // used and 5 tries asked for, it is stored with 2. The code count rises by one here; the
        // guess count is only carried over, as take_code_attempt raises it.
        db.exec(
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
        transaction.commit();
        result = StoreCodeResult::Stored;
    });
    return result;
}

// Spends a guess before handing out the hash and salt to compare with, so the guess is already
// counted whatever the caller does next. Only Granted allows a comparison; the other states leave
// the counters untouched.
CodeAttempt SqlStorage::take_code_attempt(std::int64_t user_id, CodePurpose purpose,
                                          std::int64_t now) {
    CodeAttempt attempt;
    const bool ok = with_connection("take_code_attempt", [&](SqlConnection& db) {
        // Starts clean on each run, so a repeated run does not keep fields from the one before.
        attempt = CodeAttempt{};
        SqlTransaction transaction(db);
        // Parallel guesses count one after the other.
        auto query = db.query(std::string("SELECT code_hash, salt, payload, expires_at, "
                                          "tries_left FROM one_time_codes WHERE user_id = $1 "
                                          "AND purpose = $2") +
                                  db.row_lock(RowLock::Update),
                              user_id, to_text(purpose));
        if (!query->step()) {
            attempt.state = AttemptState::NoCode;
            return;
        }
        attempt.code.user_id = user_id;
        attempt.code.purpose = purpose;
        attempt.code.code_hash = query->text(0);
        attempt.code.salt = query->text(1);
        attempt.code.payload = query->text(2);
        attempt.code.expires_at = query->int64(3);
        attempt.code.tries_left = query->integer(4);
        query->reset();
        // The order matters: a retired code also has a past expiry and no tries, so it must be
        // recognised first to be reported as NoCode. A code expires at the very second of
        // expires_at.
        if (attempt.code.code_hash.empty()) {
            attempt.state = AttemptState::NoCode;  // retired
        } else if (attempt.code.expires_at <= now) {
            attempt.state = AttemptState::Expired;
        } else if (attempt.code.tries_left <= 0) {
            attempt.state = AttemptState::Exhausted;
        } else {
            db.exec(
                "UPDATE one_time_codes SET tries_left = tries_left - 1, "
                "guesses_in_window = guesses_in_window + 1 WHERE user_id = $1 AND purpose = $2",
                user_id, to_text(purpose));
            // Brings the returned copy in line with the row: 3 tries before this guess are
            // returned as 2.
            attempt.code.tries_left -= 1;
            attempt.state = AttemptState::Granted;
        }
        transaction.commit();
    });
    // Overrides whatever the work had set, so a Granted whose commit failed never reaches the
    // caller.
    if (!ok) attempt.state = AttemptState::Failed;
    return attempt;
}

// Clears the code but keeps the row, and with it the window's start and counters, so the next
// store_code still counts against the same allowance.
bool SqlStorage::retire_code(std::int64_t user_id, CodePurpose purpose) {
    return with_connection("retire_code", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        db.exec(
            "UPDATE one_time_codes SET code_hash = '', salt = '', payload = '', expires_at = 0, "
            "tries_left = 0 WHERE user_id = $1 AND purpose = $2",
            user_id, to_text(purpose));
        transaction.commit();
    });
}

// Removes the counters along with the code, unlike retire_code: the next store_code finds no row
// and starts a new window with the full allowance.
bool SqlStorage::delete_code(std::int64_t user_id, CodePurpose purpose) {
    return with_connection("delete_code", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        db.exec("DELETE FROM one_time_codes WHERE user_id = $1 AND purpose = $2", user_id,
                to_text(purpose));
        transaction.commit();
    });
}

}  // namespace jorvo::server
