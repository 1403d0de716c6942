/*
 * Posts the tail of each local log file to the server, one request per file. upload_log_files
 * works through the list in order, and a file that is missing, unreadable or refused does not stop
 * the ones after it. _upload_debug_logs_async runs the same work on the default list in the
 * background and reports problems only as debug records.
 */
#include "base/log_upload.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "base/background_work.h"
#include "base/http_transport.h"
#include "base/log.h"
#include "base/paths.h"

namespace jorvo::logging {

namespace fs = std::filesystem;

namespace {

constexpr double UPLOAD_TIMEOUT_S = 10.0;

// The channel is looked up once, on first use, and the logger is then reused.
std::shared_ptr<spdlog::logger> log() {
    static auto logger = channel("netlog");
    return logger;
}

// The file's last `limit` bytes (all of it when smaller), or nullopt when it cannot be read.
std::optional<std::string> read_tail(const fs::path& path, std::size_t limit) {
    // Opening at the end makes tellg return the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    // A 6 MiB file with a 5 MiB limit is read from offset 1 MiB; a file within the limit is read
    // from 0.
    const std::streamoff start =
        size > static_cast<std::streamoff>(limit) ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(start);
    std::string bytes(static_cast<std::size_t>(size - start), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may have grown or been rotated meanwhile; what was read is still a tail.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    // A short read sets the eof and fail bits but not bad, so a file that shrank still yields the
    // bytes that were read.
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

// Asking for the data folder also creates it when missing, so building this list can touch the
// disk.
std::vector<LogFileToUpload> default_log_files() {
    const fs::path home = home_dir();
    return {
        {_get_app_data_dir() / "jorvo_debug.log", "jorvo_debug.log"},
        {home / "jorvo_update_log.txt", "jorvo_update_log.txt"},
        {home / "jorvo_update_batch.log", "jorvo_update_batch.log"},
        {home / "jorvo_katago_log.txt", "jorvo_katago_log.txt"},
        {home / "jorvo_katago_gtp_log.txt", "jorvo_katago_gtp_log.txt"},
    };
}

std::size_t upload_log_files(const std::string& api_base_url, const std::string& handle,
                             const std::vector<LogFileToUpload>& files) {
    std::string base = api_base_url;
    while (base.ends_with('/')) base.pop_back();
    const std::string sender = handle.empty() ? "anonymous" : handle;
    std::size_t delivered = 0;
    for (const auto& file : files) {
        std::error_code ec;
        // A missing file is a normal case, so it is passed over without a log record. The error
        // code form keeps a failed lookup from throwing.
        if (!fs::is_regular_file(file.path, ec)) continue;
        auto bytes = read_tail(file.path, MAX_UPLOAD_BYTES);
        if (!bytes) {
            log()->debug("Log upload skipped: cannot read {}", file.path.string());
            continue;
        }
        // Taken now because the bytes are moved into the request before the size is logged.
        const std::size_t size = bytes->size();
        TransportRequest request;
        request.method = "POST";
        request.url = base + "/client-log";
        request.headers = {{"Content-Type", "application/octet-stream"},
                           {"X-Jorvo-Handle", sender},
                           {"X-Jorvo-Logfile", file.label}};
        request.body = std::move(*bytes);
        request.timeout_s = UPLOAD_TIMEOUT_S;
        // Files go one after another, each with its own timeout, so an unresponsive server can
        // hold the caller for several timeouts in turn.
        const TransportReply reply = send_http(request);
        if (!reply.ok) {
            log()->debug("Log upload skipped: {}: {}", file.label, reply.error);
            continue;
        }
        log()->debug("Uploaded log {} ({} bytes)", file.label, size);
        ++delivered;
    }
    return delivered;
}

void _upload_debug_logs_async(const std::string& api_base_url, const std::string& handle) {
    try {
        // The strings are captured by value because the caller's may be gone by the time the work
        // runs.
        run_in_background([api_base_url, handle] {
            try {
                upload_log_files(api_base_url, handle, default_log_files());
            } catch (const std::exception& e) {
                log()->debug("Log upload ended: {}", e.what());
            } catch (...) {
                log()->debug("Log upload ended by an unknown error");
            }
        });
    } catch (const std::exception& e) {
        // Reached when the work cannot be started; errors during the upload are handled inside the
        // lambda.
        log()->debug("Log upload not started: {}", e.what());
    }
}

}  // namespace jorvo::logging
