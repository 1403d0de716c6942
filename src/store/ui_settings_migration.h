#pragma once
// The one-time move of an earlier installation's SQLite `ui_settings` table into the JSON file.

#include <filesystem>

namespace jorvo::ui_settings {

// Runs only when `json_path` does not exist and `db_path` ends in ".db" and exists. Values are
// parsed as JSON (a text that is not JSON stays text). The old file is left in place. Any
// failure skips the migration quietly. Returns the number of rows moved.
int migrate_from_sqlite(const std::filesystem::path& db_path,
                        const std::filesystem::path& json_path);

}  // namespace jorvo::ui_settings
