#pragma once
// The storage in a PostgreSQL database, for deployments where several server processes share
// one store: parameterised statements only, each change in one transaction, schema migrated by
// version on open. Connections are pooled and created on demand up to a bound.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/sql_storage.h"

namespace jorvo::server {

class PgConnection;

class PgStorage final : public SqlStorage {
  public:
    static constexpr std::size_t kDefaultMaxConnections = 16;

    // Connects with a libpq connection URI (postgresql://…) and brings the schema up to date;
    // nullptr (logged) when the server cannot be reached or its schema is newer than this
    // program.
    static std::unique_ptr<PgStorage> open(const std::string& uri,
                                           std::size_t max_connections = kDefaultMaxConnections);
    ~PgStorage() override;

    static int schema_version();

    bool reachable() override;

  protected:
    // Work whose connection was closed by the database before it committed runs once more on
    // a new connection.
    bool with_connection(const char* what,
                         const std::function<void(SqlConnection&)>& work) override;

  private:
    PgStorage(std::string uri, std::size_t max_connections);

    // An idle connection, or nullptr with a place in the bound kept for a new one.
    std::unique_ptr<PgConnection> take_connection();
    // Gives a connection back, or with nullptr the place of one that was closed.
    void return_connection(std::unique_ptr<PgConnection> db);
    void drop_idle_connections();

    std::string uri_;
    std::size_t max_connections_;
    std::mutex pool_mutex_;
    std::condition_variable pool_free_;
    std::size_t open_connections_ = 0;
    std::vector<std::unique_ptr<PgConnection>> idle_;
};

// The URI with any password replaced, for logs and messages.
std::string redacted_database_uri(const std::string& uri);

// Whether `text` names a PostgreSQL database rather than a file.
bool is_postgresql_uri(const std::string& text);

}  // namespace jorvo::server
