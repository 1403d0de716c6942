/*
 * Fetches a file through libcurl into a part file and renames it into place once its SHA-256
 * matches. download_network loops over transfers: run_transfer makes one request, and its curl
 * callbacks share a Transfer record where they note why they stopped. run_transfer turns that
 * record into an Outcome, from which the loop resumes, starts over or gives up. Progress is
 * carried from one request to the next by the size of the part on disk. The content check, the
 * license and the rename follow the checksum, in that order.
 */
#include "net/network_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/log.h"
#include "core/atomic_file.h"
#include "net/https_only.h"
#include "net/update_record.h"

namespace jorvo::net {

namespace fs = std::filesystem;

namespace {

// The static is initialised once, on the first call, even when several threads log at the same
// time.
std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("network_download");
    return logger;
}

// Upper-case digits are refused, because the computed digest is later compared with this text
// character by character.
bool is_sha256_hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

// A missing file counts as 0 bytes, so a first download needs no case of its own.
std::uint64_t file_size_or_zero(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The error_code overload keeps a failed removal from throwing; callers carry on either way.
void remove_quietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The first byte a "Content-Range: bytes START-END/TOTAL" answer starts at.
std::optional<std::uint64_t> content_range_start(std::string_view line) {
    // In lower case because each character of the line is lowered before comparing: header names
    // match in any case.
    constexpr std::string_view NAME = "content-range:";
    if (line.size() < NAME.size()) return std::nullopt;
    for (std::size_t i = 0; i < NAME.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != NAME[i]) return std::nullopt;
    }
    line.remove_prefix(NAME.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.starts_with("bytes ")) return std::nullopt;
    line.remove_prefix(6);
    std::uint64_t start = 0;
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
        start = start * 10 + static_cast<std::uint64_t>(line[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= line.size() || line[digits] != '-') return std::nullopt;
    return start;
}

// What one transfer found out.
enum class Outcome { Complete, Broken, Cancelled, TooLarge, HttpError, RangeRefused, DiskError };

// State of one request, reached by the callbacks through curl's user pointer. A callback can only
// tell curl to abort, so it leaves the reason in one of the flags for run_transfer to read
// afterwards.
struct Transfer {
    const NetworkDownloadRequest* request = nullptr;
    int fd = -1;
    std::uint64_t offset = 0;   // bytes of the part before this transfer
    std::uint64_t written = 0;  // bytes this transfer added
    std::uint64_t total = 0;    // announced size of the whole file, 0 when unknown
    bool started = false;       // the first body bytes have been looked at
    bool refused_size = false;
    bool cancelled = false;
    bool disk_failed = false;
    std::optional<std::uint64_t> range_start;  // of the last answer's Content-Range
    CURL* handle = nullptr;
};

// curl passes one complete header line per call, without a terminating null, hence the view with
// an explicit length.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    // Each answer of a redirect chain starts again with its status line.
    if (line.starts_with("HTTP/")) transfer->range_start.reset();
    if (auto start = content_range_start(line)) transfer->range_start = start;
    return size * count;
}

// Decides, at the first bytes of the body, whether the answer continues the part, replaces it,
// or is too large to take.
bool start_body(Transfer& t) {
    t.started = true;
    // Not null here: run_transfer starts a transfer only once the library has loaded.
    const CurlLibrary& lib = *curl_library();
    long status = 0;
    lib.easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    // Only a 206 starting exactly at the part's size may be appended. With 500 bytes on disk, a
    // 206 from 500 continues them; a 200, a 206 from 0 or a 206 without a readable Content-Range
    // does not.
    if (t.offset > 0 && !(status == 206 && t.range_start == t.offset)) {
        // The site sent the whole file instead of the rest: start the part again.
        if (::ftruncate(t.fd, 0) != 0) {
            t.disk_failed = true;
            return false;
        }
        log()->info("Range not honoured (status {}), starting over", status);
        t.offset = 0;
    }
    curl_off_t length = -1;
    lib.easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // The length covers this answer's body only: 500 bytes kept and a length of 1500 make a total
    // of 2000. When curl does not know it (-1), the total stays 0 and on_body alone enforces the
    // limit.
    if (length >= 0) {
        t.total = t.offset + static_cast<std::uint64_t>(length);
        if (t.total > t.request->max_bytes) {
            t.refused_size = true;
            return false;
        }
    }
    return true;
}

// The body comes in pieces of curl's choosing. Returning less than the length given makes curl end
// the transfer, which is how a refusal or a disk error stops it.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t.started && !start_body(t)) return 0;
    // Checked before writing, so that a piece going over the limit is not stored, whatever length
    // was announced. With a limit of 1000 and 900 bytes so far, 100 more pass and 101 are refused.
    if (t.offset + t.written + length > t.request->max_bytes) {
        t.refused_size = true;
        return 0;
    }
    size_t done = 0;
    while (done < length) {
        // write may take fewer bytes than offered; the loop offers the rest from where it stopped.
        const ssize_t put = ::write(t.fd, data + done, length - done);
        if (put <= 0) {
            t.disk_failed = true;
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    t.written += length;
    return length;
}

// curl's own counters are ignored because they cover this request only, while the caller is told
// about the whole file. curl also calls this while no data flows, so a stalled download can still
// be cancelled. A non-zero return aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.request->on_progress) return 0;
    if (!t.request->on_progress(t.offset + t.written, t.total)) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

// `error` stays empty for Complete, Cancelled and TooLarge; download_network words the last two
// itself.
struct TransferResult {
    Outcome outcome = Outcome::Broken;
    std::string error;
};

// `offset` must be the part's current size: the Range request asks from there, while the bytes go
// to the end of the file.
TransferResult run_transfer(const NetworkDownloadRequest& request, const fs::path& part,
                            std::uint64_t offset) {
    TransferResult result;
    // O_APPEND puts each write at the current end, so a continuation needs no seek, and after
    // start_body cuts the file to 0 the new body begins at byte 0.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        result.outcome = Outcome::DiskError;
        result.error = "cannot write " + part.string();
        return result;
    }
    const CurlLibrary* loaded = curl_library();
    CURL* h = loaded ? loaded->easy_init() : nullptr;
    if (!h) {
        ::close(fd);
        // The outcome stays Broken; as the part has not grown, the caller does not retry.
        result.error = loaded ? "could not create a transfer" : curl_library_error();
        return result;
    }
    const CurlLibrary& lib = *loaded;
    Transfer t;
    t.request = &request;
    t.fd = fd;
    t.offset = offset;
    t.handle = h;
    // curl keeps pointers to this buffer and to `t`, so both must live until easy_cleanup.
    char error[CURL_ERROR_SIZE] = {};
    lib.easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for its time-outs, which would affect the whole process rather
    // than this worker thread.
    lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // Nothing but https, redirects included: the file is run by our engine.
    require_verified_https(h, request.ca_file);
    lib.easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    // The stored file must be the file as served, not a decoded form of it.
    lib.easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // An open-ended range: at offset 500, "500-" asks for everything from byte 500 on.
    const std::string range = std::to_string(offset) + "-";
    if (offset > 0) lib.easy_setopt(h, CURLOPT_RANGE, range.c_str());
    // curl takes whole seconds here, so 30.5 becomes 31 and 0.2 becomes 1. The floor of 1 avoids
    // 0, which curl does not read as a limit of no seconds.
    const long seconds = std::max(1L, static_cast<long>(std::ceil(request.timeout_s)));
    lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
    // Together with the next option this ends a transfer that stalls for `seconds`. It does not
    // bound the whole duration, so a slow but steady download can finish.
    lib.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
    lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    lib.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    lib.easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // curl does not call the progress function unless this is cleared.
    lib.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = lib.easy_perform(h);
    long status = 0;
    lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    lib.easy_cleanup(h);
    // A delayed write error may show up only at close. It counts when the transfer itself
    // succeeded; otherwise curl's error is kept.
    if (::close(fd) != 0 && code == CURLE_OK) t.disk_failed = true;
    // An attempt that brought nothing leaves nothing behind.
    if (file_size_or_zero(part) == 0) remove_quietly(part);

    // The flags come before curl's code: an abort from a callback also ends in a curl error, which
    // would otherwise pass for Broken and be resumed.
    if (t.cancelled) {
        result.outcome = Outcome::Cancelled;
    } else if (t.refused_size) {
        result.outcome = Outcome::TooLarge;
    } else if (t.disk_failed) {
        result.outcome = Outcome::DiskError;
        result.error = "cannot write " + part.string();
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
        // 416 means the requested range cannot be served, so the caller drops the part; after
        // other statuses it keeps it.
        result.outcome = status == 416 ? Outcome::RangeRefused : Outcome::HttpError;
        result.error = "HTTP status " + std::to_string(status);
    } else if (code != CURLE_OK) {
        result.outcome = Outcome::Broken;
        result.error = error[0] ? std::string(error) : std::string(lib.easy_strerror(code));
    } else if (!t.started && offset > 0 && status != 206) {
        // An empty answer to a Range request that was not a continuation: nothing of the part
        // can be trusted to be the start of what the site serves now.
        result.outcome = Outcome::RangeRefused;
        result.error = "HTTP status " + std::to_string(status);
    } else {
        result.outcome = Outcome::Complete;
    }
    return result;
}

// Each unsuccessful return of download_network passes through here, so it is logged once, a
// cancellation included.
NetworkDownloadResult failure(NetworkDownloadStatus status, std::string error, int transfers) {
    NetworkDownloadResult result;
    result.status = status;
    result.error = std::move(error);
    result.transfers = transfers;
    log()->warn("Network download failed: {}", result.error);
    return result;
}

}  // namespace

// Stays in the destination's own folder, so that the final rename need not cross file systems.
fs::path partial_download_path(const fs::path& destination) {
    return destination.parent_path() / (destination.filename().string() + ".part");
}

NetworkDownloadResult download_network(const NetworkDownloadRequest& request) {
    using Status = NetworkDownloadStatus;
    if (!update::is_https_url(request.url)) {
        return failure(Status::NotHttps, "not an https address: " + request.url, 0);
    }
    if (!is_sha256_hex(request.sha256)) {
        return failure(Status::InvalidChecksum, "the expected SHA-256 is not 64 hex digits", 0);
    }
    std::error_code ec;
    // The result is not checked here: if the folder is missing, opening the part fails and gives
    // DiskError.
    fs::create_directories(request.destination.parent_path(), ec);
    const fs::path part = partial_download_path(request.destination);
    std::uint64_t offset = file_size_or_zero(part);
    if (offset > request.max_bytes) {
        remove_quietly(part);
        offset = 0;
    }
    // A part left by an earlier call may belong to another file: if the result does not check
    // out, it is fetched once more from the start.
    bool may_restart = offset > 0;
    if (offset > 0) log()->info("Resuming {} at {} bytes", part.string(), offset);

    int transfers = 0;
    int resumptions_left = request.resumptions;
    // Left by a matching checksum or a return. Each further round uses something up: a resumption,
    // the part itself or the single restart.
    for (;;) {
        ++transfers;
        const TransferResult got = run_transfer(request, part, offset);
        switch (got.outcome) {
            case Outcome::Complete:
                // Leaves only the switch, on to the checksum below.
                break;
            case Outcome::Cancelled:
                log()->info("Network download cancelled at {} bytes", file_size_or_zero(part));
                return failure(Status::Cancelled, "cancelled", transfers);
            case Outcome::TooLarge:
                remove_quietly(part);
                return failure(Status::TooLarge,
                               "larger than " + std::to_string(request.max_bytes) + " bytes",
                               transfers);
            case Outcome::DiskError:
                return failure(Status::DiskError, got.error, transfers);
            case Outcome::RangeRefused:
                if (offset > 0) {
                    remove_quietly(part);
                    offset = 0;
                    // The next request starts from zero anyway, so a mismatch after it is final.
                    may_restart = false;
                    continue;
                }
                remove_quietly(part);
                return failure(Status::TransferFailed, got.error, transfers);
            case Outcome::HttpError:
                // The part stays: a later try resumes it, and its checksum still decides.
                return failure(Status::TransferFailed, got.error, transfers);
            case Outcome::Broken: {
                const std::uint64_t now = file_size_or_zero(part);
                // Only progress earns a resumption. From offset 500, a break at 800 resumes at
                // 800, while a break still at 500 fails even with resumptions left.
                if (now > offset && resumptions_left > 0) {
                    --resumptions_left;
                    log()->info("Transfer broke off at {} bytes ({}), resuming", now, got.error);
                    offset = now;
                    continue;
                }
                return failure(Status::TransferFailed, got.error, transfers);
            }
        }
        // Hashes the whole part, not just the new bytes, since its start may come from an earlier
        // request. An empty digest cannot match the 64 digits checked above.
        const std::string sha = update::sha256_file_hex(part);
        if (sha == request.sha256) break;
        remove_quietly(part);
        if (may_restart) {
            log()->info("A resumed part did not check out; downloading from the start");
            may_restart = false;
            offset = 0;
            continue;
        }
        return failure(Status::ChecksumMismatch,
                       "SHA-256 " + (sha.empty() ? std::string("unreadable") : sha) +
                           " differs from the expected " + request.sha256,
                       transfers);
    }

    // Runs on the part, so a rejected file does not reach the destination. Without a callback the
    // checksum alone decides.
    if (request.check_content) {
        if (std::string reason = request.check_content(part); !reason.empty()) {
            remove_quietly(part);
            return failure(Status::Rejected, reason, transfers);
        }
    }
    // The license goes first, so that the network is never there without it.
    if (!request.license_path.empty() &&
        !write_file_atomically(request.license_path, request.license_text)) {
        return failure(Status::DiskError, "cannot write " + request.license_path.string(),
                       transfers);
    }
    // Replaces an earlier network of that name in one step. If it fails, the verified part stays
    // where it is.
    fs::rename(part, request.destination, ec);
    if (ec) {
        return failure(Status::DiskError,
                       "cannot put " + request.destination.string() + " in place: " + ec.message(),
                       transfers);
    }
    NetworkDownloadResult result;
    result.status = Status::Installed;
    result.bytes = file_size_or_zero(request.destination);
    result.transfers = transfers;
    log()->info("Network installed: {} ({} bytes, {} transfers)", request.destination.string(),
                result.bytes, transfers);
    return result;
}

}  // namespace jorvo::net
