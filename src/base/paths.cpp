/*
 * Works out the program's folders from the location of the running executable and from environment
 * variables. One private check decides whether the executable sits in an installed tree, and the
 * install, engine and helper paths branch on its answer. Nothing is cached, so a call works its
 * path out anew.
 */
#include "base/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/environment.h"

namespace jorvo {

namespace fs = std::filesystem;

std::string env_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

fs::path executable_dir() {
    std::error_code ec;
    // The kernel keeps this link pointing at the running binary, so the result depends on neither
    // argv[0] nor the working directory, which serves only when the link cannot be read.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return exe.parent_path();
    return fs::current_path(ec);
}

namespace {

// PREFIX when the executable sits in PREFIX/bin of an installed program.
std::optional<fs::path> installed_prefix() {
    const fs::path exe_dir = executable_dir();
    if (exe_dir.filename() != "bin" && exe_dir.filename() != "games") return std::nullopt;
    std::error_code ec;
    const fs::path prefix = exe_dir.parent_path();
    // The folder name alone proves nothing, so a package folder must exist beside it: /usr/bin
    // gives /usr only when /usr/share/jorvo-go or /usr/lib/jorvo-server is there.
    if (fs::is_directory(prefix / "share" / "jorvo-go", ec) ||
        fs::is_directory(prefix / "lib" / "jorvo-server", ec)) {
        return prefix;
    }
    return std::nullopt;
}

}  // namespace

fs::path _get_install_dir() {
    if (auto prefix = installed_prefix()) return *prefix / "share" / "jorvo-go";
    return executable_dir();
}

fs::path engine_install_dir() {
    auto prefix = installed_prefix();
    if (!prefix) return executable_dir() / "katago";
    std::error_code ec;
    const fs::path client_engine = *prefix / "lib" / "jorvo-go" / "katago";
    // The client's engine wins when both packages are installed. The server path is returned
    // unchecked.
    if (fs::is_directory(client_engine, ec)) return client_engine;
    return *prefix / "lib" / "jorvo-server" / "katago";
}

fs::path fetch_helper_path() {
    if (auto prefix = installed_prefix()) return *prefix / "lib" / "jorvo-go" / "jorvo_fetch";
    return executable_dir() / "jorvo_fetch";
}

fs::path home_dir() {
    const std::string home = env_value("HOME");
    if (!home.empty()) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return executable_dir();
}

fs::path app_data_dir_for(const std::string& dir_name) {
    const std::string appdata = env_value("APPDATA");
    if (!appdata.empty()) return fs::path(appdata) / dir_name;
    const std::string xdg = env_value("XDG_DATA_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / dir_name;
    const std::string home = env_value("HOME");
    if (!home.empty()) return fs::path(home) / ".local" / "share" / dir_name;
    return executable_dir() / dir_name;
}

fs::path _get_app_data_dir() {
    fs::path dir = app_data_dir_for(APP_DATA_DIR_NAME());
    std::error_code ec;
    // A failed creation does not throw and the path is returned all the same, so callers cannot
    // take the folder's existence for granted.
    fs::create_directories(dir, ec);
    return dir;
}

}  // namespace jorvo
