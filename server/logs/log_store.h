#pragma once
// Diagnostic logs sent by clients, kept per handle under one folder: batches of log lines
// appended to a rotating file, whole log files kept as uploads (the newest few per file name).
// Nothing from a request becomes a path except through folder_name_for_handle and the fixed
// list of file labels. The whole folder stays under a quota; the oldest files go first, never
// the one just written. What one address may send in an hour is limited as well.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/rate_limiter.h"
#include "settings/request_limits.h"

namespace jorvo::server {

inline constexpr std::size_t kMaxUploadedLogBytes = 5242880;
inline constexpr std::size_t kMaxBatchLines = 1000;
inline constexpr std::size_t kMaxLogLineBytes = 16 * 1024;
inline constexpr std::size_t kMaxLogHandleBytes = 80;
inline constexpr std::size_t kMaxLogVersionBytes = 64;
inline constexpr std::uintmax_t kClientDebugLogBytes = 4 * 1024 * 1024;
inline constexpr int kUploadsKeptPerLabel = 3;

// The five file names a client may upload.
bool is_allowed_log_label(const std::string& label);

// A folder name standing for the handle: letters, digits, "-" and "_" kept, every other byte
// as %XX, so that distinct handles get distinct names and none is "." or "..". Nothing for an
// empty or overlong handle.
std::optional<std::string> folder_name_for_handle(const std::string& handle);

class LogStore {
  public:
    // `limits` (read at each request) bound what one address may send; the defaults without.
    LogStore(std::filesystem::path root, std::function<std::uint64_t()> quota_bytes,
             std::function<RequestLimits()> limits = nullptr);

    // Whether a request of `bytes` from `address` is within that address's hourly allowance
    // (requests and bytes); counts it when it is.
    bool admit(const std::string& address, std::size_t bytes);
    // The allowances are counted from now on with the other processes of the service.
    void share_limits(std::shared_ptr<SharedLimits> shared) {
        allowance_.share_with(std::move(shared), "logs:");
    }

    // Lines beyond the limits are cut; control characters are written as escapes so that one
    // line of a client stays one line of the file.
    bool append_batch(const std::string& handle, const std::string& version,
                      const std::vector<std::string>& lines);
    bool store_file(const std::string& handle, const std::string& label, const std::string& bytes);

  private:
    void rotate_if_needed(const std::filesystem::path& file, std::uintmax_t incoming);
    void keep_newest_uploads(const std::filesystem::path& folder, const std::string& label,
                             const std::filesystem::path& newest);
    void enforce_quota(const std::filesystem::path& newest);
    std::string upload_name(const std::string& label);

    std::filesystem::path root_;
    std::function<std::uint64_t()> quota_bytes_;
    std::function<RequestLimits()> limits_;
    RateLimiter allowance_;
    std::mutex mutex_;
    std::uint64_t uploads_named_ = 0;
};

}  // namespace jorvo::server
