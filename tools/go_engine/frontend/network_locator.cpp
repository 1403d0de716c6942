/*
 * Chooses the network file, taking the -model argument if it is a network itself and otherwise
 * asking installed_network_path to look through a list of folders.
 */
#include "network_locator.h"

#include <cstdlib>
#include <vector>

#include "engine/network_files.h"

namespace jorvo::go_engine {

namespace fs = std::filesystem;

fs::path default_home_data_dir() {
    const char* home = std::getenv("HOME");
    // An unset HOME and an empty one are treated alike.
    return user_katago_data_dir(home && *home ? fs::path(home) : fs::temp_directory_path(),
                                "JorvoGo");
}

std::optional<fs::path> locate_network(const NetworkSearch& search) {
    if (!search.model_argument.empty() && is_katago_network_file(search.model_argument)) {
        return search.model_argument;
    }
    std::vector<fs::path> dirs;
    // A bare file name has no parent, so no empty path enters the list.
    if (search.model_argument.has_parent_path())
        dirs.push_back(search.model_argument.parent_path());
    dirs.push_back(search.engine_dir);
    dirs.push_back(search.home_data_dir);
    return installed_network_path(dirs);
}

}  // namespace jorvo::go_engine
