#pragma once
// The engine's files: the engine folder with the executable, the networks and the stock
// configurations; the per-user engine data folder with the analysis configuration written for
// every analysis run; and the two plain-text engine logs in the home folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_environment.h"

namespace jorvo {

inline constexpr const char* KATAGO_EXE_NAME = "katago";
inline constexpr const char* GTP_LOG_NAME = "jorvo_katago_gtp_log.txt";
inline constexpr const char* KATAGO_STDERR_LOG_NAME = "jorvo_katago_log.txt";

struct KataGoPaths {
    std::filesystem::path exe;
    std::filesystem::path model;
    std::filesystem::path human_model;
    std::filesystem::path gtp_config;        // default_gtp.cfg
    std::filesystem::path analysis_example;  // analysis_example.cfg
};

KataGoPaths katago_paths(const std::filesystem::path& engine_dir);

// Where the engine looks for a KataGo network in this environment: the engine folder, then the
// engine data folder (see network_files.h for the rule).
std::vector<std::filesystem::path> network_search_dirs(
    const EngineEnvironment& env = engine_environment());
std::optional<std::filesystem::path> installed_network_path(
    const EngineEnvironment& env = engine_environment());
// Where a network downloaded from `url` is kept: the engine data folder, under the name the
// address gives (nothing is created).
std::filesystem::path downloaded_network_path(const std::string& url,
                                              const EngineEnvironment& env = engine_environment());

// The minimal GTP configuration written when default_gtp.cfg is missing. It ends with
// logAllGTPCommunication, which KataGo requires and refuses to start without.
std::string minimal_gtp_config_text();
// Writes it; false with the reason on failure.
bool write_minimal_gtp_config(const std::filesystem::path& path, std::string* error);

// The engine data folder, <home>/.local/share/<data dir name>/katago, created on demand.
// As KataGo's homeDataDir: forward slashes, or "" when it cannot be created.
std::string _katago_home_data_dir(const EngineEnvironment& env = engine_environment());
// As the system writes it, or the temporary folder when it cannot be created.
std::filesystem::path _get_katago_data_dir(const EngineEnvironment& env = engine_environment());

// Rewrites jorvo_analysis.cfg in the engine data folder and returns its path; when it cannot
// be written, the engine folder's analysis_example.cfg if present, else the unwritten path.
std::filesystem::path _ensure_analysis_config(const std::filesystem::path& engine_dir,
                                              const EngineEnvironment& env = engine_environment());
std::string analysis_config_text(const std::filesystem::path& data_dir);

std::filesystem::path gtp_log_path(const EngineEnvironment& env = engine_environment());
std::filesystem::path katago_stderr_log_path(const EngineEnvironment& env = engine_environment());

// Appends text to a log file; false when it could not be written (callers mostly ignore it:
// the logs are diagnostics only).
bool append_to_engine_log(const std::filesystem::path& path, std::string_view text);

// Appends the captured stderr lines of a run to jorvo_katago_log.txt under a time-stamped
// header; nothing when there are none.
void _log_katago_stderr(const std::vector<std::string>& raw_lines,
                        const EngineEnvironment& env = engine_environment());

// The local time as "%Y-%m-%d %H:%M:%S".
std::string local_time_text();

// "True" or "False", as the engine logs write flags.
const char* flag_text(bool value);

}  // namespace jorvo
