// Accounts, login tokens and one-time codes of the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

namespace {

// read_user takes these columns by position, so a column added, dropped or moved here needs the
// same change in its indexes. Both user lookups build their SELECT from this list.
const char* const kUserColumns =
    "id, handle_name, real_name, email, password_hash, rank, elo, language, is_bot, games, "
    "wins, losses, draws, created_at";

// Needs a row that executeStep has already fetched from a SELECT starting with kUserColumns. The
// strings are copied out, so the record stays valid after the statement is gone.
UserRecord read_user(SQLite::Statement& row) {
    UserRecord user;
    user.id = row.getColumn(0).getInt64();
    user.handle_name = row.getColumn(1).getString();
    user.real_name = row.getColumn(2).getString();
    user.email = row.getColumn(3).getString();
    user.password_hash = row.getColumn(4).getString();
    user.rank = row.getColumn(5).getString();
    user.elo = row.getColumn(6).getDouble();
    user.language = row.getColumn(7).getString();
    user.is_bot = row.getColumn(8).getInt() != 0;
    user.games = row.getColumn(9).getInt();
    user.wins = row.getColumn(10).getInt();
    user.losses = row.getColumn(11).getInt();
    user.draws = row.getColumn(12).getInt();
    user.created_at = row.getColumn(13).getInt64();
    return user;
}

}  // namespace

// The result has three cases: failed set when the database gave an error, failed unset with no
// value when nobody has this name, and a value when the user was found. A caller that looks only
// at value would take an error for a missing account.
Lookup<UserRecord> SqliteStorage::find_user(const std::string& handle_name) {
    Lookup<UserRecord> result;
    result.failed = !with_connection("find_user", [&](SQLite::Database& db) {
        SQLite::Statement query(
            db, std::string("SELECT ") + kUserColumns + " FROM users WHERE handle_name = ?");
        query.bind(1, handle_name);
        if (query.executeStep()) result.value = read_user(query);
    });
    return result;
}

Lookup<UserRecord> SqliteStorage::find_user_by_id(std::int64_t user_id) {
    Lookup<UserRecord> result;
    result.failed = !with_connection("find_user_by_id", [&](SQLite::Database& db) {
        SQLite::Statement query(db,
                                std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
        query.bind(1, user_id);
        if (query.executeStep()) result.value = read_user(query);
    });
    return result;
}

// Lets the insert itself find out whether the name is free, so two simultaneous registrations
// cannot both pass a check made beforehand. The game counters of the record are not written; a new
// row takes the column defaults for them.
CreateResult SqliteStorage::create_user(const UserRecord& user) {
    CreateResult outcome = CreateResult::Failed;
    with_connection("create_user", [&](SQLite::Database& db) {
        SQLite::Statement insert(
            db,
            "INSERT INTO users (handle_name, real_name, email, password_hash, rank, elo, "
            "language, is_bot, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(handle_name) DO NOTHING");
        insert.bind(1, user.handle_name);
        insert.bind(2, user.real_name);
        insert.bind(3, user.email);
        insert.bind(4, user.password_hash);
        insert.bind(5, user.rank);
        insert.bind(6, user.elo);
        insert.bind(7, user.language);
        insert.bind(8, user.is_bot ? 1 : 0);
        insert.bind(9, user.created_at);
        // A name conflict is no error here: DO NOTHING changes 0 rows, which reads as Taken. Any
        // other broken constraint throws, is caught in with_connection and leaves the outcome at
        // Failed.
        outcome = insert.exec() == 1 ? CreateResult::Created : CreateResult::Taken;
    });
    return outcome;
}

namespace {

// The statement must take the new value as its first placeholder and the user id as its second.
// SQLite counts matched rows even if the value is the same as before, so writing an unchanged
// value still returns true; false means that no user has this id.
bool update_one(SQLite::Database& db, const char* sql, const std::string& value,
                std::int64_t user_id) {
    SQLite::Statement update(db, sql);
    update.bind(1, value);
    update.bind(2, user_id);
    return update.exec() == 1;
}

}  // namespace

// False covers both an unknown user and a database error, since the result of with_connection is
// not passed on; the same holds for the other setters below.
bool SqliteStorage::set_password_hash(std::int64_t user_id, const std::string& hash) {
    bool changed = false;
    with_connection("set_password_hash", [&](SQLite::Database& db) {
        changed = update_one(db, "UPDATE users SET password_hash = ? WHERE id = ?", hash, user_id);
    });
    return changed;
}

bool SqliteStorage::set_language(std::int64_t user_id, const std::string& language) {
    bool changed = false;
    with_connection("set_language", [&](SQLite::Database& db) {
        changed = update_one(db, "UPDATE users SET language = ? WHERE id = ?", language, user_id);
    });
    return changed;
}

bool SqliteStorage::set_email(std::int64_t user_id, const std::string& email) {
    bool changed = false;
    with_connection("set_email", [&](SQLite::Database& db) {
        changed = update_one(db, "UPDATE users SET email = ? WHERE id = ?", email, user_id);
    });
    return changed;
}

bool SqliteStorage::set_is_bot(std::int64_t user_id, bool is_bot) {
    bool changed = false;
    with_connection("set_is_bot", [&](SQLite::Database& db) {
        // update_one binds its value as text, so the integer flag gets a statement of its own.
        SQLite::Statement update(db, "UPDATE users SET is_bot = ? WHERE id = ?");
        update.bind(1, is_bot ? 1 : 0);
        update.bind(2, user_id);
        changed = update.exec() == 1;
    });
    return changed;
}

// Clears the user's expired tokens, adds the new one and then trims to the newest keep_per_user,
// all in one transaction: if any step throws, the old tokens are still there and the new one is
// not.
bool SqliteStorage::store_token(std::int64_t user_id, const std::string& token_hash,
                                std::int64_t now, std::int64_t expires_at, int keep_per_user) {
    return with_connection("store_token", [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Expired tokens go first because the trim below looks only at age of insertion; left in
        // place, they could take up places that live tokens need. The bound matches token_owner,
        // where a token whose expires_at equals now is already dead.
        SQLite::Statement expired(db, "DELETE FROM tokens WHERE user_id = ? AND expires_at <= ?");
        expired.bind(1, user_id);
        expired.bind(2, now);
        expired.exec();
        SQLite::Statement insert(db,
                                 "INSERT INTO tokens (token_hash, user_id, expires_at, created_at) "
                                 "VALUES (?, ?, ?, ?)");
        insert.bind(1, token_hash);
        insert.bind(2, user_id);
        insert.bind(3, expires_at);
        insert.bind(4, now);
        insert.exec();
        // Runs after the insert so that the new token is counted too. With keep_per_user 3 and
        // rowids 4, 7, 9 and the new 10, the inner query picks 10, 9 and 7, and row 4 is deleted,
        // which ends the user's oldest login.
        SQLite::Statement trim(
            db,
            "DELETE FROM tokens WHERE user_id = ? AND rowid NOT IN (SELECT rowid FROM tokens "
            "WHERE user_id = ? ORDER BY rowid DESC LIMIT ?)");
        trim.bind(1, user_id);
        trim.bind(2, user_id);
        trim.bind(3, keep_per_user);
        trim.exec();
        transaction.commit();
    });
}

// An expired token gives the same answer as an unknown one: no value, with failed unset. Expiry is
// tested in the query, so rows that store_token has not yet cleared away do no harm.
Lookup<TokenOwner> SqliteStorage::token_owner(const std::string& token_hash, std::int64_t now) {
    Lookup<TokenOwner> result;
    result.failed = !with_connection("token_owner", [&](SQLite::Database& db) {
        SQLite::Statement query(db,
                                "SELECT user_id, expires_at FROM tokens WHERE token_hash = ? AND "
                                "expires_at > ?");
        query.bind(1, token_hash);
        query.bind(2, now);
        if (query.executeStep()) {
            result.value = TokenOwner{query.getColumn(0).getInt64(), query.getColumn(1).getInt64()};
        }
    });
    return result;
}

// True means that the statement ran, even if the user had no tokens to delete.
bool SqliteStorage::delete_tokens(std::int64_t user_id) {
    return with_connection("delete_tokens", [&](SQLite::Database& db) {
        SQLite::Statement erase(db, "DELETE FROM tokens WHERE user_id = ?");
        erase.bind(1, user_id);
        erase.exec();
    });
}

// Stores a code for one user and purpose unless the current window has used up its codes or its
// guesses. The counters live in the same row as the code and are carried over from the code being
// replaced, so asking for a new code does not reset them.
StoreCodeResult SqliteStorage::store_code(const OneTimeCode& code, const CodeAllowance& allowance,
                                          std::int64_t now) {
    StoreCodeResult result = StoreCodeResult::Failed;
    with_connection("store_code", [&](SQLite::Database& db) {
        // IMMEDIATE takes the write lock before the read. Otherwise two requests could both read
        // the same counters and both store a code on the strength of them.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // These values describe a fresh window and stand when there is no row yet or the old
        // window is over. With a start of 1000 and window_s of 600, a request at 1599 still
        // continues the old window, and one at 1600 opens a new one.
        std::int64_t window_start = now;
        int codes = 0;
        int guesses = 0;
        SQLite::Statement query(db,
                                "SELECT window_started_at, codes_in_window, guesses_in_window "
                                "FROM one_time_codes WHERE user_id = ? AND purpose = ?");
        query.bind(1, code.user_id);
        query.bind(2, to_text(code.purpose));
        if (query.executeStep()) {
            const auto started = query.getColumn(0).getInt64();
            // A start in the future (the clock was set back) counts as a window still open.
            if (now < started + allowance.window_s) {
                window_start = started;
                codes = query.getColumn(1).getInt();
                guesses = query.getColumn(2).getInt();
            }
        }
        // Ends the read before the row it stands on is replaced.
        query.reset();
        const int guesses_left = allowance.guesses - guesses;
        if (codes >= allowance.codes || guesses_left <= 0) {
            result = StoreCodeResult::TooMany;
            // Leaving without a commit rolls back, so a refused request changes nothing and a code
            // stored earlier stays usable.
            return;
        }
        // REPLACE deletes the old row and inserts a new one instead of updating columns, so the
        // window counters have to be written again along with the code.
        SQLite::Statement upsert(
            db,
            "INSERT OR REPLACE INTO one_time_codes (user_id, purpose, code_hash, salt, payload, "
            "expires_at, tries_left, window_started_at, codes_in_window, guesses_in_window) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        upsert.bind(1, code.user_id);
        upsert.bind(2, to_text(code.purpose));
        upsert.bind(3, code.code_hash);
        upsert.bind(4, code.salt);
        upsert.bind(5, code.payload);
        upsert.bind(6, code.expires_at);
        // The code may not promise more tries than the window has guesses left. With an allowance
        // of 10 guesses, 8 of them used, a code asking for 5 tries gets 2.
        upsert.bind(7, std::min(code.tries_left, guesses_left));
        upsert.bind(8, window_start);
        upsert.bind(9, codes + 1);
        upsert.bind(10, guesses);
        upsert.exec();
        transaction.commit();
        result = StoreCodeResult::Stored;
    });
    return result;
}

// Charges one try before the caller learns the hash to compare with, so a try counts however the
// comparison ends, and parallel attempts cannot share one. The code's data is filled in for
// expired and exhausted codes as well, so the caller must go by state and not by the fields.
CodeAttempt SqliteStorage::take_code_attempt(std::int64_t user_id, CodePurpose purpose,
                                             std::int64_t now) {
    CodeAttempt attempt;
    const bool ok = with_connection("take_code_attempt", [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement query(db,
                                "SELECT code_hash, salt, payload, expires_at, tries_left FROM "
                                "one_time_codes WHERE user_id = ? AND purpose = ?");
        query.bind(1, user_id);
        query.bind(2, to_text(purpose));
        if (!query.executeStep()) {
            attempt.state = AttemptState::NoCode;
            return;
        }
        attempt.code.user_id = user_id;
        attempt.code.purpose = purpose;
        attempt.code.code_hash = query.getColumn(0).getString();
        attempt.code.salt = query.getColumn(1).getString();
        attempt.code.payload = query.getColumn(2).getString();
        attempt.code.expires_at = query.getColumn(3).getInt64();
        attempt.code.tries_left = query.getColumn(4).getInt();
        query.reset();
        // Tested before the expiry, because retire_code also sets expires_at to 0 and a retired
        // code would otherwise be reported as Expired.
        if (attempt.code.code_hash.empty()) {
            attempt.state = AttemptState::NoCode;  // retired
        } else if (attempt.code.expires_at <= now) {
            attempt.state = AttemptState::Expired;
        } else if (attempt.code.tries_left <= 0) {
            attempt.state = AttemptState::Exhausted;
        } else {
            // Both counters move together: tries_left limits this code, while guesses_in_window
            // outlives it and limits the codes that follow in the same window.
            SQLite::Statement spend(db,
                                    "UPDATE one_time_codes SET tries_left = tries_left - 1, "
                                    "guesses_in_window = guesses_in_window + 1 "
                                    "WHERE user_id = ? AND purpose = ?");
            spend.bind(1, user_id);
            spend.bind(2, to_text(purpose));
            spend.exec();
            // Keeps the returned copy in step with the row: a code stored with 3 tries comes back
            // from its first attempt with 2.
            attempt.code.tries_left -= 1;
            attempt.state = AttemptState::Granted;
        }
        transaction.commit();
    });
    // Overrides whatever the work had set. If the commit throws after Granted, the charge was not
    // confirmed, so the attempt must not count as granted.
    if (!ok) attempt.state = AttemptState::Failed;
    return attempt;
}

// Makes the code unusable but keeps its row, so the window start and both counters still hold back
// the next store_code. Returns true as well when there is no row to blank.
bool SqliteStorage::retire_code(std::int64_t user_id, CodePurpose purpose) {
    return with_connection("retire_code", [&](SQLite::Database& db) {
        SQLite::Statement retire(db,
                                 "UPDATE one_time_codes SET code_hash = '', salt = '', payload = "
                                 "'', expires_at = 0, tries_left = 0 WHERE user_id = ? AND "
                                 "purpose = ?");
        retire.bind(1, user_id);
        retire.bind(2, to_text(purpose));
        retire.exec();
    });
}

// Unlike retire_code, this drops the window counters too, so the next store_code for this user and
// purpose starts with a full allowance.
bool SqliteStorage::delete_code(std::int64_t user_id, CodePurpose purpose) {
    return with_connection("delete_code", [&](SQLite::Database& db) {
        SQLite::Statement erase(db, "DELETE FROM one_time_codes WHERE user_id = ? AND purpose = ?");
        erase.bind(1, user_id);
        erase.bind(2, to_text(purpose));
        erase.exec();
    });
}

}  // namespace jorvo::server
