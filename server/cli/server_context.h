#pragma once
// Everything the server runs on, opened from one data folder; shared by `serve` and `admin`.

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/account_service.h"
#include "accounts/login_throttle.h"
#include "logs/log_store.h"
#include "mail/mailer.h"
#include "settings/data_folder.h"
#include "settings/json_file.h"
#include "storage/storage.h"
#include "tournaments/tournament_service.h"

namespace jorvo::server {

struct ServerContext {
    DataFolder folder;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<JsonFile> public_settings;
    std::unique_ptr<JsonFile> server_config;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<LoginThrottle> throttle;
    std::unique_ptr<AccountService> accounts;
    std::unique_ptr<TournamentService> tournaments;
    std::unique_ptr<LogStore> client_logs;

    ServerConfig config() const;

    // Creates the folder and its files as needed and opens the database; nothing (with the
    // reason in `error`) when any of it fails. `database`, when not empty, is a PostgreSQL URI
    // (postgresql://…) used in place of the folder's SQLite file; empty, the "database" entry
    // of the server configuration is used if it has one.
    static std::unique_ptr<ServerContext> open(const std::filesystem::path& root,
                                               std::string& error,
                                               const std::string& database = {});
};

}  // namespace jorvo::server
