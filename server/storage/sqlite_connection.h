#pragma once
// A connection to the SQLite file: write-ahead log, full synchronisation (an acknowledged change
// survives a crash), foreign keys on. A transaction takes the file's write lock at its start,
// so writers take turns on the whole file and rows need no locks of their own.

#include <SQLiteCpp/Database.h>

#include <filesystem>

#include "storage/sql_connection.h"

namespace jorvo::server {

class SqliteConnection final : public SqlConnection {
  public:
    // Opens or creates the file (throws when it cannot).
    explicit SqliteConnection(const std::filesystem::path& file);

    SQLite::Database& database() { return db_; }

    std::unique_ptr<SqlStatement> prepare(const std::string& sql) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    const char* row_lock(RowLock lock) const override;
    const char* epoch_now() const override;
    const char* token_sequence() const override;

  private:
    SQLite::Database db_;
};

// `sql` with its parameters $N written as SQLite's ?N (quoted text and names left alone).
std::string sqlite_parameters(const std::string& sql);

}  // namespace jorvo::server
