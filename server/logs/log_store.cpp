/*
 * Writes client logs to disk in two shapes, lines appended to a debug.log and whole files under
 * uploads, in one folder per handle. append_batch and store_file check their input first, then
 * hold mutex_ while they write, trim and finally run enforce_quota over the whole root. The
 * private helpers rely on that lock and do not take it themselves. What decides success is the
 * state of the output stream after a flush, not the error codes of the folder calls. admit is a
 * separate step that neither writing method calls.
 */
#include "logs/log_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "accounts/crypto.h"
#include "addresses/address_group.h"
#include "base/log_format.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace fs = std::filesystem;

namespace {

auto& log() {
    static auto channel = server_channel("server.logs");
    return channel;
}

const std::array<const char*, 5> kLabels = {"jorvo_debug.log", "jorvo_update_log.txt",
                                            "jorvo_update_batch.log", "jorvo_katago_log.txt",
                                            "jorvo_katago_gtp_log.txt"};

// Works byte by byte: 0x1b becomes the four characters \x1b, while tabs and bytes from 0x80 up,
// such as those of UTF-8 text, pass unchanged. The limit counts output and is tested before each
// input byte, so an escape begun just below it is still written whole.
std::string escape_controls(const std::string& line) {
    std::string out;
    out.reserve(std::min(line.size(), kMaxLogLineBytes));
    for (unsigned char c : line) {
        if (out.size() >= kMaxLogLineBytes) break;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 && c != '\t') {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Local time to the microsecond, so that names sort by age.
std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            now.time_since_epoch() % std::chrono::seconds(1))
                            .count();
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    char fraction[16];
    // Padded to six digits: 42 microseconds give .000042, so text order matches time order within
    // a second.
    std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
    return std::string(text) + fraction;
}

}  // namespace

bool is_allowed_log_label(const std::string& label) {
    return std::any_of(kLabels.begin(), kLabels.end(),
                       [&](const char* allowed) { return label == allowed; });
}

// The percent sign is escaped too, which keeps the mapping one to one: "." gives %2E, but "%2E"
// gives %252E. At three characters per byte, 80 bytes grow to at most 240.
std::optional<std::string> folder_name_for_handle(const std::string& handle) {
    if (handle.empty() || handle.size() > kMaxLogHandleBytes) return std::nullopt;
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : handle) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('%');
            name.push_back(hex[c >> 4]);
            name.push_back(hex[c & 15]);
        }
    }
    return name;
}

LogStore::LogStore(fs::path root, std::function<std::uint64_t()> quota_bytes,
                   std::function<RequestLimits()> limits)
    : root_(std::move(root)), quota_bytes_(std::move(quota_bytes)), limits_(std::move(limits)) {}

bool LogStore::admit(const std::string& address, std::size_t bytes) {
    const auto limits = limits_ ? limits_() : RequestLimits{};
    const auto group = address_group(address);
    const auto now = RateLimiter::Clock::now();
    const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // The byte allowance is asked first: a refused large upload spends no request either.
    const bool admitted =
        allowance_.take("bytes|" + group, megabytes, limits.client_log_mb_per_address_per_hour,
                        std::chrono::hours(1), now) &&
        allowance_.take("requests|" + group, 1, limits.client_log_requests_per_address_per_hour,
                        std::chrono::hours(1), now);
    if (!admitted) log()->warn("Client log from {} refused: over its hourly allowance", group);
    return admitted;
}

// Makes room when the new text would take the file over its limit. A file of 4000000 bytes with
// 300000 incoming passes 4194304 and rotates; a sum equal to the limit does not. A missing file
// sets ec and leaves nothing to do.
void LogStore::rotate_if_needed(const fs::path& file, std::uintmax_t incoming) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size + incoming <= kClientDebugLogBytes) return;
    const auto first = fs::path(file.string() + ".1");
    const auto second = fs::path(file.string() + ".2");
    // From oldest to newest, so that each rename finds its target name free. A missing .1 is
    // normal early on, hence the ignored errors.
    fs::remove(second, ec);
    fs::rename(first, second, ec);
    fs::rename(file, first, ec);
}

bool LogStore::append_batch(const std::string& handle, const std::string& version,
                            const std::vector<std::string>& lines) {
    auto folder_name = folder_name_for_handle(handle);
    if (!folder_name) return false;
    std::string text;
    const auto prefix = "[" + escape_controls(version.substr(0, kMaxLogVersionBytes)) + "] ";
    for (std::size_t i = 0; i < lines.size() && i < kMaxBatchLines; ++i) {
        // A client that masked nothing (an old or a foreign one) leaves no token here either.
        std::string line = lines[i];
        // Masked before escape_controls cuts the line, so that a token crossing the length limit
        // is seen whole.
        logging::redact_secrets(line);
        text += prefix + escape_controls(line) + "\n";
    }
    // The text is built before the lock; only the work on the files is serialised.
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const auto folder = root_ / *folder_name;
    fs::create_directories(folder, ec);
    const auto file = folder / "debug.log";
    rotate_if_needed(file, text.size());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
    // A full disk may show only when the buffer is written out, so the stream is checked after the
    // flush. A folder that could not be made also ends here, as a failed open.
    out.flush();
    if (!out) {
        log()->error("Cannot append to {}", file.string());
        return false;
    }
    out.close();
    enforce_quota(file);
    return true;
}

// The file just written is left out of the candidates, so a clock set back cannot get it deleted
// as the oldest.
void LogStore::keep_newest_uploads(const fs::path& folder, const std::string& label,
                                   const fs::path& newest) {
    std::vector<fs::path> older;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (entry.path() != newest && name.size() > label.size() && name.ends_with("_" + label)) {
            older.push_back(entry.path());
        }
    }
    const std::size_t keep_older = static_cast<std::size_t>(kUploadsKeptPerLabel) - 1;
    if (older.size() <= keep_older) return;
    // Names start with the time of upload, so name order is age order.
    std::sort(older.begin(), older.end());
    // With 3 kept per label, keep_older is 2: of four older files, indexes 0 and 1 go, and two
    // remain beside the newest.
    for (std::size_t i = 0; i + keep_older < older.size(); ++i) fs::remove(older[i], ec);
}

// Needs mutex_ held, since the counter is a plain integer. The remainder keeps the serial at six
// digits, so names stay aligned for sorting; the random part separates names should time and
// counter coincide.
std::string LogStore::upload_name(const std::string& label) {
    // The counter orders uploads within one microsecond.
    char serial[24];
    std::snprintf(serial, sizeof serial, "%06llu",
                  static_cast<unsigned long long>(++uploads_named_ % 1000000));
    return timestamp() + "-" + serial + "-" + random_hex(4) + "_" + label;
}

bool LogStore::store_file(const std::string& handle, const std::string& label,
                          const std::string& bytes) {
    auto folder_name = folder_name_for_handle(handle);
    if (!folder_name || !is_allowed_log_label(label) || bytes.size() > kMaxUploadedLogBytes) {
        return false;
    }
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const auto folder = root_ / *folder_name / "uploads";
    fs::create_directories(folder, ec);
    const auto name = upload_name(label);
    const auto file = folder / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            log()->error("Cannot write {}", file.string());
            // A partly written file would otherwise count as one of the kept uploads.
            fs::remove(file, ec);
            return false;
        }
    }
    keep_newest_uploads(folder, label, file);
    enforce_quota(file);
    return true;
}

// A missing quota function or a quota of 0 means no limit. Ages are compared across the folders of
// all handles. With a quota of 100, an oldest file of 50, a later one of 30 and a new one of 60,
// the total is 140; removing the oldest leaves 90 and the loop stops.
void LogStore::enforce_quota(const fs::path& newest) {
    const auto quota = quota_bytes_ ? quota_bytes_() : 0;
    if (quota == 0) return;
    struct Item {
        fs::path path;
        fs::file_time_type time;
        std::uintmax_t size;
    };
    std::vector<Item> files;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        if (ec) continue;
        total += size;
        // What was just written stays, even when it alone is over the quota.
        if (it->path() != newest) files.push_back({it->path(), it->last_write_time(ec), size});
    }
    if (total <= quota) return;
    std::sort(files.begin(), files.end(),
              [](const Item& a, const Item& b) { return a.time < b.time; });
    for (const auto& item : files) {
        if (total <= quota) break;
        // Only a file that is really gone lowers the total; after a failed removal the next oldest
        // is tried.
        if (fs::remove(item.path, ec)) total -= item.size;
    }
    log()->warn("Client logs over their quota; oldest files removed");
}

}  // namespace jorvo::server
