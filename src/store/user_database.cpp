/*
 * Opens a SQLite file on first use and keeps user rows in it. A public operation locks the mutex,
 * calls opened() for the one shared connection, and turns a database exception into a log line and
 * a failure result. The first call to opened() runs open(), which prepares the tables in order and
 * only then seeds the administrator, since seeding reads and writes users. The game-record and
 * analysis operations of the same class share this connection, its mutex and its single opening
 * attempt.
 */
#include "store/user_database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "base/config.h"
#include "base/log.h"
#include "store/admin_password.h"
#include "store/password_hash.h"
#include "store/user_db_schema.h"

namespace jorvo {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("store");
    return logger;
}

// Another client on the same machine may hold the file for a moment.
constexpr int BUSY_TIMEOUT_MS = 5000;

// read_user finds columns by name, so their order here is free, but each name it reads must stay
// in the list. authenticate appends two further columns to it.
constexpr const char* USER_COLUMNS =
    "id, real_name, handle_name, rank, is_admin, created_at, elo_rating, language";

// The statement must stand on a row, that is, executeStep() has just returned true. A column
// missing from the query makes getColumn throw, which the callers catch.
LocalUser read_user(SQLite::Statement& row) {
    LocalUser user;
    user.id = row.getColumn("id").getInt64();
    user.real_name = row.getColumn("real_name").getString();
    user.handle_name = row.getColumn("handle_name").getString();
    user.rank = row.getColumn("rank").getString();
    user.is_admin = row.getColumn("is_admin").getInt() != 0;
    user.created_at = row.getColumn("created_at").getString();
    user.elo_rating = row.getColumn("elo_rating").getInt();
    user.language = row.getColumn("language").getString();
    return user;
}

// Both users of this struct fill it by position, and the first four fields are all strings, so
// swapping two of them would still compile and store values in the wrong columns.
struct NewUser {
    std::string real_name;
    std::string handle_name;
    std::string password;
    std::string rank;
    int is_admin = 0;
    int elo_rating = 0;
    std::string language = "ja";
};

// Throws SQLite::Exception (a taken handle among them) and std::runtime_error.
void insert_user(SQLite::Database& db, const NewUser& user) {
    // The salt is stored beside the hash because authenticate needs the same one to check a
    // password later.
    const auto salt = make_password_salt();
    if (!salt) throw std::runtime_error("no secure random source for the password salt");
    // Nine columns but eight placeholders: the sixth column is the literal '', so is_admin, the
    // seventh, is bound at 6. The omitted id and created_at are filled in by SQLite.
    SQLite::Statement insert(db,
                             "INSERT INTO users (real_name, handle_name, password_hash, salt, "
                             "rank, password_plain, is_admin, elo_rating, language) "
                             "VALUES (?, ?, ?, ?, ?, '', ?, ?, ?)");
    insert.bind(1, user.real_name);
    insert.bind(2, user.handle_name);
    insert.bind(3, hash_password(*salt, user.password));
    insert.bind(4, *salt);
    insert.bind(5, user.rank);
    insert.bind(6, user.is_admin);
    insert.bind(7, user.elo_rating);
    insert.bind(8, user.language);
    insert.exec();
}

}  // namespace

UserDatabase::UserDatabase()
    : path_(_get_db_path()), initial_admin_password_(configured_admin_password()) {}

UserDatabase::UserDatabase(std::filesystem::path path,
                           std::optional<std::string> initial_admin_password)
    : path_(std::move(path)), initial_admin_password_(std::move(initial_admin_password)) {}

// Defined here because the header only forward-declares SQLite::Database, and the unique_ptr needs
// the complete type to delete it.
UserDatabase::~UserDatabase() = default;

// Asking is enough to trigger the opening, so the first call may create the file and wait for a
// lock on it.
bool UserDatabase::is_open() const {
    std::lock_guard lock(mutex_);
    return opened() != nullptr;
}

const std::string& UserDatabase::open_error() const {
    std::lock_guard lock(mutex_);
    // Called only for its effect: without it, asking before any operation would return an empty
    // text even for a file that cannot be opened. The returned reference outlives the lock, but
    // the text is written only during the one opening attempt, which is over by then.
    opened();
    return open_error_;
}

SQLite::Database* UserDatabase::opened() const {
    if (!open_tried_) {
        // Set before open() runs, so a failed attempt is not repeated: the object then answers
        // every operation with failure for the rest of its life.
        open_tried_ = true;
        open();
    }
    return db_.get();
}

void UserDatabase::open() const {
    try {
        // The connection stays in a local until the three schema steps have succeeded. If one
        // throws, the local closes the file and db_ stays null, which is how opened() reports
        // failure.
        auto db = std::make_unique<SQLite::Database>(
            path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, BUSY_TIMEOUT_MS);
        create_users_table(*db);
        migrate_users_table(*db);
        ensure_game_records_table(*db);
        db_ = std::move(db);
    } catch (const std::exception& e) {
        open_error_ = e.what();
        log()->error("Cannot open the local database {}: {}", path_.string(), open_error_);
        return;
    }
    try {
        ensure_game_analyses_table(*db_);
    } catch (const std::exception& e) {
        // A file that cannot gain the table (read-only, say) still serves its records.
        log()->warn("The local database {} keeps no analyses: {}", path_.string(), e.what());
    }
    // A failure here is only logged. db_ is already set, so is_open() still returns true, just
    // without a new administrator.
    try {
        seed_administrator(initial_admin_password_);
    } catch (const std::exception& e) {
        log()->error("Cannot create the administrator of the local database: {}", e.what());
    }
}

void UserDatabase::seed_administrator(const std::optional<std::string>& password) const {
    SQLite::Statement count(*db_, "SELECT COUNT(*) FROM users");
    // Any existing row stops the seeding, whether or not it is an administrator: with one ordinary
    // user the count is 1 and the password is not even looked at.
    if (!count.executeStep() || count.getColumn(0).getInt64() > 0) return;
    if (!password || password->empty()) {
        log()->warn(
            "No administrator created in the local database: no initial administrator password "
            "is configured ({} in {})",
            ADMIN_PASSWORD_SETTING, CONFIG_FILE_NAME);
        return;
    }
    insert_user(*db_, NewUser{"管理者", "admin", *password, "---", 1, 0, "ja"});
    log()->info("Created the administrator of the local database");
}

CreateUserResult UserDatabase::create_user(const std::string& real_name,
                                           const std::string& handle_name,
                                           const std::string& password, const std::string& rank,
                                           int is_admin, int elo_rating,
                                           const std::string& language) {
    std::lock_guard lock(mutex_);
    // open_error_ is read directly because the mutex is already held; open_error() would try to
    // lock it a second time.
    if (!opened()) return {false, open_error_};
    try {
        insert_user(
            *db_, NewUser{real_name, handle_name, password, rank, is_admin, elo_rating, language});
        return {true, {}};
    } catch (const SQLite::Exception& e) {
        // The extended code is needed because the primary constraint code also covers others, such
        // as NOT NULL. handle_name is the only column declared UNIQUE in users, so this code means
        // a taken handle.
        if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE) {
            return {false, HANDLE_TAKEN_MESSAGE};
        }
        log()->error("create_user failed: {}", e.what());
        return {false, e.what()};
    } catch (const std::exception& e) {
        // Reached when insert_user finds no salt, which is a std::runtime_error and not an SQLite
        // one.
        log()->error("create_user failed: {}", e.what());
        return {false, e.what()};
    }
}

// An unknown handle, a wrong password and a database failure all give nullopt; only the failure is
// logged, so the caller cannot tell them apart.
std::optional<LocalUser> UserDatabase::authenticate(const std::string& handle_name,
                                                    const std::string& password) {
    std::lock_guard lock(mutex_);
    if (!opened()) return std::nullopt;
    try {
        SQLite::Statement query(*db_, std::string("SELECT ") + USER_COLUMNS +
                                          ", password_hash, salt FROM users WHERE handle_name = ?");
        query.bind(1, handle_name);
        if (!query.executeStep()) return std::nullopt;
        if (!password_matches(query.getColumn("salt").getString(), password,
                              query.getColumn("password_hash").getString())) {
            return std::nullopt;
        }
        // The row also carries the hash and salt, but read_user copies only the USER_COLUMNS
        // fields, so neither leaves this method.
        return read_user(query);
    } catch (const std::exception& e) {
        log()->error("authenticate failed: {}", e.what());
        return std::nullopt;
    }
}

// True means that the statement ran, not that a row changed: an unknown id updates nothing and
// still gives true. Rating and rank go in one statement, so a failure cannot leave one new and the
// other old.
bool UserDatabase::update_elo(std::int64_t user_id, int new_elo, const std::string& new_rank) {
    std::lock_guard lock(mutex_);
    if (!opened()) return false;
    try {
        SQLite::Statement update(*db_, "UPDATE users SET elo_rating = ?, rank = ? WHERE id = ?");
        update.bind(1, new_elo);
        update.bind(2, new_rank);
        update.bind(3, user_id);
        update.exec();
        return true;
    } catch (const std::exception& e) {
        log()->error("update_elo failed: {}", e.what());
        return false;
    }
}

// As with update_elo, an id without a row still gives true.
bool UserDatabase::set_user_language(std::int64_t user_id, const std::string& language) {
    std::lock_guard lock(mutex_);
    if (!opened()) return false;
    try {
        SQLite::Statement update(*db_, "UPDATE users SET language = ? WHERE id = ?");
        update.bind(1, language);
        update.bind(2, user_id);
        update.exec();
        return true;
    } catch (const std::exception& e) {
        log()->error("set_user_language failed: {}", e.what());
        return false;
    }
}

std::vector<LocalUser> UserDatabase::get_all_users() {
    std::lock_guard lock(mutex_);
    std::vector<LocalUser> users;
    if (!opened()) return users;
    try {
        SQLite::Statement query(*db_,
                                std::string("SELECT ") + USER_COLUMNS + " FROM users ORDER BY id");
        while (query.executeStep()) users.push_back(read_user(query));
    } catch (const std::exception& e) {
        log()->error("get_all_users failed: {}", e.what());
        // Drops rows read before the failure, so the caller gets the whole list or an empty one,
        // never a part.
        users.clear();
    }
    return users;
}

// Deleting an absent id also gives true. Once the last row is gone, the next UserDatabase to open
// the file finds a count of 0 and seeds the administrator again if it has a password.
bool UserDatabase::delete_user(std::int64_t user_id) {
    std::lock_guard lock(mutex_);
    if (!opened()) return false;
    try {
        SQLite::Statement remove(*db_, "DELETE FROM users WHERE id = ?");
        remove.bind(1, user_id);
        remove.exec();
        return true;
    } catch (const std::exception& e) {
        log()->error("delete_user failed: {}", e.what());
        return false;
    }
}

}  // namespace jorvo
