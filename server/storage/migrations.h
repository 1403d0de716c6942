#pragma once
// Schema versions of the server database. The version lives in SQLite's user_version; each
// step runs in its own transaction, so a crash leaves the file at one version or the next.

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace jorvo::server {

struct Migration {
    int version;
    const char* sql;
};

const std::vector<Migration>& schema_migrations();

// Brings the database up to the newest version; false with `error` set when it is newer than
// this program knows or a step fails (that step is rolled back).
bool migrate_schema(SQLite::Database& db, std::string& error);

}  // namespace jorvo::server
