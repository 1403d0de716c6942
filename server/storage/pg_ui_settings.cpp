// Per-user UI settings of the PostgreSQL storage.

#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

// A user with no stored rows gets an empty map with failed unset; failed is set only when
// with_connection reports that the read did not go through.
Lookup<UiSettingsMap> PgStorage::ui_settings(std::int64_t user_id) {
    Lookup<UiSettingsMap> result;
    result.failed = !with_connection("ui_settings", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT combined_key, value FROM ui_settings WHERE user_id = $1", user_id);
        UiSettingsMap settings;
        for (const auto& row : rows) {
            // A NULL in the column becomes nullopt, so a key stored without a value stays distinct
            // from one holding an empty string.
            settings[row[0].as<std::string>()] =
                row[1].is_null() ? std::nullopt
                                 : std::optional<std::string>(row[1].as<std::string>());
        }
        result.value = std::move(settings);
    });
    return result;
}

// Merges the given keys into the stored ones; keys not named in settings keep their values.
UiWriteResult PgStorage::put_ui_settings(std::int64_t user_id, const UiSettingsMap& settings,
                                         std::size_t max_keys) {
    UiWriteResult outcome = UiWriteResult::Failed;
    with_connection("put_ui_settings", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // Two writes of one user at once must not both pass the count.
        tx.exec_params("SELECT 1 FROM users WHERE id = $1 FOR NO KEY UPDATE", user_id);
        for (const auto& [key, value] : settings) {
            tx.exec_params(
                "INSERT INTO ui_settings (user_id, combined_key, value) VALUES ($1, $2, $3) "
                "ON CONFLICT (user_id, combined_key) DO UPDATE SET value = excluded.value",
                user_id, key, value ? value->c_str() : static_cast<const char*>(nullptr));
        }
        // Counting after the upserts is what tells new keys from overwritten ones. With max_keys
        // 100 and 98 stored, five keys of which four exist give 99 and fit; three new ones give
        // 101, and none of them is kept.
        const auto count =
            tx.exec_params1("SELECT COUNT(*) FROM ui_settings WHERE user_id = $1", user_id)[0]
                .as<std::int64_t>();
        if (static_cast<std::size_t>(count) > max_keys) {
            outcome = UiWriteResult::TooMany;
            return;  // the transaction rolls back
        }
        tx.commit();
        // Set only after the commit, so a commit that throws leaves Failed.
        outcome = UiWriteResult::Stored;
    });
    return outcome;
}

}  // namespace jorvo::server
