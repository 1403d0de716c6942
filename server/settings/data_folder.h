#pragma once
// Where the server keeps everything: one folder given on the command line.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "settings/json_file.h"
#include "settings/request_limits.h"

namespace jorvo::server {

struct DataFolder {
    std::filesystem::path root;

    std::filesystem::path database() const { return root / "jorvo_server.db"; }
    // Served to every client as it stands.
    std::filesystem::path public_settings() const { return root / "settings.json"; }
    // The server's own configuration (mail transport and limits); never served.
    std::filesystem::path server_config() const { return root / "server_config.json"; }
    std::filesystem::path outbox() const { return root / "outbox"; }
    std::filesystem::path client_logs() const { return root / "client_logs"; }

    // Creates the folder; false (logged) when it cannot.
    bool prepare() const;
};

nlohmann::json default_public_settings();
nlohmann::json default_server_config();

// The server configuration as values, with the defaults filling what is absent or unusable.
struct ServerConfig {
    std::string mail_from = "Jorvo GO <noreply@localhost>";
    std::string smtp_url;  // empty: mail goes to the outbox folder
    std::string smtp_user;
    std::string smtp_password;  // the environment variable JORVO_SMTP_PASSWORD wins
    std::int64_t token_lifetime_s = 30LL * 24 * 3600;
    std::uint64_t client_log_quota_bytes = 1024ULL * 1024 * 1024;
    RequestLimits limits;
};

ServerConfig read_server_config(const nlohmann::json& object);

}  // namespace jorvo::server
