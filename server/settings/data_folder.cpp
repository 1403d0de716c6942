/*
 * Creates the data folder and converts between ServerConfig and its JSON form.
 * default_server_config turns the struct's defaults into keys an administrator can edit, and
 * read_server_config starts from the same defaults and replaces those for which the object holds a
 * usable value. The two sides use different units: days and megabytes in the JSON, seconds and
 * bytes in the struct.
 */
#include "settings/data_folder.h"

#include <cstdlib>

#include "logs/server_log.h"

namespace jorvo::server {

bool DataFolder::prepare() const {
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so only the error code
    // tells a failure.
    std::filesystem::create_directories(root, ec);
    if (ec) {
        server_channel("server")->error("Cannot create the data folder {}: {}", root.string(),
                                        ec.message());
        return false;
    }
    return true;
}

nlohmann::json default_public_settings() {
    return {
        {"offer_timeout_sec", 180},      {"fischer_main_time", 300},
        {"fischer_increment", 10},       {"board_frame_height", 0.78},
        {"board_frame_width", 0.6},      {"match_apply_height", 0.4},
        {"match_apply_width", 0.6},      {"challenge_accept_height", 0.4},
        {"challenge_accept_width", 0.6}, {"sakura_dialog_height", 0.36},
    };
}

nlohmann::json default_server_config() {
    const ServerConfig defaults;
    nlohmann::json config = {
        {"mail_from", defaults.mail_from},
        {"smtp_url", ""},
        {"smtp_user", ""},
        {"token_lifetime_days", defaults.token_lifetime_s / (24 * 3600)},
        {"client_log_quota_mb", defaults.client_log_quota_bytes / (1024 * 1024)},
    };
    config.update(request_limits_json(defaults.limits));
    return config;
}

ServerConfig read_server_config(const nlohmann::json& object) {
    ServerConfig config;
    auto text = [&](const char* key, std::string& target) {
        auto found = object.find(key);
        if (found != object.end() && found->is_string()) target = found->get<std::string>();
    };
    text("mail_from", config.mail_from);
    text("smtp_url", config.smtp_url);
    text("smtp_user", config.smtp_user);
    text("smtp_password", config.smtp_password);
    // A variable that is set but empty counts as absent, so the file's password stays in force.
    if (const char* password = std::getenv("JORVO_SMTP_PASSWORD"); password && *password) {
        config.smtp_password = password;
    }
    if (auto days = object.find("token_lifetime_days");
        days != object.end() && days->is_number() && days->get<double>() > 0) {
        // The product is computed as a double and cast last, so fractions of a day work: 0.5 gives
        // 43200 seconds.
        config.token_lifetime_s = static_cast<std::int64_t>(days->get<double>() * 24 * 3600);
    }
    if (auto quota = object.find("client_log_quota_mb");
        quota != object.end() && quota->is_number() && quota->get<double>() > 0) {
        config.client_log_quota_bytes =
            static_cast<std::uint64_t>(quota->get<double>() * 1024 * 1024);
    }
    config.limits = read_request_limits(object);
    return config;
}

}  // namespace jorvo::server
