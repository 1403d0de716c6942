#include "storage/sqlite_connection.h"

#include <SQLiteCpp/Statement.h>

#include <cctype>

namespace jorvo::server {

namespace {

constexpr int kBusyTimeoutMs = 15000;

class SqliteStatement final : public SqlStatement {
  public:
    SqliteStatement(SQLite::Database& db, const std::string& sql) : statement_(db, sql) {}

    void bind(int index, std::int64_t value) override { statement_.bind(index, value); }
    void bind(int index, double value) override { statement_.bind(index, value); }
    void bind(int index, const std::string& value) override { statement_.bind(index, value); }
    void bind_null(int index) override { statement_.bind(index); }
    using SqlStatement::bind;

    bool step() override { return statement_.executeStep(); }
    int exec() override {
        const int changed = statement_.exec();
        statement_.reset();
        return changed;
    }
    void reset() override { statement_.reset(); }

    bool is_null(int column) const override { return statement_.isColumnNull(column); }
    std::int64_t int64(int column) const override {
        return statement_.getColumn(column).getInt64();
    }
    double real(int column) const override { return statement_.getColumn(column).getDouble(); }
    std::string text(int column) const override { return statement_.getColumn(column).getString(); }

  private:
    SQLite::Statement statement_;
};

}  // namespace

std::string sqlite_parameters(const std::string& sql) {
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote closes and reopens: the same text
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$' && i + 1 < sql.size() &&
                   std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            out += '?';
            continue;
        }
        out += c;
    }
    return out;
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file)
    : db_(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
          kBusyTimeoutMs) {
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = FULL");
    db_.exec("PRAGMA foreign_keys = ON");
}

std::unique_ptr<SqlStatement> SqliteConnection::prepare(const std::string& sql) {
    return std::make_unique<SqliteStatement>(db_, sqlite_parameters(sql));
}

void SqliteConnection::begin() {
    // The write lock first: no other writer can come between this transaction's reads and its
    // writes, and two transactions never wait for each other's lock.
    db_.exec("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() {
    db_.exec("COMMIT");
}

void SqliteConnection::rollback() noexcept {
    try {
        db_.exec("ROLLBACK");
    } catch (...) {
        // Nothing was left to roll back (SQLite ends some failed transactions itself).
    }
}

const char* SqliteConnection::row_lock(RowLock) const {
    return "";
}

const char* SqliteConnection::epoch_now() const {
    // Text of digits, which the INTEGER columns it is written to store as a number.
    return "strftime('%s', 'now')";
}

const char* SqliteConnection::token_sequence() const {
    return "rowid";  // SQLite numbers every row of a table in the order it was stored
}

}  // namespace jorvo::server
