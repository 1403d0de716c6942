#pragma once
// Where a Redis server is and how to log in to it, read from a "redis://" URL, and a blocking
// hiredis connection opened to it.

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

struct redisContext;

namespace jorvo::server::cluster {

struct RedisEndpoint {
    std::string host;
    int port = 6379;
    int database = 0;
    std::string user;      // empty: the default user
    std::string password;  // empty: no AUTH
    bool tls = false;      // "rediss://"
    std::string ca_file;   // "?ca=FILE": the certificates Redis's is checked with
    // Where to connect instead of host and port (the local end of the TLS link).
    std::string unix_socket;

    // The URL without user or password, for messages and logs.
    std::string shown() const;
};

// "redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]", or "rediss://…[?ca=FILE]" for TLS (the
// server's certificate checked against FILE, else the system's trust store); user, password
// and FILE may be percent-encoded, a bracketed HOST is an IPv6 address. nullopt and `error` (which
// never holds the password) when the URL is malformed.
std::optional<RedisEndpoint> parse_redis_url(const std::string& url, std::string& error);

struct RedisContextFree {
    void operator()(redisContext* context) const;
};
using RedisContextPtr = std::unique_ptr<redisContext, RedisContextFree>;

// A blocking connection, authenticated and, when `select_database`, on the endpoint's database;
// `timeout` bounds the connect and every later read or write. nullptr and `error` otherwise.
RedisContextPtr open_redis(const RedisEndpoint& endpoint, std::chrono::milliseconds timeout,
                           bool select_database, std::string& error);

// While alive, a write on this thread to a connection the peer closed fails with EPIPE instead of
// raising SIGPIPE, which would end the whole server.
class QuietBrokenPipe {
  public:
    QuietBrokenPipe();
    ~QuietBrokenPipe();
    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

  private:
    sigset_t old_mask_{};
    bool was_pending_ = false;
};

}  // namespace jorvo::server::cluster
