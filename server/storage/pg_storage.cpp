#include "storage/pg_storage.h"

#include <algorithm>
#include <exception>
#include <pqxx/except>

#include "logs/server_log.h"
#include "metrics/call_timer.h"
#include "storage/pg_connection.h"
#include "storage/pg_migrations.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.storage");
    return channel;
}

}  // namespace

std::string redacted_database_uri(const std::string& uri) {
    std::string text = uri;
    // user:password@ before the host. A password may hold any character, '/', '?' and '@'
    // included, when it was not percent-encoded: everything up to the last '@' is taken for
    // the user and password (hiding too much rather than too little).
    const auto scheme = text.find("://");
    const auto start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = text.rfind('@');
    if (at != std::string::npos && at >= start) {
        const auto colon = text.find(':', start);
        if (colon != std::string::npos && colon < at)
            text.replace(colon + 1, at - colon - 1, "***");
    }
    // password=… among the query parameters (and in a key=value connection string).
    for (std::size_t found = text.find("password="); found != std::string::npos;
         found = text.find("password=", found + 1)) {
        const bool whole_key = found == 0 || text[found - 1] == '?' || text[found - 1] == '&' ||
                               text[found - 1] == ' ';
        if (!whole_key) continue;
        const auto value = found + 9;
        const auto end = std::min(text.find('&', value), text.find(' ', value));
        text.replace(value, (end == std::string::npos ? text.size() : end) - value, "***");
    }
    return text;
}

bool is_postgresql_uri(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

PgStorage::PgStorage(std::string uri, std::size_t max_connections)
    : uri_(std::move(uri)), max_connections_(max_connections < 1 ? 1 : max_connections) {}

PgStorage::~PgStorage() = default;

int PgStorage::schema_version() {
    return pg_schema_migrations().back().version;
}

std::unique_ptr<PgStorage> PgStorage::open(const std::string& uri, std::size_t max_connections) {
    std::unique_ptr<PgStorage> storage(new PgStorage(uri, max_connections));
    const auto shown = redacted_database_uri(uri);
    try {
        auto db = std::make_unique<PgConnection>(uri);
        std::string error;
        if (!pg_migrate_schema(db->database(), error)) {
            log()->error("Database {} cannot be brought up to date: {}", shown, error);
            return nullptr;
        }
        storage->idle_.push_back(std::move(db));
        storage->open_connections_ = 1;
    } catch (const std::exception& e) {
        log()->error("Cannot open database {}: {}", shown, e.what());
        return nullptr;
    }
    return storage;
}

std::unique_ptr<PgConnection> PgStorage::take_connection() {
    std::unique_lock lock(pool_mutex_);
    // Past the bound, callers wait for a connection to come back rather than open more than
    // the database allows.
    pool_free_.wait(lock, [&] { return !idle_.empty() || open_connections_ < max_connections_; });
    if (!idle_.empty()) {
        auto db = std::move(idle_.back());
        idle_.pop_back();
        return db;
    }
    ++open_connections_;
    return nullptr;  // the caller connects, outside the lock
}

void PgStorage::return_connection(std::unique_ptr<PgConnection> db) {
    {
        std::lock_guard lock(pool_mutex_);
        if (db) {
            idle_.push_back(std::move(db));
        } else {
            --open_connections_;
        }
    }
    pool_free_.notify_one();
}

void PgStorage::drop_idle_connections() {
    std::vector<std::unique_ptr<PgConnection>> dropped;
    {
        std::lock_guard lock(pool_mutex_);
        dropped.swap(idle_);
        open_connections_ -= dropped.size();
    }
    pool_free_.notify_all();
}

bool PgStorage::with_connection(const char* what, const std::function<void(SqlConnection&)>& work) {
    const metrics::CallTimer timer(metrics::instruments().storage_latency);
    for (int attempt = 0;; ++attempt) {
        auto db = take_connection();
        try {
            if (!db) db = std::make_unique<PgConnection>(uri_);
            work(*db);
            return_connection(std::move(db));
            return true;
        } catch (const pqxx::in_doubt_error& e) {
            // The connection went during the commit: the change may or may not be stored, so
            // it is neither retried nor reported as stored.
            log()->error("Storage: {} failed while committing: {}", what, e.what());
            return_connection(nullptr);
            return false;
        } catch (const std::exception& e) {
            // A connection the database closed (a restart, a fail-over) fails where its
            // transaction had not committed, so the work can run again on a new one; the idle
            // ones were most likely closed with it.
            const bool lost = db && !db->database().is_open();
            return_connection(nullptr);
            if (lost) drop_idle_connections();
            if (lost && attempt == 0) {
                log()->warn("Storage: {} lost its connection ({}); trying a new one", what,
                            e.what());
                continue;
            }
            log()->error("Storage: {} failed: {}", what, e.what());
            return false;
        }
    }
}

bool PgStorage::reachable() {
    return with_connection("readiness check",
                           [](SqlConnection& db) { db.query("SELECT 1")->step(); });
}

}  // namespace jorvo::server
