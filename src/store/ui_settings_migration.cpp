/*
 * Copies the rows of an old SQLite table into the cached JSON settings and saves them. The rows
 * are all read before the cache is touched, so a database error halfway changes nothing. An
 * existing JSON file stops the migration, so it has to run before the first save of that file.
 */
#include "store/ui_settings_migration.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "base/log.h"
#include "store/ui_settings_file.h"

namespace jorvo::ui_settings {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("ui_settings");
    return logger;
}

struct OldRow {
    std::string screen_name;
    std::string key;
    nlohmann::ordered_json value;
};

// Parses with exceptions switched off: the text 12 becomes a number, while the text dark is not
// JSON and stays a string. SQL NULL becomes JSON null.
nlohmann::ordered_json parse_old_value(const SQLite::Column& column) {
    if (column.isNull()) return nullptr;
    const std::string text = column.getString();
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return text;
    return parsed;
}

std::vector<OldRow> read_old_rows(const fs::path& db_path) {
    std::vector<OldRow> rows;
    // Read-only mode neither creates a missing database nor alters the old one. SQLite errors are
    // thrown to migrate_from_sqlite.
    SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT screen_name, key, value FROM ui_settings");
    while (query.executeStep()) {
        const auto screen = query.getColumn("screen_name");
        const auto key = query.getColumn("key");
        // Without a screen name or key the value has no place in the JSON layout.
        if (screen.isNull() || key.isNull()) continue;
        rows.push_back(
            {screen.getString(), key.getString(), parse_old_value(query.getColumn("value"))});
    }
    return rows;
}

}  // namespace

int migrate_from_sqlite(const fs::path& db_path, const fs::path& json_path) {
    // Held from the existence check to the write, so no other holder of this lock can save the
    // file in between.
    std::lock_guard lock(ui_settings_lock());
    std::error_code ec;
    // An error while checking counts as "may exist", so a file that cannot be examined is left
    // alone.
    if (fs::exists(json_path, ec) || ec) return 0;
    if (!db_path.string().ends_with(".db") || !fs::exists(db_path, ec)) return 0;
    std::vector<OldRow> rows;
    try {
        rows = read_old_rows(db_path);
    } catch (const std::exception& e) {
        log()->debug("No ui_settings migration from {}: {}", db_path.string(), e.what());
        return 0;
    }
    // Leaving here avoids creating an empty JSON file.
    if (rows.empty()) return 0;
    nlohmann::ordered_json& settings = cached_settings(json_path);
    std::set<std::string> screens;
    for (auto& row : rows) {
        nlohmann::ordered_json& screen = screen_object(settings, row.screen_name);
        // A value this run saved before the file existed is newer than the old table's.
        if (!screen.contains(row.key)) screen[row.key] = std::move(row.value);
        screens.insert(row.screen_name);
    }
    write_cached_settings(json_path);
    log()->info("Migrated {} ui_settings namespaces from SQLite to JSON: {}", screens.size(),
                json_path.string());
    // Counts the rows read, including those whose key the cache already held.
    return static_cast<int>(rows.size());
}

}  // namespace jorvo::ui_settings
