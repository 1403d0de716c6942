/*
 * Lends pooled connections to one SQLite file to the storage's operations. Opening checks the
 * file, migrates its schema and puts the first connection in the pool, so later work finds a
 * current schema. Each piece of work then takes an idle connection or opens another, runs, and
 * gives it back. A standard exception becomes a logged false result, and its connection is closed
 * instead of pooled.
 */
#include "storage/sqlite_storage.h"

#include <exception>

#include "logs/server_log.h"
#include "metrics/call_timer.h"
#include "storage/migrations.h"
#include "storage/sqlite_connection.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.storage");
    return channel;
}

}  // namespace

SqliteStorage::SqliteStorage(std::filesystem::path file) : file_(std::move(file)) {}

SqliteStorage::~SqliteStorage() = default;

int SqliteStorage::schema_version() {
    // Relies on a list of migrations that is not empty and ends with the newest version.
    return schema_migrations().back().version;
}

std::unique_ptr<SqliteStorage> SqliteStorage::open(const std::filesystem::path& file) {
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage(file));
    try {
        auto db = std::make_unique<SqliteConnection>(file);
        if (db->database().execAndGet("PRAGMA quick_check").getString() != "ok") {
            log()->error("Database {} fails its check", file.string());
            return nullptr;
        }
        std::string error;
        if (!migrate_schema(db->database(), error)) {
            log()->error("Database {} cannot be brought up to date: {}", file.string(), error);
            return nullptr;
        }
        storage->idle_.push_back(std::move(db));
    } catch (const std::exception& e) {
        log()->error("Cannot open database {}: {}", file.string(), e.what());
        return nullptr;
    }
    return storage;
}

// The mutex guards only the pool, not the work, so threads run side by side on separate
// connections. Idle connections are not closed here: three calls at once can leave three in the
// pool.
bool SqliteStorage::with_connection(const char* what,
                                    const std::function<void(SqlConnection&)>& work) {
    const metrics::CallTimer timer(metrics::instruments().storage_latency);
    std::unique_ptr<SqliteConnection> db;
    try {
        {
            std::lock_guard lock(pool_mutex_);
            if (!idle_.empty()) {
                db = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!db) db = std::make_unique<SqliteConnection>(file_);
        work(*db);
    } catch (const std::exception& e) {
        log()->error("Storage: {} failed: {}", what, e.what());
        // A connection that failed may be in an unknown state; a fresh one replaces it.
        return false;
    }
    std::lock_guard lock(pool_mutex_);
    idle_.push_back(std::move(db));
    return true;
}

bool SqliteStorage::reachable() {
    return with_connection("readiness check", [](SqlConnection& db) {
        db.query("SELECT count(*) FROM sqlite_master")->step();
    });
}

}  // namespace jorvo::server
