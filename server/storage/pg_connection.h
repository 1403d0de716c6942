#pragma once
// A connection to the PostgreSQL database. Statements outside a transaction commit on their
// own; a transaction runs at read committed, so the rows it reads before it writes are locked
// explicitly (row_lock), as the SQLite file's writers take turns on the whole file.

#include <memory>
#include <pqxx/connection>
#include <pqxx/transaction>

#include "storage/sql_connection.h"

namespace jorvo::server {

class PgConnection final : public SqlConnection {
  public:
    // Connects with a libpq connection URI (throws when it cannot).
    explicit PgConnection(const std::string& uri);
    ~PgConnection() override;

    pqxx::connection& database() { return db_; }

    std::unique_ptr<SqlStatement> prepare(const std::string& sql) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    const char* row_lock(RowLock lock) const override;
    const char* epoch_now() const override;
    const char* token_sequence() const override;

    // Runs `sql` in the open transaction, or on its own when there is none; a null pointer
    // among `parameters` is SQL's null.
    pqxx::result run(const std::string& sql, const std::vector<const char*>& parameters);

  private:
    pqxx::connection db_;
    std::unique_ptr<pqxx::work> transaction_;
};

}  // namespace jorvo::server
