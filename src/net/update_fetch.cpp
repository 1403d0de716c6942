/*
 * Runs one libcurl transfer at a time into either a string or a file. fetch_text and download_file
 * each prepare a Sink and pass it to transfer, which configures the handle, and libcurl then calls
 * receive for each chunk. receive can only signal failure by its return value, so it leaves the
 * reason in the Sink, and transfer reads it there once the transfer has ended. The destination
 * file is opened before the transfer and closed after it, and the result is final only after that
 * close.
 */
#include "net/update_fetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "net/https_only.h"
#include "net/update_record.h"

namespace jorvo::update {

namespace {

constexpr std::size_t MAX_TEXT_BYTES = 1u << 20;

// Exactly one of text and file is set by the caller; bytes counts only what was accepted.
struct Sink {
    std::string* text = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t limit = 0;  // 0: none
    std::uint64_t bytes = 0;
    bool too_large = false;
    bool write_failed = false;
};

// Returning fewer bytes than were offered makes libcurl abort with a write error. With a limit of
// 1048576 and 1040000 bytes taken, a chunk of 16384 would reach 1056384, so it is refused whole
// and nothing of it is stored.
size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    // Counted as the bytes arrive: an answer without a length, or with a false one, is stopped
    // at the limit too.
    if (sink->limit != 0 && sink->bytes + length > sink->limit) {
        sink->too_large = true;
        return 0;
    }
    if (sink->text) {
        sink->text->append(data, length);
    } else if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->write_failed = true;
        return 0;
    }
    sink->bytes += length;
    return length;
}

FetchResult transfer(const std::string& url, const FetchOptions& options, Sink& sink) {
    FetchResult result;
    if (!is_https_url(url)) {
        result.failure = FetchFailure::Refused;
        // The query string is cut off, so it does not end up in the error text.
        result.error = "refused: not an https address: " + url.substr(0, url.find('?'));
        return result;
    }
    const net::CurlLibrary* loaded = net::curl_library();
    CURL* h = loaded ? loaded->easy_init() : nullptr;
    if (!h) {
        result.failure = FetchFailure::Network;
        result.error = loaded ? "could not create a transfer" : net::curl_library_error();
        return result;
    }
    const net::CurlLibrary& lib = *loaded;
    // libcurl writes into this buffer during the transfer, so it has to outlive the handle. It
    // starts zeroed so that an empty message can be told from a real one below.
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : options.headers) {
        // slist_append copies the string, so the temporary may go; the list itself must stay until
        // the transfer is over.
        headers = lib.slist_append(headers, (name + ": " + value).c_str());
    }
    lib.easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for time-outs, which would be unsuitable in a process with
    // several threads.
    lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // A redirect to plain http (or anything else) ends the transfer.
    net::require_verified_https(h, options.ca_file);
    if (!options.user_agent.empty()) {
        lib.easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    }
    if (headers) lib.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Rounded up to at least one second, as 0 would select libcurl's default connection time-out
    // and switch the stall check off: 0.4 becomes 1, 5.2 becomes 6.
    const long seconds = std::max(1L, static_cast<long>(std::ceil(options.timeout_s)));
    lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
    // Together with the next option: less than one byte per second over that many seconds counts
    // as a stall.
    lib.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
    if (options.deadline_s > 0) {
        // At least 1 ms, because 0 would mean no deadline to libcurl.
        lib.easy_setopt(h, CURLOPT_TIMEOUT_MS,
                        std::max(1L, static_cast<long>(std::ceil(options.deadline_s * 1000))));
    }
    if (sink.limit != 0) {
        // An announced length above the limit ends the transfer before its first byte.
        lib.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    }
    lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    lib.easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = lib.easy_perform(h);
    long status = 0;
    lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The order matters: when receive stops a transfer, libcurl reports only a general write
    // error, so the Sink's flags are looked at before the code is treated as a network failure.
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        result.failure = FetchFailure::Status;
        result.error = "HTTP status " + std::to_string(status);
    } else if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        result.failure = FetchFailure::TooLarge;
        result.error = "answer larger than " + std::to_string(sink.limit) + " bytes";
    } else if (sink.write_failed) {
        result.failure = FetchFailure::Disk;
        result.error = "cannot write the download";
    } else if (code != CURLE_OK) {
        result.failure =
            code == CURLE_OPERATION_TIMEDOUT ? FetchFailure::Timeout : FetchFailure::Network;
        result.error = error[0] ? std::string(error) : std::string(lib.easy_strerror(code));
    } else {
        result.ok = true;
        result.bytes = sink.bytes;
    }
    if (headers) lib.slist_free_all(headers);
    lib.easy_cleanup(h);
    return result;
}

}  // namespace

FetchResult fetch_text(const std::string& url, const FetchOptions& options) {
    std::string body;
    Sink sink;
    sink.text = &body;
    sink.limit = MAX_TEXT_BYTES;
    FetchResult result = transfer(url, options, sink);
    // A partly received text is dropped on failure, so body is filled only when ok is set.
    if (result.ok) result.body = std::move(body);
    return result;
}

FetchResult download_file(const std::string& url, const std::filesystem::path& destination,
                          const FetchOptions& options) {
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FetchResult result;
    if (fd < 0) {
        result.failure = FetchFailure::Disk;
        result.error = "cannot create " + destination.string();
        return result;
    }
    Sink sink;
    sink.limit = options.max_bytes;
    // From here on the stream owns the descriptor and fclose closes both; a separate close is
    // right only when fdopen failed.
    sink.file = ::fdopen(fd, "wb");
    if (!sink.file) {
        ::close(fd);
        result.failure = FetchFailure::Disk;
        result.error = "cannot create " + destination.string();
        return result;
    }
    result = transfer(url, options, sink);
    // fclose flushes what is still buffered, so a full disk may show up only here. An earlier
    // failure keeps its own reason.
    if (std::fclose(sink.file) != 0 && result.ok) {
        result.ok = false;
        result.failure = FetchFailure::Disk;
        result.error = "cannot write " + destination.string();
    }
    if (!result.ok) {
        std::error_code ignored;
        std::filesystem::remove(destination, ignored);
    }
    return result;
}

}  // namespace jorvo::update
