#pragma once
// A small real HTTP(S) server on a loopback port for tests. It runs in-process on its own
// threads, answers through a handler the test supplies, records every request and can hold
// requests unanswered until the test releases them (a server that "never answers").

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jorvo::testing {

struct FixtureRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string path() const;  // target without the query
    std::string header(const std::string& lower_name) const;
};

struct FixtureResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    bool close_without_answer = false;  // drop the connection instead of answering
    // Sends the head (with the whole body's Content-Length) and only this many bytes of the
    // body, then drops the connection: a transfer that breaks off.
    std::optional<std::size_t> cut_after_bytes;
    bool chunked = false;  // no Content-Length: the body in chunks, its size known at the end
    // Sends the head (with the whole body's Content-Length) and then the body one byte at a
    // time, this long apart, until it is sent, the client leaves or the server stops: a site
    // that never stalls long enough to be given up for slowness.
    std::optional<std::chrono::milliseconds> trickle;
};

using FixtureHandler = std::function<FixtureResponse(const FixtureRequest&)>;

// A certificate and its key in PEM form.
struct TlsIdentity {
    std::string certificate_pem;
    std::string private_key_pem;
};

// A self-signed certificate (usable as its own CA bundle) valid for the given DNS name.
TlsIdentity make_self_signed_identity(const std::string& dns_name);

// A loopback port on which nothing listens (connections are refused).
unsigned short unused_loopback_port();

class HttpFixtureServer {
  public:
    // Plain HTTP, or HTTPS when an identity is given. Answers 404 until a handler is set.
    explicit HttpFixtureServer(FixtureHandler handler = {},
                               std::optional<TlsIdentity> tls = std::nullopt);
    ~HttpFixtureServer();
    HttpFixtureServer(const HttpFixtureServer&) = delete;
    HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

    unsigned short port() const;
    // "http://127.0.0.1:<port>" (or https).
    std::string base_url() const;

    void set_handler(FixtureHandler handler);

    std::vector<FixtureRequest> requests() const;
    std::size_t request_count() const;
    // Waits until at least `count` requests have been received (held ones included).
    bool wait_for_requests(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

    // Requests that arrive while held wait unanswered until release() (or the server stops).
    void hold();
    void release();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace jorvo::testing
