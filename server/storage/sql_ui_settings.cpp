// Per-user UI settings.

#include "storage/sql_connection.h"
#include "storage/sql_storage.h"

namespace jorvo::server {

// Reads and writes a user's UI settings, one row for each key. A key stored with NULL comes back
// in the map as nullopt, while a key with no row is not in the map at all. A write puts its keys
// in one transaction and counts the user's rows before the commit, so it stores all of its keys or
// none.
Lookup<UiSettingsMap> SqlStorage::ui_settings(std::int64_t user_id) {
    Lookup<UiSettingsMap> result;
    result.failed = !with_connection("ui_settings", [&](SqlConnection& db) {
        auto query =
            db.query("SELECT combined_key, value FROM ui_settings WHERE user_id = $1", user_id);
        UiSettingsMap settings;
        while (query->step()) {
            settings[query->text(0)] =
                query->is_null(1) ? std::nullopt : std::optional<std::string>(query->text(1));
        }
        result.value = std::move(settings);
    });
    return result;
}

// Merges into what is stored: keys that `settings` does not name keep their values.
UiWriteResult SqlStorage::put_ui_settings(std::int64_t user_id, const UiSettingsMap& settings,
                                          std::size_t max_keys) {
    UiWriteResult outcome = UiWriteResult::Failed;
    with_connection("put_ui_settings", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        // Two writes of one user at once must not both pass the count.
        db.lock_row("SELECT 1 FROM users WHERE id = $1", user_id, RowLock::NoKeyUpdate);
        auto upsert = db.prepare(
            "INSERT INTO ui_settings (user_id, combined_key, value) VALUES ($1, $2, $3) "
            "ON CONFLICT (user_id, combined_key) DO UPDATE SET value = excluded.value");
        for (const auto& [key, value] : settings) {
            upsert->bind_all(user_id, key, value);
            upsert->exec();
        }
        // Counting after the writes lets a full set be changed: with a limit of 3 and 3 rows, a
        // new value for an old key still counts 3, while a new key counts 4 and undoes the whole
        // call.
        auto count = db.query("SELECT COUNT(*) FROM ui_settings WHERE user_id = $1", user_id);
        count->step();
        if (static_cast<std::size_t>(count->int64(0)) > max_keys) {
            outcome = UiWriteResult::TooMany;
            return;  // the transaction rolls back
        }
        transaction.commit();
        outcome = UiWriteResult::Stored;
    });
    return outcome;
}

}  // namespace jorvo::server
