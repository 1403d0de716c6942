// Per-user UI settings of the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

// A user without stored settings gets an empty map, not an empty value, so a caller that has
// checked failed can dereference the result.
Lookup<UiSettingsMap> SqliteStorage::ui_settings(std::int64_t user_id) {
    Lookup<UiSettingsMap> result;
    result.failed = !with_connection("ui_settings", [&](SQLite::Database& db) {
        SQLite::Statement query(db,
                                "SELECT combined_key, value FROM ui_settings WHERE user_id = ?");
        query.bind(1, user_id);
        UiSettingsMap settings;
        while (query.executeStep()) {
            // A null value is a key that exists with nothing in it, which is different from a key
            // that is absent, so it is kept in the map as nullopt.
            auto value = query.getColumn(1);
            settings[query.getColumn(0).getString()] =
                value.isNull() ? std::nullopt : std::optional<std::string>(value.getString());
        }
        result.value = std::move(settings);
    });
    return result;
}

// Merges the given pairs into what is stored: existing keys are overwritten and keys not mentioned
// stay.
UiWriteResult SqliteStorage::put_ui_settings(std::int64_t user_id, const UiSettingsMap& settings,
                                             std::size_t max_keys) {
    UiWriteResult outcome = UiWriteResult::Failed;
    with_connection("put_ui_settings", [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement upsert(db,
                                 "INSERT INTO ui_settings (user_id, combined_key, value) VALUES "
                                 "(?, ?, ?) ON CONFLICT(user_id, combined_key) DO UPDATE SET "
                                 "value = excluded.value");
        for (const auto& [key, value] : settings) {
            upsert.bind(1, user_id);
            upsert.bind(2, key);
            if (value) {
                upsert.bind(3, *value);
            } else {
                // Binds null explicitly, since the value of the previous pair would otherwise
                // still be bound after the reset.
                upsert.bind(3);
            }
            upsert.exec();
            upsert.reset();
        }
        // Counted after the writes, so overwritten keys are not counted twice. With a limit of 3
        // and keys a and b stored, writing b and c gives 3 and is kept, while writing c and d
        // gives 4 and is refused as a whole.
        SQLite::Statement count(db, "SELECT COUNT(*) FROM ui_settings WHERE user_id = ?");
        count.bind(1, user_id);
        count.executeStep();
        if (static_cast<std::size_t>(count.getColumn(0).getInt64()) > max_keys) {
            outcome = UiWriteResult::TooMany;
            return;  // the transaction rolls back
        }
        transaction.commit();
        outcome = UiWriteResult::Stored;
    });
    return outcome;
}

}  // namespace jorvo::server
