#pragma once
// The local settings file igo_config.json and the path of the local user database.

#include <filesystem>
#include <nlohmann/json.hpp>

namespace jorvo {

inline constexpr const char* CONFIG_FILE_NAME = "igo_config.json";

// igo_config.json in the data folder.
std::filesystem::path config_file_path();

// Start-up: fetches the server settings (at most 5 seconds), makes sure the data folder holds a
// settings file and applies a theme the server imposes.
void _init_config_if_needed();

// The settings-file part of the above for given folders. `server_theme` is the server
// setting "theme" (null when none); only "dark" and "light" are applied.
void init_config_files(const std::filesystem::path& data_dir,
                       const std::filesystem::path& install_dir,
                       const nlohmann::json& server_theme);

// Path of the local user database: `db_path` of the settings file when it is reachable,
// otherwise igo_users.db in the data folder.
std::filesystem::path _get_db_path();

// The same for given folders; `share_port` is the port probed on a network share's host.
std::filesystem::path resolve_db_path(const std::filesystem::path& data_dir,
                                      const std::filesystem::path& install_dir,
                                      int share_port = 445);

}  // namespace jorvo
