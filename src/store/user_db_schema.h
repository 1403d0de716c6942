#pragma once
// Tables of the local database and the upgrades that bring files of earlier versions up to
// date. These functions throw SQLite::Exception; UserDatabase catches and reports.

#include <set>
#include <string>

namespace SQLite {
class Database;
}

namespace jorvo {

// Creates `users` with the columns of the first version (id .. created_at) when missing.
void create_users_table(SQLite::Database& db);

// Adds password_plain, elo_rating (filled from each row's rank) and language when missing.
void migrate_users_table(SQLite::Database& db);

void ensure_game_records_table(SQLite::Database& db);

// Whole-game analyses by the key of the game they judge (analysed_game_key), in the compact
// form records carry (encode_game_analysis). A table of its own, so files of earlier versions
// gain it without any other change and earlier versions go on reading the rest.
void ensure_game_analyses_table(SQLite::Database& db);

std::set<std::string> table_columns(SQLite::Database& db, const std::string& table);

}  // namespace jorvo
