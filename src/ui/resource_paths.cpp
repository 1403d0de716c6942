/*
 * Resolves the install folder, an override or else the default, under one mutex and returns
 * copies, so callers hold no reference into the shared path.
 */
#include "ui/resource_paths.h"

#include <mutex>

#include "base/paths.h"

namespace jorvo {

namespace {

// A function-local static is built on first use, so even a call during static initialisation finds
// it ready.
std::mutex& override_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& override_dir() {
    static std::filesystem::path dir;
    return dir;
}

}  // namespace

std::filesystem::path ui_install_dir() {
    std::lock_guard lock(override_mutex());
    if (!override_dir().empty()) return override_dir();
    return _get_install_dir();
}

std::filesystem::path ui_resource_dir() {
    return ui_install_dir() / "image";
}

void set_ui_install_dir(const std::filesystem::path& install_dir) {
    std::lock_guard lock(override_mutex());
    override_dir() = install_dir;
}

}  // namespace jorvo
