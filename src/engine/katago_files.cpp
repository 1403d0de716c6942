#include "engine/katago_files.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

#include "core/atomic_file.h"
#include "engine/network_files.h"
#include "engine/text_decoding.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

// One lock for all engine log files: the reader threads of several engines append to them.
std::mutex log_mutex;

std::string forward_slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool write_text_file(const fs::path& path, const std::string& text, std::string* error) {
    const FileWriteResult written = write_file_atomically(path, text);
    if (!written && error) *error = written.error;
    return written.ok;
}

fs::path katago_data_dir_path(const EngineEnvironment& env) {
    return user_katago_data_dir(env.home_dir, env.data_dir_name);
}

bool ensure_directory(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

}  // namespace

KataGoPaths katago_paths(const fs::path& engine_dir) {
    return {engine_dir / KATAGO_EXE_NAME, engine_dir / "model.bin", engine_dir / "human_model.bin",
            engine_dir / "default_gtp.cfg", engine_dir / "analysis_example.cfg"};
}

std::vector<fs::path> network_search_dirs(const EngineEnvironment& env) {
    return network_search_dirs(env.engine_dir, katago_data_dir_path(env));
}

std::optional<fs::path> installed_network_path(const EngineEnvironment& env) {
    return installed_network_path(network_search_dirs(env));
}

fs::path downloaded_network_path(const std::string& url, const EngineEnvironment& env) {
    return katago_data_dir_path(env) / network_file_name_for(url);
}

std::string minimal_gtp_config_text() {
    return "# Jorvo Go GTP config (auto-generated)\n"
           "logToStderr = true\n"
           "logSearchInfo = false\n"
           "numSearchThreads = 1\n"
           "ponderingEnabled = false\n"
           "reportAnalysisWinratesAs = BLACK\n"
           "logAllGTPCommunication = false\n";
}

bool write_minimal_gtp_config(const fs::path& path, std::string* error) {
    return write_text_file(path, minimal_gtp_config_text(), error);
}

std::string _katago_home_data_dir(const EngineEnvironment& env) {
    fs::path dir = katago_data_dir_path(env);
    if (!ensure_directory(dir)) return {};
    return forward_slashes(dir.string());
}

fs::path _get_katago_data_dir(const EngineEnvironment& env) {
    fs::path dir = katago_data_dir_path(env);
    if (!ensure_directory(dir)) return fs::temp_directory_path();
    return dir;
}

std::string analysis_config_text(const fs::path& data_dir) {
    return "# Jorvo Go analysis config (auto-managed, do not edit)\n"
           "logToStderr = false\n"
           "logSearchInfo = false\n"
           "logAllRequests = false\n"
           "logAllResponses = false\n"
           "logDir = " +
           forward_slashes((data_dir / "analysis_logs").string()) +
           "\n"
           // Where the engine finds a network the client downloaded.
           "homeDataDir = " +
           forward_slashes(data_dir.string()) +
           "\n"
           "reportAnalysisWinratesAs = BLACK\n"
           "numSearchThreads = 4\n"
           "numAnalysisThreads = 1\n"
           "nnMaxBatchSize = 4\n"
           "nnCacheSizePowerOfTwo = 18\n"
           "maxVisits = 500\n";
}

fs::path _ensure_analysis_config(const fs::path& engine_dir, const EngineEnvironment& env) {
    fs::path data_dir = _get_katago_data_dir(env);
    fs::path config = data_dir / "jorvo_analysis.cfg";
    ensure_directory(data_dir);
    if (write_text_file(config, analysis_config_text(data_dir), nullptr)) return config;
    fs::path stock = katago_paths(engine_dir).analysis_example;
    std::error_code ec;
    if (fs::exists(stock, ec)) return stock;
    return config;
}

fs::path gtp_log_path(const EngineEnvironment& env) {
    return env.home_dir / GTP_LOG_NAME;
}

fs::path katago_stderr_log_path(const EngineEnvironment& env) {
    return env.home_dir / KATAGO_STDERR_LOG_NAME;
}

bool append_to_engine_log(const fs::path& path, std::string_view text) {
    std::lock_guard lock(log_mutex);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << decode_utf8_lossy(text);
    out.close();
    return static_cast<bool>(out);
}

void _log_katago_stderr(const std::vector<std::string>& raw_lines, const EngineEnvironment& env) {
    if (raw_lines.empty()) return;
    std::string text = "\n--- KataGo stderr " + local_time_text() + " ---\n";
    for (const auto& line : raw_lines) text += decode_utf8_lossy(line);
    append_to_engine_log(katago_stderr_log_path(env), text);
}

std::string local_time_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

const char* flag_text(bool value) {
    return value ? "True" : "False";
}

}  // namespace jorvo
