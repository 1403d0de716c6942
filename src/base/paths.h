#pragma once
// Where the program lives and where it keeps its files.

#include <filesystem>
#include <string>

namespace jorvo {

// The folder of the running executable.
std::filesystem::path executable_dir();

// The install folder, which holds the images, sounds and settings that come with the program:
// the executable's folder (a staged or unpacked tree), or, for a program installed as Linux
// programs are (the executable in PREFIX/bin or PREFIX/games, beside PREFIX/share/jorvo-go),
// that share folder.
std::filesystem::path _get_install_dir();

// The engine folder (the engine as `katago` with its settings): "katago" in the install folder
// of a staged tree; PREFIX/lib/jorvo-go/katago (else PREFIX/lib/jorvo-server/katago, the
// server package's) for an installed program, since an executable has no place under share/.
std::filesystem::path engine_install_dir();

// The client's fetch helper: jorvo_fetch beside the executable of a staged tree,
// PREFIX/lib/jorvo-go/jorvo_fetch for an installed program.
std::filesystem::path fetch_helper_path();

// The per-user data folder, created when missing (on every call): $APPDATA/<name> when APPDATA
// is set, else $XDG_DATA_HOME/<name>, else ~/.local/share/<name>, else beside the executable.
// <name> is APP_DATA_DIR_NAME of the environment.
std::filesystem::path _get_app_data_dir();

// The same rule for a given folder name, without creating anything.
std::filesystem::path app_data_dir_for(const std::string& dir_name);

// The user's home folder ($HOME, else the password database), where the updater and engine
// logs are written.
std::filesystem::path home_dir();

// The value of an environment variable, empty when unset.
std::string env_value(const char* name);

}  // namespace jorvo
