#pragma once
// At start-up the client sends its local log files to the server in the background.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace jorvo::logging {

// Only the end of a larger file is sent.
inline constexpr std::size_t MAX_UPLOAD_BYTES = 5u * 1024u * 1024u;

struct LogFileToUpload {
    std::filesystem::path path;
    std::string label;  // sent as X-Jorvo-Logfile
};

// The debug log in the data folder, then the updater's and the engine's logs in the home
// folder, in that order.
std::vector<LogFileToUpload> default_log_files();

// POSTs each existing file (its last MAX_UPLOAD_BYTES) to <api_base_url>/client-log as raw
// bytes with its handle ("anonymous" when empty) and label. A file that cannot be read or sent
// is skipped. Returns how many were delivered. Blocks; never throws.
std::size_t upload_log_files(const std::string& api_base_url, const std::string& handle,
                             const std::vector<LogFileToUpload>& files);

// The same for default_log_files() on a detached background thread.
void _upload_debug_logs_async(const std::string& api_base_url, const std::string& handle = "");

}  // namespace jorvo::logging
