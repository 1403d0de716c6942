#pragma once
// The updater's small files in the data folder: the marker (attempt counter or hand-over note),
// the lock of a running installation and the engine's baseline version, and the update log.

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace jorvo::update {

inline constexpr int _MAX_UPDATE_ATTEMPTS = 3;
inline constexpr double _ATTEMPT_WINDOW_SEC = 600;

inline constexpr const char* MARKER_FILE = "jorvo_update_marker.json";
inline constexpr const char* LOCK_FILE = "jorvo_updating.lock";
inline constexpr const char* ENGINE_VERSION_FILE = "katago_version.txt";

// The marker as a JSON object; missing or unreadable reads as an empty object.
nlohmann::json read_marker(const std::filesystem::path& data_dir);
// Failures to write or delete are ignored.
void write_marker(const std::filesystem::path& data_dir, const nlohmann::json& marker);
void delete_marker(const std::filesystem::path& data_dir);

// True (and the marker deleted) when the marker is the hand-over note of a finished update.
bool take_just_updated_marker(const std::filesystem::path& data_dir);

struct SkipDecision {
    bool skip = false;
    std::string log_line;  // set when skipping
};

// Skip when the marker names `target`, its last attempt is at most 600 s before `now` and it
// counts at least 3 attempts.
SkipDecision should_skip_update(const nlohmann::json& marker, const std::string& target,
                                double now);

// The marker after one more attempt at `target` at `now`.
nlohmann::json record_attempt(const nlohmann::json& marker, const std::string& target, double now);

void write_lock(const std::filesystem::path& data_dir, double now);
void remove_lock(const std::filesystem::path& data_dir);

// The engine version of the installation ("katago/katago_version.txt" beside the executable),
// else the data folder's baseline, trimmed; empty when neither has one.
std::string installed_engine_version(const std::filesystem::path& install_dir,
                                     const std::filesystem::path& data_dir);

// Seconds since the epoch, with the fraction.
double now_seconds();

// The update log: one appended line per event, "[time] message"; the installer's lines carry
// milliseconds. Safe from any thread; failures to write are ignored.
class UpdateLog {
  public:
    explicit UpdateLog(std::filesystem::path file) : file_(std::move(file)) {}
    void operator()(const std::string& message, bool millis = false);
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace jorvo::update
