#pragma once
// The storage in one SQLite file (see SqliteConnection): parameterised statements only, schema
// migrated by version on open, connections pooled.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/sql_storage.h"

namespace jorvo::server {

class SqliteConnection;

class SqliteStorage final : public SqlStorage {
  public:
    // Opens or creates the file and brings its schema up to date; nullptr (logged) when the
    // file cannot be opened, is not a database of ours, or is newer than this program.
    static std::unique_ptr<SqliteStorage> open(const std::filesystem::path& file);
    // Must be defined where SQLite::Database is a complete type: destroying idle_ deletes
    // connections, which a forward declaration does not allow.
    ~SqliteStorage() override;

    static int schema_version();

    bool reachable() override;

  protected:
    bool with_connection(const char* what,
                         const std::function<void(SqlConnection&)>& work) override;

  private:
    // Private, so that callers go through open, which can answer nullptr where a constructor could
    // only throw.
    explicit SqliteStorage(std::filesystem::path file);

    std::filesystem::path file_;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace jorvo::server
