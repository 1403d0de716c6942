/*
 * Reads an optional password from one JSON settings file picked from two folders; the overload
 * without arguments supplies the application's own folders. Whatever the reason for having no
 * usable value, the caller just gets nullopt.
 */
#include "store/admin_password.h"

#include <system_error>

#include "base/config.h"
#include "base/json_file.h"
#include "base/log.h"
#include "base/paths.h"

namespace jorvo {

namespace fs = std::filesystem;

std::optional<std::string> configured_admin_password(const fs::path& data_dir,
                                                     const fs::path& install_dir) {
    std::error_code ec;
    // Existence alone decides: a data folder file without the setting still hides the install
    // folder's file.
    const fs::path config_file = fs::exists(data_dir / CONFIG_FILE_NAME, ec)
                                     ? data_dir / CONFIG_FILE_NAME
                                     : install_dir / CONFIG_FILE_NAME;
    std::string error;
    const auto config = read_json_object(config_file, &error);
    if (!config) {
        logging::channel("store")->debug("No administrator password setting: {}", error);
        return std::nullopt;
    }
    const auto entry = config->find(ADMIN_PASSWORD_SETTING);
    // The type check comes first because get<std::string> throws on a number or null.
    if (entry == config->end() || !entry->is_string()) return std::nullopt;
    std::string password = entry->get<std::string>();
    if (password.empty()) return std::nullopt;
    return password;
}

std::optional<std::string> configured_admin_password() {
    return configured_admin_password(_get_app_data_dir(), _get_install_dir());
}

}  // namespace jorvo
