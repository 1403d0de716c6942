#pragma once
// The storage's queries, written once for the SQLite file and the PostgreSQL database: each
// runs on a connection that the database's own storage lends it (its pool, its way of opening
// and its schema migrations are its own).

#include <functional>

#include "storage/storage.h"

namespace jorvo::server {

class SqlConnection;

class SqlStorage : public Storage {
  public:
    Lookup<UiSettingsMap> ui_settings(std::int64_t user_id) override;
    UiWriteResult put_ui_settings(std::int64_t user_id, const UiSettingsMap& settings,
                                  std::size_t max_keys) override;

    Lookup<std::int64_t> add_record(const NewGameRecord& record) override;
    Lookup<std::vector<GameRecord>> records_of(const std::string& handle_name, int limit) override;
    Lookup<GameRecord> record(std::int64_t game_id) override;

  protected:
    // Runs `work` on a connection of the pool; false (logged with `what`) when it throws. A
    // transaction `work` begins and does not commit is rolled back. `work` may run more than
    // once (a connection the database closed is replaced), so it sets its results afresh
    // each time it runs.
    virtual bool with_connection(const char* what,
                                 const std::function<void(SqlConnection&)>& work) = 0;
};

}  // namespace jorvo::server
