#pragma once
// Blocking HTTP(S) client over libcurl. Callers choose the thread; every call returns its result
// by value and never throws. An answer with status 400 or above is a failure whose body is not
// read. TLS always verifies the certificate chain and the host name (system trust store unless a
// bundle is named).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/http_transport.h"

namespace jorvo::net {

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// How characters outside ASCII are written in a JSON body.
enum class NonAscii {
    Escape,  // as \u escapes (most endpoints)
    Keep,    // as UTF-8 bytes
};

struct HttpResult {
    bool ok = false;                     // transfer completed with a status below 400
    long status = 0;                     // HTTP status, 0 when no answer arrived
    std::string body;                    // whole answer body; empty when !ok
    std::optional<nlohmann::json> json;  // the body parsed as JSON, when it is JSON
    std::string error;                   // what went wrong, empty when ok
};

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE
    std::string url;
    HttpHeaders headers;
    std::string body;         // sent as-is for methods with a body
    double timeout_s = 10.0;  // whole request, connection included
    bool follow_redirects = false;
    std::string ca_file;  // empty: the system trust store
};

// Sends through the delegate when one is set, else with curl in this process.
HttpResult http_request(const HttpRequest& request);

// The request made with curl in this process, whatever delegate is set.
HttpResult http_request_in_process(const HttpRequest& request);

// Where http_request sends: the client hands its requests to its fetch helper until login
// (app/helper_transfers.h), so that curl and TLS stay out of it while the login window is
// open. The delegate's answers get their `json` here. Empty: this process.
using HttpRequestDelegate = std::function<HttpResult(const HttpRequest&)>;
void set_http_request_delegate(HttpRequestDelegate delegate);

HttpResult http_get(const std::string& url, double timeout_s, const HttpHeaders& headers = {});

// Sends `body` as a JSON object with the single header Content-Type: application/json.
HttpResult http_post_json(const std::string& url, const nlohmann::json& body, double timeout_s,
                          NonAscii non_ascii = NonAscii::Escape);
HttpResult http_put_json(const std::string& url, const nlohmann::json& body, double timeout_s,
                         NonAscii non_ascii = NonAscii::Escape);

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string encode_json_body(const nlohmann::json& body, NonAscii non_ascii);

struct DownloadRequest {
    std::string url;
    std::filesystem::path destination;
    HttpHeaders headers;
    // Connection time-out and the longest stretch without receiving a byte; a large file may
    // take longer than this in total.
    double timeout_s = 60.0;
    // Called as data arrives with the bytes so far and the announced total (0 when unknown);
    // returning false cancels the download.
    std::function<bool(std::uint64_t received, std::uint64_t total)> on_progress;
    std::string ca_file;  // empty: the system trust store
};

struct DownloadResult {
    bool ok = false;
    long status = 0;
    std::uint64_t bytes = 0;  // size of the finished file
    std::string error;
};

// Streams the answer into a temporary file beside `destination` and renames it into place only
// when the whole body arrived; on failure nothing is left behind and an existing file is kept.
// Redirects are followed (release sites redirect to their storage).
DownloadResult http_download(const DownloadRequest& request);

// When the transport's library (libcurl) is loaded.
enum class CurlLoading {
    Now,         // before returning
    OnFirstUse,  // by the first transfer (the client's login window makes none)
};

// A base-layer request as this client's request.
HttpRequest to_http_request(const TransportRequest& request);

// Makes this client the transport of the base layer (server settings, log shipping, log upload)
// and loads curl.
void install_base_http_transport(CurlLoading loading = CurlLoading::Now);

}  // namespace jorvo::net
