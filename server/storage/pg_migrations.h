#pragma once
// Schema versions of the server database on PostgreSQL: the same versions as the SQLite file,
// in PostgreSQL's own types. The version lives in the table jorvo_schema; each step runs in its
// own transaction under an advisory lock, so processes starting together migrate once.

#include <pqxx/connection>
#include <string>
#include <vector>

#include "storage/migrations.h"

namespace jorvo::server {

const std::vector<Migration>& pg_schema_migrations();

// Brings the database up to the newest version; false with `error` set when it is newer than
// this program knows or a step fails (that step is rolled back).
bool pg_migrate_schema(pqxx::connection& db, std::string& error);

}  // namespace jorvo::server
