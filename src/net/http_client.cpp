/*
 * Sends HTTP requests and downloads files through the libcurl functions that curl_library()
 * provides. http_get, http_post_json and http_put_json build an HttpRequest for http_request,
 * which hands it to the installed delegate or, without one, to http_request_in_process. Downloads
 * bypass the delegate. In-process requests and downloads each use a CurlHandle of their own and
 * share apply_common_options. The delegate pointer is shared between threads and guarded by a
 * mutex. A transfer that fails here is reported in the result, as an error text and the HTTP
 * status if there was one.
 */
#include "net/http_client.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/environment.h"
#include "base/http_transport.h"
#include "base/json_nesting.h"
#include "base/log.h"
#include "net/curl_library.h"

namespace jorvo::net {

namespace {

// An answer body larger than this is refused instead of filling memory.
constexpr std::size_t MAX_BODY_BYTES = 64u * 1024u * 1024u;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("http");
    return logger;
}

// The URL without user information and query, so that neither a password nor a token that
// travels in the query string reaches a log line.
std::string loggable_url(const std::string& url) {
    // The query goes first, so that a '/' or '@' inside it cannot confuse the search for the host.
    // "user:pw@host/a?t=1" is cut to "user:pw@host/a" and ends as "host/a".
    std::string out = url.substr(0, url.find_first_of("?#"));
    auto scheme_end = out.find("://");
    auto authority_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    auto authority_end = out.find('/', authority_start);
    // Takes the last '@' before the path, so a password that itself contains '@' is removed whole,
    // while an '@' in the path is left alone.
    auto at = out.rfind('@', authority_end == std::string::npos ? out.size() : authority_end);
    if (at != std::string::npos && at >= authority_start)
        out.erase(authority_start, at + 1 - authority_start);
    return out;
}

// The negated test sends NaN to 0 along with zero and negative values; for curl's overall timeout
// 0 means no limit. Rounding up keeps a tiny positive timeout from becoming that 0: 0.0004 s gives
// 1 ms.
long to_millis(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<long>(std::ceil(seconds * 1000.0));
}

// Owns one easy handle and its header list. A non-null `handle` implies a non-null `lib`, so
// callers check `handle` before anything else. curl is given the address of `error`, and a copy
// would free both resources twice, hence no copying.
struct CurlHandle {
    const CurlLibrary* lib = curl_library();
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    CurlHandle() {
        if (lib) handle = lib->easy_init();
    }
    ~CurlHandle() {
        if (headers) lib->slist_free_all(headers);
        if (handle) lib->easy_cleanup(handle);
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // On failure slist_append returns null and leaves the list as it was; assigning that null
    // would lose the list and leak it.
    void add_header(const std::string& line) {
        if (auto* next = lib->slist_append(headers, line.c_str())) headers = next;
    }

    // curl's error buffer names the particular case, but curl does not fill it for every failure;
    // the general text for the code stands in then.
    std::string describe(CURLcode code) const {
        return error[0] != '\0' ? std::string(error) : std::string(lib->easy_strerror(code));
    }

    // Why there is no handle.
    std::string missing() const {
        return lib ? "could not create a transfer" : curl_library_error();
    }
};

// The game server may carry a certificate of its own CA, named in the settings; every other site
// (the release site) is checked against the system's store unless the caller names a bundle.
std::string trust_for(const std::string& url, const std::string& ca_file) {
    // A bundle named by the caller wins. An empty result means that CURLOPT_CAINFO stays unset and
    // curl uses its default store.
    if (!ca_file.empty() || !url.starts_with("https://")) return ca_file;
    const std::string& server_ca = SERVER_CA_FILE();
    if (server_ca.empty()) return {};
    const std::string& base = API_BASE_URL();
    // The character after the base must end the host or path segment. With a base ending in
    // "game", a URL going on with "/x" is the server, but one going on with "r/x" belongs to
    // another host and must not get the server's CA.
    const bool to_server = url.size() > base.size() && url.starts_with(base) &&
                           (url[base.size()] == '/' || url[base.size()] == '?');
    return to_server || url == base ? server_ca : std::string();
}

// Options every transfer shares: only HTTP(S), verified TLS, no signals (we run on many threads).
void apply_common_options(CurlHandle& curl, const std::string& url, const HttpHeaders& headers,
                          const std::string& ca_file) {
    CURL* h = curl.handle;
    const CurlLibrary& lib = *curl.lib;
    lib.easy_setopt(h, CURLOPT_URL, url.c_str());
    lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(h, CURLOPT_ERRORBUFFER, curl.error);
    lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl check that the certificate was issued for the host in the URL, besides its
    // chain of trust.
    lib.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // curl copies string options, so this local may end with the function.
    const std::string trusted = trust_for(url, ca_file);
    if (!trusted.empty()) lib.easy_setopt(h, CURLOPT_CAINFO, trusted.c_str());
    // A status of 400 or above makes the transfer fail without delivering the body, so such a
    // result carries only the status and an error text.
    lib.easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // The API speaks with exactly the headers we name: drop curl's Accept and Expect.
    curl.add_header("Accept:");
    curl.add_header("Expect:");
    for (const auto& header : headers) curl.add_header(header.name + ": " + header.value);
    // Set once the list is complete. curl keeps the pointer without copying the list, which
    // therefore has to live until the transfer is over; CurlHandle sees to that.
    lib.easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
}

// `too_large` tells a stop by collect_body from other write errors, which curl reports with the
// same code.
struct BodySink {
    std::string data;
    bool too_large = false;
};

// Returning fewer bytes than were offered makes curl abort the transfer. The size is tested before
// appending, so a body of exactly MAX_BODY_BYTES passes and one more byte ends it.
size_t collect_body(char* ptr, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (sink->data.size() + bytes > MAX_BODY_BYTES) {
        sink->too_large = true;
        return 0;
    }
    sink->data.append(ptr, bytes);
    return bytes;
}

HttpResult failure(std::string error, long status = 0) {
    HttpResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

HttpResult send_json(const char* method, const std::string& url, const nlohmann::json& body,
                     double timeout_s, NonAscii non_ascii) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = encode_json_body(body, non_ascii);
    request.timeout_s = timeout_s;
    return http_request(request);
}

}  // namespace

std::string encode_json_body(const nlohmann::json& body, NonAscii non_ascii) {
    return body.dump(-1, ' ', non_ascii == NonAscii::Escape,
                     nlohmann::json::error_handler_t::replace);
}

namespace {

// Guards the pointer only, not the call of the delegate. Holding it as a shared_ptr lets a running
// request finish with a delegate that has been replaced meanwhile.
std::mutex delegate_mutex;
std::shared_ptr<const HttpRequestDelegate> installed_delegate;

// An answer nested past any the server sends is no answer.
void parse_json_body(HttpResult& result) {
    if (!result.body.empty() && json_nesting_within(result.body)) {
        // Exceptions are turned off, so text that is not JSON gives a discarded value: `json`
        // stays unset, while `ok` and the raw body are kept.
        auto parsed = nlohmann::json::parse(result.body, nullptr, false);
        if (!parsed.is_discarded()) result.json = std::move(parsed);
    }
}

}  // namespace

// An empty function removes the delegate, and later requests run in this process again.
void set_http_request_delegate(HttpRequestDelegate delegate) {
    auto next =
        delegate ? std::make_shared<const HttpRequestDelegate>(std::move(delegate)) : nullptr;
    std::lock_guard lock(delegate_mutex);
    installed_delegate = std::move(next);
}

// Copies the pointer under the lock and calls outside it, so that a slow transfer holds up neither
// other requests nor set_http_request_delegate. A delegate that wants the transfer made here must
// call http_request_in_process, as http_request would lead back to it.
HttpResult http_request(const HttpRequest& request) {
    std::shared_ptr<const HttpRequestDelegate> delegate;
    {
        std::lock_guard lock(delegate_mutex);
        delegate = installed_delegate;
    }
    if (!delegate) return http_request_in_process(request);
    HttpResult result = (*delegate)(request);
    // Fills in the JSON when the delegate brought only a body, so callers need not know which way
    // the request went.
    if (result.ok && !result.json) parse_json_body(result);
    return result;
}

// Blocks the calling thread until the transfer ends. Any status below 400 counts as ok, so with
// follow_redirects off a 302 is a success with that status.
HttpResult http_request_in_process(const HttpRequest& request) {
    try {
        CurlHandle curl;
        if (!curl.handle) return failure(curl.missing());
        apply_common_options(curl, request.url, request.headers, request.ca_file);
        CURL* h = curl.handle;
        const CurlLibrary& lib = *curl.lib;

        if (request.method == "POST") {
            lib.easy_setopt(h, CURLOPT_POST, 1L);
        } else if (request.method != "GET") {
            // Changes only the method word; the body comes from the POSTFIELDS options below.
            lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (request.method != "GET") {
            // With the length given, curl does not look for a terminating zero, so a body may
            // contain zero bytes. The data is not copied: request.body has to stay unchanged until
            // easy_perform returns.
            lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                            static_cast<curl_off_t>(request.body.size()));
            lib.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
        const long timeout_ms = to_millis(request.timeout_s);
        // The same limit covers the connection and the whole transfer: 2.5 s gives 2500 ms for
        // both.
        lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
        lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
        lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
        lib.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);

        BodySink sink;
        lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
        lib.easy_setopt(h, CURLOPT_WRITEDATA, &sink);

        const CURLcode code = lib.easy_perform(h);
        long status = 0;
        // Read after failures too, as an HTTP error still has a status; it stays 0 when no
        // response came.
        lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

        if (code != CURLE_OK) {
            // `too_large` is asked before curl's own text, which would only speak of a failed
            // write.
            std::string error = code == CURLE_HTTP_RETURNED_ERROR
                                    ? "HTTP status " + std::to_string(status)
                                : sink.too_large ? "answer larger than the limit"
                                                 : curl.describe(code);
            log()->debug("{} {} failed: {}", request.method, loggable_url(request.url), error);
            return failure(std::move(error), status);
        }
        // FAILONERROR does not catch every case, notably around authentication (401, 407), so the
        // status is tested again.
        if (status >= 400) {
            log()->debug("{} {} failed: HTTP status {}", request.method, loggable_url(request.url),
                         status);
            return failure("HTTP status " + std::to_string(status), status);
        }

        HttpResult result;
        result.ok = true;
        result.status = status;
        result.body = std::move(sink.data);
        parse_json_body(result);
        return result;
    } catch (const std::exception& e) {
        // Covers what the C++ side throws, such as running out of memory, so that callers get a
        // failed result instead of an exception.
        log()->debug("{} {} failed: {}", request.method, loggable_url(request.url), e.what());
        return failure(e.what());
    }
}

HttpResult http_get(const std::string& url, double timeout_s, const HttpHeaders& headers) {
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.timeout_s = timeout_s;
    return http_request(request);
}

HttpResult http_post_json(const std::string& url, const nlohmann::json& body, double timeout_s,
                          NonAscii non_ascii) {
    return send_json("POST", url, body, timeout_s, non_ascii);
}

HttpResult http_put_json(const std::string& url, const nlohmann::json& body, double timeout_s,
                         NonAscii non_ascii) {
    return send_json("PUT", url, body, timeout_s, non_ascii);
}

namespace {

// State shared with the two callbacks for the length of one transfer. The flags keep the reason
// for a stop, which curl's code alone would not tell. `request` is borrowed and must outlive the
// transfer.
struct DownloadSink {
    std::FILE* file = nullptr;
    const DownloadRequest* request = nullptr;
    bool write_failed = false;
    bool cancelled = false;
};

// A short write, as on a full disk, returns 0 and so makes curl stop.
size_t write_to_file(char* ptr, size_t size, size_t count, void* user) {
    auto* sink = static_cast<DownloadSink*>(user);
    const size_t bytes = size * count;
    if (std::fwrite(ptr, 1, bytes, sink->file) != bytes) {
        sink->write_failed = true;
        return 0;
    }
    return bytes;
}

// A non-zero return aborts the transfer. on_progress cancels by returning false; throwing counts
// as the same, because an exception must not pass through curl's C code. `total` is 0 while the
// size is unknown.
int report_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* sink = static_cast<DownloadSink*>(user);
    if (!sink->request->on_progress) return 0;
    try {
        if (sink->request->on_progress(static_cast<std::uint64_t>(received),
                                       static_cast<std::uint64_t>(total))) {
            return 0;
        }
    } catch (...) {
    }
    sink->cancelled = true;
    return 1;
}

// Staying in the destination's directory lets the final rename work within one file system.
// Process id and counter keep parallel downloads apart: the first one of "a.zip" in process 42
// writes "a.zip.part-42-0".
std::filesystem::path temporary_beside(const std::filesystem::path& destination) {
    static std::atomic<unsigned> counter{0};
    auto name = destination.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1));
    return destination.parent_path() / name;
}

DownloadResult download_failure(std::string error, long status = 0) {
    DownloadResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

}  // namespace

// Writes to a temporary file and renames it at the end, so the destination never holds half a
// download and an older file there survives a failure. There is no limit on the total time, and
// redirects are followed.
DownloadResult http_download(const DownloadRequest& request) {
    namespace fs = std::filesystem;
    const fs::path partial = temporary_beside(request.destination);
    std::error_code ignored;
    try {
        CurlHandle curl;
        if (!curl.handle) return download_failure(curl.missing());
        apply_common_options(curl, request.url, request.headers, request.ca_file);
        CURL* h = curl.handle;
        const CurlLibrary& lib = *curl.lib;
        const long timeout_ms = to_millis(request.timeout_s);
        lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
        // A stalled transfer ends after timeout_s without a byte; a slow but moving one goes on.
        lib.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds, rounded up and at least 1, because 0 would switch the stall check off:
        // 0.3 becomes 1 and 2.5 becomes 3.
        lib.easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                        std::max(1L, static_cast<long>(std::ceil(request.timeout_s))));
        lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        lib.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);

        DownloadSink sink;
        sink.request = &request;
        sink.file = std::fopen(partial.c_str(), "wb");
        if (!sink.file) {
            log()->debug("download {}: cannot create {}", loggable_url(request.url),
                         partial.string());
            return download_failure("cannot create " + partial.string());
        }
        lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, write_to_file);
        lib.easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        // Progress reports are off by default in curl; without this report_progress would not be
        // called and a download could not be cancelled.
        lib.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        lib.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, report_progress);
        lib.easy_setopt(h, CURLOPT_XFERINFODATA, &sink);

        const CURLcode code = lib.easy_perform(h);
        long status = 0;
        lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // Closed before the size is read and the file renamed. Closing writes out what is still
        // buffered, so a full disk may show only here.
        const bool closed = std::fclose(sink.file) == 0;

        std::string error;
        // The order matters: a cancel or a failed write also gives a curl error code, so the flags
        // are asked before curl's general description.
        if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && status >= 400)) {
            error = "HTTP status " + std::to_string(status);
        } else if (sink.cancelled) {
            error = "cancelled";
        } else if (sink.write_failed || !closed) {
            error = "cannot write " + partial.string();
        } else if (code != CURLE_OK) {
            error = curl.describe(code);
        }
        if (!error.empty()) {
            // The error-code form does not throw, so a failed removal cannot hide the error being
            // reported.
            fs::remove(partial, ignored);
            log()->debug("download {} failed: {}", loggable_url(request.url), error);
            return download_failure(std::move(error), status);
        }

        // file_size and rename throw on failure, and the handler below then removes the temporary
        // file. On POSIX rename replaces an existing destination in one step.
        const auto bytes = fs::file_size(partial);
        fs::rename(partial, request.destination);
        DownloadResult result;
        result.ok = true;
        result.status = status;
        result.bytes = bytes;
        return result;
    } catch (const std::exception& e) {
        fs::remove(partial, ignored);
        log()->debug("download {} failed: {}", loggable_url(request.url), e.what());
        return download_failure(e.what());
    }
}

// ca_file and follow_redirects are not carried over and keep the defaults of HttpRequest.
HttpRequest to_http_request(const TransportRequest& in) {
    HttpRequest request;
    request.method = in.method;
    request.url = in.url;
    for (const auto& [name, value] : in.headers) request.headers.push_back({name, value});
    request.body = in.body;
    request.timeout_s = in.timeout_s;
    return request;
}

void install_base_http_transport(CurlLoading loading) {
    // Loads curl ahead of the first request. The result is ignored here; if loading failed, each
    // in-process transfer reports the reason itself.
    if (loading == CurlLoading::Now) curl_library();
    set_http_transport([](const TransportRequest& in) {
        // Passes through http_request, so the delegate in force at the time of each call applies
        // to these requests too.
        HttpResult result = http_request(to_http_request(in));
        TransportReply reply;
        reply.ok = result.ok;
        reply.status = result.status;
        reply.body = std::move(result.body);
        reply.error = std::move(result.error);
        return reply;
    });
}

}  // namespace jorvo::net
