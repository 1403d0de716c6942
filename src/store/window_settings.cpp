/*
 * Saves and restores the window state and column widths of one screen in a JSON settings file,
 * where values are filed under screen name and then key. save() changes the shared cached document
 * and writes the file under ui_settings_lock, then hands the change to the server mirror; load()
 * reads the same cache under the same lock. The plan methods only work out what to apply, falling
 * back to defaults, and leave applying it to the caller.
 */
#include "store/window_settings.h"

#include <cmath>
#include <limits>

#include "base/log.h"
#include "store/ui_settings_file.h"
#include "store/ui_settings_migration.h"

namespace jorvo {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("ui_settings");
    return logger;
}

// A column width as a whole number: numbers are truncated, texts must hold an integer.
std::optional<int> whole_width(const nlohmann::json& entry) {
    double value = 0;
    if (entry.is_number()) {
        value = entry.get<double>();
    } else if (entry.is_string()) {
        const std::string text = entry.get<std::string>();
        std::size_t used = 0;
        try {
            value = static_cast<double>(std::stoll(text, &used));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // Rejects trailing text: for "120px" three of five characters are used, so the entry gives
        // no width.
        if (used != text.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Must come before the cast, because converting a double outside the range of int is
    // undefined. 120.9 passes and becomes 120; -0.5 is refused.
    if (!std::isfinite(value) || value < 0 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

// json_path_ is computed from db_path_, so db_path_ has to be declared before it in the class. A
// failed migration is only logged, and the object can still be used.
WindowSettings::WindowSettings(std::filesystem::path db_path, std::string screen_name)
    : db_path_(std::move(db_path)),
      screen_name_(std::move(screen_name)),
      json_path_(ui_settings::json_path_for(db_path_)) {
    try {
        ui_settings::migrate_from_sqlite(db_path_, json_path_);
    } catch (const std::exception& e) {
        log()->debug("UI settings migration skipped: {}", e.what());
    }
}

void WindowSettings::save(const std::string& key, const nlohmann::json& value) {
    try {
        // One lock spans both the change and the write, so another holder cannot alter the
        // document in between. It ends with the try block, before the mirroring.
        std::lock_guard guard(ui_settings::ui_settings_lock());
        auto& settings = ui_settings::cached_settings(json_path_);
        ui_settings::screen_object(settings, screen_name_)[key] = nlohmann::ordered_json(value);
        ui_settings::write_cached_settings(json_path_);
    } catch (const std::exception& e) {
        log()->debug("UI settings save of {}/{} failed: {}", screen_name_, key, e.what());
    }
    // Runs even when the local save failed, so the server can still receive the value.
    ui_settings::mirror_setting(screen_name_, key, value);
}

// The default covers a missing screen, a screen that is not an object, a missing key and any
// exception. A stored null counts as a value and is returned as null.
nlohmann::json WindowSettings::load(const std::string& key,
                                    const nlohmann::json& default_value) const {
    try {
        std::lock_guard guard(ui_settings::ui_settings_lock());
        const auto& settings = ui_settings::cached_settings(json_path_);
        const auto screen = settings.find(screen_name_);
        if (screen == settings.end() || !screen->is_object()) return default_value;
        const auto value = screen->find(key);
        if (value == screen->end()) return default_value;
        // Copied while the lock is held, because the cached document may change once it is
        // released.
        return nlohmann::json(*value);
    } catch (const std::exception& e) {
        log()->debug("UI settings load of {}/{} failed: {}", screen_name_, key, e.what());
        return default_value;
    }
}

void WindowSettings::save_window_state(const WindowState& state) {
    // A minimised window saves nothing, so its last useful state stays on file.
    if (state.minimized) return;
    // The geometry is not saved while maximised; the earlier normal size remains for when the
    // window is restored.
    if (state.maximized) {
        save("maximized", true);
    } else {
        save("maximized", false);
        save("geometry", format_geometry(state.geometry));
    }
    if (state.column_widths && !state.column_widths->empty()) {
        save("column_widths", *state.column_widths);
    }
}

WindowRestore WindowSettings::restore_plan(const std::string& default_geometry) const {
    WindowRestore plan;
    const nlohmann::json saved = load("geometry");
    // Text that does not parse leaves the geometry empty, so the default gets its turn next.
    if (saved.is_string()) plan.geometry = parse_geometry(saved.get<std::string>());
    if (!plan.geometry && !default_geometry.empty()) {
        plan.geometry = parse_geometry(default_geometry);
    }
    // Matches the JSON boolean true alone; a stored 1 or "true" does not maximise.
    plan.maximize = load("maximized") == true;
    return plan;
}

ColumnWidthsRestore WindowSettings::column_widths_plan(int ncols,
                                                       const std::vector<int>* defaults) const {
    ColumnWidthsRestore plan;
    if (ncols <= 0) return plan;
    const nlohmann::json saved = load("column_widths");
    // Saved widths count only if there is one for each column. An unusable entry stays as an empty
    // slot, so positions still match: for three columns, [120, "80", "x"] gives 120, 80 and no
    // width.
    if (saved.is_array() && saved.size() == static_cast<std::size_t>(ncols)) {
        for (const auto& entry : saved) plan.widths.push_back(whole_width(entry));
        plan.from_saved = true;
        return plan;
    }
    // Defaults of the wrong length are ignored too, which leaves the widths empty.
    if (defaults && defaults->size() == static_cast<std::size_t>(ncols)) {
        plan.widths.assign(defaults->begin(), defaults->end());
    }
    return plan;
}

ui_settings::SyncResult WindowSettings::set_session(
    const std::string& handle_name, const std::string& token, const std::string& api_url,
    const std::optional<std::filesystem::path>& json_path) {
    return ui_settings::set_session(handle_name, token, api_url, json_path);
}

bool WindowSettings::wait_for_mirroring(std::chrono::milliseconds timeout) {
    return ui_settings::wait_for_mirroring(timeout);
}

}  // namespace jorvo
