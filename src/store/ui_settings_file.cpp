/*
 * Keeps one JSON object in memory for each settings file and writes it back whole. Callers take
 * the reference from cached_settings, change it in place, often through screen_object, and then
 * call write_cached_settings. A file is read once, so later edits to it on disk are not noticed.
 */
#include "store/ui_settings_file.h"

#include <map>
#include <system_error>

#include "base/json_file.h"
#include "base/log.h"

namespace jorvo::ui_settings {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("ui_settings");
    return logger;
}

// Two spellings of one file share one cache entry.
fs::path cache_key(const fs::path& path) {
    // Normalising is purely textual: "a/./b.json" and "a/b.json" meet in one key, but symbolic
    // links are not followed.
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal();
}

// Never destroyed: detached mirroring threads may still use it while the process exits.
std::map<fs::path, nlohmann::ordered_json>& cache() {
    static auto* files = new std::map<fs::path, nlohmann::ordered_json>();
    return *files;
}

}  // namespace

fs::path json_path_for(const fs::path& db_path) {
    const std::string text = db_path.string();
    // "user.db" loses its last three characters and becomes "user.json".
    if (text.ends_with(".db")) return fs::path(text.substr(0, text.size() - 3) + ".json");
    if (text.ends_with(".json")) return db_path;
    return fs::path(text + ".json");
}

std::recursive_mutex& ui_settings_lock() {
    // Left allocated so that threads still running at exit never meet a destroyed mutex.
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

nlohmann::ordered_json& cached_settings(const fs::path& json_path) {
    const fs::path key = cache_key(json_path);
    auto found = cache().find(key);
    if (found != cache().end()) return found->second;
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    std::error_code ec;
    if (fs::exists(json_path, ec)) {
        std::string error;
        if (auto read = read_json_object(json_path, &error)) {
            content = std::move(*read);
        } else {
            log()->debug("UI settings file read as empty: {}", error);
        }
    }
    // Inserting into a std::map does not move its other elements, which keeps references handed
    // out earlier valid. A failed read is cached as an empty object too, so it is not tried again.
    return cache().emplace(key, std::move(content)).first->second;
}

bool write_cached_settings(const fs::path& json_path) {
    const nlohmann::ordered_json& content = cached_settings(json_path);
    std::error_code ec;
    const fs::path folder = json_path.parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    std::string error;
    if (!write_json_atomically(json_path, content, &error)) {
        log()->debug("UI settings write failed: {}", error);
        return false;
    }
    return true;
}

nlohmann::ordered_json& screen_object(nlohmann::ordered_json& settings,
                                      const std::string& screen_name) {
    // Indexing adds a null for a missing name, which the next line turns into an object.
    nlohmann::ordered_json& screen = settings[screen_name];
    if (!screen.is_object()) screen = nlohmann::ordered_json::object();
    return screen;
}

}  // namespace jorvo::ui_settings
