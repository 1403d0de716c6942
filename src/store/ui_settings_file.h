#pragma once
// The UI settings file (one JSON object of screen name to an object of key to value) and the
// process-wide cache of it. Every read-modify-write of any settings file, and every change of
// the cache, happens under ui_settings_lock(); the cached object is the live copy.

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

namespace jorvo::ui_settings {

// ".db" replaced by ".json"; ".json" kept; anything else gets ".json" appended.
std::filesystem::path json_path_for(const std::filesystem::path& db_path);

// Re-entrant, so that a caller holding it may call the operations below.
std::recursive_mutex& ui_settings_lock();

// The cached object of the file, loaded on first use. A missing file, or one that is not a
// JSON object, reads as an empty object. Call with ui_settings_lock() held; the reference
// stays valid for the life of the process.
nlohmann::ordered_json& cached_settings(const std::filesystem::path& json_path);

// Writes the cached object of the file atomically (a temporary file renamed over it), creating
// the folder when needed. False when that failed (logged at debug level); the cache keeps the
// values either way. Call with ui_settings_lock() held.
bool write_cached_settings(const std::filesystem::path& json_path);

// The object held under a screen name, created (or replacing a value that is not an object)
// when needed. Call with ui_settings_lock() held.
nlohmann::ordered_json& screen_object(nlohmann::ordered_json& settings,
                                      const std::string& screen_name);

}  // namespace jorvo::ui_settings
