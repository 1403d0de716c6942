/*
 * Prepares the local settings file and picks the database path from it. At start-up the server
 * settings are fetched first, then a missing settings file is copied from the install folder or
 * written with defaults, and last a theme from the server is put over the local one. The database
 * path is resolved separately, and a configured path that cannot be read or fails its check gives
 * way to the file in the data folder.
 */
#include "base/config.h"

#include <iostream>
#include <system_error>

#include "base/json_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/server_settings.h"
#include "base/tcp_probe.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("config");
    return logger;
}

// Copies through a temporary file so that the target is either absent or complete, and keeps
// the source's modification time.
bool copy_settings_file(const fs::path& source, const fs::path& target) {
    // Placed in the target's own folder so that the rename below stays within one file system.
    const fs::path temporary = target.parent_path() / (target.filename().string() + ".copy-tmp");
    std::error_code ec;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        const auto modified = fs::last_write_time(source, ec);
        if (!ec) fs::last_write_time(temporary, modified, ec);
        // Failing to carry over the modification time is forgiven: the error is cleared so that
        // the rename goes ahead and alone decides the result.
        ec.clear();
        fs::rename(temporary, target, ec);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

// Changes the theme key and keeps the others. A file that exists but cannot be read as an object
// is left as it is, because writing a fresh object over it would lose the other settings; a
// missing file starts from an empty object.
void apply_server_theme(const fs::path& target, const std::string& theme) {
    std::error_code ec;
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    if (fs::exists(target, ec)) {
        std::string error;
        auto existing = read_json_object(target, &error);
        if (!existing) {
            log()->debug("Failed to update theme in local config: {}", error);
            return;
        }
        config = std::move(*existing);
    }
    auto current = config.find("theme");
    // An unchanged theme ends here, which spares a rewrite of the file at each start.
    if (current != config.end() && *current == theme) return;
    config["theme"] = theme;
    std::string error;
    if (!write_json_atomically(target, config, &error)) {
        log()->debug("Failed to update theme in local config: {}", error);
    }
}

}  // namespace

fs::path config_file_path() {
    return _get_app_data_dir() / CONFIG_FILE_NAME;
}

void init_config_files(const fs::path& data_dir, const fs::path& install_dir,
                       const nlohmann::json& server_theme) {
    const fs::path target = data_dir / CONFIG_FILE_NAME;
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        const fs::path source = install_dir / CONFIG_FILE_NAME;
        if (fs::exists(source, ec)) {
            if (!copy_settings_file(source, target)) {
                log()->warn("Failed to copy config from install dir");
            }
        } else {
            const nlohmann::ordered_json defaults = {{"theme", "light"}, {"language", "ja"}};
            if (!write_json_atomically(target, defaults)) {
                log()->warn("Failed to create default config");
            }
        }
    }
    // Comparing JSON null or a number with a text is simply false, so the conversion to a string
    // below is reached only for a real string.
    if (server_theme == "dark" || server_theme == "light") {
        apply_server_theme(target, server_theme.get<std::string>());
    }
}

void _init_config_if_needed() {
    _fetch_server_settings();
    // The theme comes from the fetch just made: looking it up again would repeat a failed fetch
    // and double the wait when the server is unreachable.
    const auto settings = server_settings_snapshot();
    nlohmann::json theme = nullptr;
    if (settings && settings->contains("theme")) theme = (*settings)["theme"];
    init_config_files(_get_app_data_dir(), _get_install_dir(), theme);
}

fs::path resolve_db_path(const fs::path& data_dir, const fs::path& install_dir, int share_port) {
    const fs::path fallback = data_dir / "igo_users.db";
    std::error_code ec;
    const fs::path config_file = fs::exists(data_dir / CONFIG_FILE_NAME, ec)
                                     ? data_dir / CONFIG_FILE_NAME
                                     : install_dir / CONFIG_FILE_NAME;
    std::string error;
    const auto config = read_json_object(config_file, &error);
    if (!config) {
        log()->warn("Failed to read db_path from config: {}", error);
        return fallback;
    }
    const auto entry = config->find("db_path");
    if (entry == config->end() || entry->is_null()) return fallback;
    if (!entry->is_string()) {
        log()->warn("Failed to read db_path from config: db_path is not a text");
        return fallback;
    }
    const std::string path = entry->get<std::string>();
    if (path.empty()) return fallback;

    bool accepted = false;
    // A network path starts with two backslashes. The loop drops each adjacent pair and keeps
    // single ones, so \\nas\share\igo.db becomes nas\share\igo.db, and the part before the first
    // backslash gives the host nas.
    if (path.starts_with("\\\\")) {
        std::string rest;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') {
                ++i;
                continue;
            }
            rest.push_back(path[i]);
        }
        const std::string host = rest.substr(0, rest.find('\\'));
        accepted =
            !host.empty() && tcp_port_answers(host, share_port, std::chrono::milliseconds(500));
    } else {
        const fs::path parent = fs::path(path).parent_path();
        // Only the folder has to exist, not the database file itself. A bare name such as users.db
        // has an empty parent and is turned down.
        accepted = !parent.empty() && fs::is_directory(parent, ec);
    }
    if (!accepted) {
        std::cout << "[WARN] db_path not accessible: " << path << " -> using local DB" << std::endl;
        return fallback;
    }
    return path;
}

fs::path _get_db_path() {
    return resolve_db_path(_get_app_data_dir(), _get_install_dir());
}

}  // namespace jorvo
