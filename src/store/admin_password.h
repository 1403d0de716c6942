#pragma once
// Where the password of the first administrator of a new local database comes from: the
// installation's settings file, never the program itself.

#include <filesystem>
#include <optional>
#include <string>

namespace jorvo {

// The key of igo_config.json that holds it.
inline constexpr const char* ADMIN_PASSWORD_SETTING = "initial_admin_password";

// The non-empty text under ADMIN_PASSWORD_SETTING of igo_config.json in the data folder, or of
// the install folder's file when the data folder has none; nullopt otherwise.
std::optional<std::string> configured_admin_password(const std::filesystem::path& data_dir,
                                                     const std::filesystem::path& install_dir);
std::optional<std::string> configured_admin_password();

}  // namespace jorvo
