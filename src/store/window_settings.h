#pragma once
// Per-screen settings of the user interface (window geometry, column widths, preferences) in
// the shared file ui_settings.json, mirrored to the server. Each instance is a view on one
// screen name of the file; any number of instances, on any threads, may share a file.
// Operations never throw: file and server failures are logged at debug level, a load answers
// its default and a save keeps the value in memory for the rest of the run.

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/ui_settings_session.h"
#include "store/window_geometry.h"

namespace jorvo {

// What a window looks like when it is closed, for save_window_state.
struct WindowState {
    bool minimized = false;
    bool maximized = false;
    WindowGeometry geometry;                        // the current (normal) geometry
    std::optional<std::vector<int>> column_widths;  // the table's columns, when it has one
};

// How to bring a window back: the geometry to apply (the saved one, else the default, when
// either can be read) and whether to maximise afterwards.
struct WindowRestore {
    std::optional<WindowGeometry> geometry;
    bool maximize = false;
};

// Column widths to apply, one entry per column (nullopt: leave that column alone), and whether
// they are the saved ones.
struct ColumnWidthsRestore {
    std::vector<std::optional<int>> widths;
    bool from_saved = false;
};

class WindowSettings {
  public:
    // `db_path` is the store's old database path ("ui_settings.db" in the data folder); the
    // JSON file beside it is used, and an old database is moved into it once.
    WindowSettings(std::filesystem::path db_path, std::string screen_name);

    const std::filesystem::path& db_path() const { return db_path_; }
    const std::string& screen_name() const { return screen_name_; }
    const std::filesystem::path& json_path() const { return json_path_; }

    // Stores the value under this screen and key, writes the file and mirrors the change.
    void save(const std::string& key, const nlohmann::json& value);
    // The stored value, or `default_value` when the screen or key is missing.
    nlohmann::json load(const std::string& key,
                        const nlohmann::json& default_value = nullptr) const;

    // A minimised window saves nothing. A maximised one saves "maximized" true and keeps the
    // last normal "geometry"; any other saves "maximized" false and its "geometry". Column
    // widths are saved when given and not empty.
    void save_window_state(const WindowState& state);
    WindowRestore restore_plan(const std::string& default_geometry = {}) const;
    // The saved "column_widths" when it holds exactly `ncols` entries (an entry that is not a
    // whole non-negative number is skipped); else `defaults` when it has exactly `ncols`.
    ColumnWidthsRestore column_widths_plan(int ncols,
                                           const std::vector<int>* defaults = nullptr) const;

    // The process-wide server session, replaced at every login; see ui_settings::set_session.
    static ui_settings::SyncResult set_session(
        const std::string& handle_name, const std::string& token, const std::string& api_url,
        const std::optional<std::filesystem::path>& json_path);
    // Waits for changes still being mirrored (at exit, or in tests).
    static bool wait_for_mirroring(std::chrono::milliseconds timeout);

  private:
    std::filesystem::path db_path_;
    std::string screen_name_;
    std::filesystem::path json_path_;
};

}  // namespace jorvo
