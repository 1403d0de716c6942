/*
 * Turns a Redis URL into an endpoint and opens a logged-in, blocking hiredis connection to it. The
 * parser cuts the text from the outside in: scheme, query, credentials, database, then host and
 * port, with a shorter rest left for the next step. Opening connects, sets the timeouts, then
 * authenticates, pings and selects the database in that order, giving up at the first step that
 * fails. The signal guard covers the whole opening, since the login commands write to a socket the
 * peer may have closed.
 */
#include "cluster/redis_endpoint.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace jorvo::server::cluster {

namespace {

// Takes the whole text or nothing: "6379x" stops at the x and fails, as do an empty text and a
// number too large for an int. `out` keeps its value on failure.
bool parse_number(std::string_view text, int low, int high, int& out) {
    if (text.empty()) return false;
    int value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percent_decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two digits after the '%': "%4" fails here, while "%41" becomes 'A' (4 *
        // 16 + 1 = 65).
        if (i + 2 >= text.size()) return false;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// 1500 ms becomes 1 s and 500000 microseconds.
timeval to_timeval(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return tv;
}

// One command during the login; false and `error` when it fails or Redis refuses it.
bool login_step(redisContext* context, const std::vector<std::string>& args,
                const std::string& what, std::string& error) {
    // Pointers into `args` with their lengths beside them, so an argument may hold spaces or zero
    // bytes.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    if (!reply) {
        error = what + ": " + (context->err ? context->errstr : "no answer");
        return false;
    }
    const bool refused = reply->type == REDIS_REPLY_ERROR;
    // Copied before the reply, which owns the text, is freed.
    if (refused) error = what + ": " + std::string(reply->str, reply->len);
    freeReplyObject(reply);
    return !refused;
}

}  // namespace

std::string RedisEndpoint::shown() const {
    const bool v6 = host.find(':') != std::string::npos;
    auto text = std::string(tls ? "rediss://" : "redis://") + (v6 ? "[" + host + "]" : host) + ":" +
                std::to_string(port);
    if (database != 0) text += "/" + std::to_string(database);
    return text;
}

std::optional<RedisEndpoint> parse_redis_url(const std::string& url, std::string& error) {
    constexpr std::string_view scheme = "redis://";
    constexpr std::string_view tls_scheme = "rediss://";
    std::string_view rest(url);
    RedisEndpoint endpoint;
    if (rest.substr(0, tls_scheme.size()) == tls_scheme) {
        endpoint.tls = true;
        rest.remove_prefix(tls_scheme.size());
    } else if (rest.substr(0, scheme.size()) == scheme) {
        rest.remove_prefix(scheme.size());
    } else {
        error = "a Redis URL starts with redis:// or rediss://";
        return std::nullopt;
    }
    // After the credentials, which may hold a '?' of their own.
    const auto credentials_end = rest.rfind('@');
    const auto query =
        rest.find('?', credentials_end == std::string_view::npos ? 0 : credentials_end + 1);
    if (query != std::string_view::npos) {
        const auto parameter = rest.substr(query + 1);
        rest = rest.substr(0, query);
        if (!endpoint.tls || parameter.substr(0, 3) != "ca=" ||
            !percent_decode(parameter.substr(3), endpoint.ca_file) || endpoint.ca_file.empty()) {
            error = "a Redis URL takes no parameter but ca=FILE, and that only with rediss://";
            return std::nullopt;
        }
    }

    // The password may hold '@' when not encoded: the host part follows the last one.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        const auto credentials = rest.substr(0, at);
        rest.remove_prefix(at + 1);
        // Split at the first ':', so "app:p:w" gives the password "p:w"; a ':' in the user has to
        // be written as %3A.
        const auto colon = credentials.find(':');
        if (colon == std::string_view::npos ||
            !percent_decode(credentials.substr(0, colon), endpoint.user) ||
            !percent_decode(credentials.substr(colon + 1), endpoint.password)) {
            error = "the Redis URL's credentials are not USER:PASSWORD or :PASSWORD";
            return std::nullopt;
        }
    }

    // Looked for only now that the credentials are gone, so a '/' in the password does not count.
    // An empty path leaves database 0.
    std::string_view path;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        path = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    std::string_view port_text;
    // "[::1]:6380" gives host "::1" and port 6380. Without brackets the first ':' ends the host,
    // so a bare "::1" is refused for naming none.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "the Redis URL's IPv6 host lacks its ']'";
            return std::nullopt;
        }
        endpoint.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "the Redis URL has text after its host";
                return std::nullopt;
            }
            port_text = rest.substr(1);
            // A ':' with nothing after it must not pass for a missing port, which means the
            // default; "-" makes parse_number fail below.
            if (port_text.empty()) port_text = "-";
        }
    } else {
        const auto colon = rest.find(':');
        endpoint.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port_text = rest.substr(colon + 1);
            if (port_text.empty()) port_text = "-";
        }
    }
    if (endpoint.host.empty()) {
        error = "the Redis URL names no host";
        return std::nullopt;
    }
    if (!port_text.empty() && !parse_number(port_text, 1, 65535, endpoint.port)) {
        error = "the Redis URL's port is not a number from 1 to 65535";
        return std::nullopt;
    }
    if (!path.empty() && !parse_number(path, 0, 1'000'000, endpoint.database)) {
        error = "the Redis URL's database is not a number";
        return std::nullopt;
    }
    return endpoint;
}

void RedisContextFree::operator()(redisContext* context) const {
    if (context) redisFree(context);
}

// Blocks SIGPIPE for this thread and keeps the old mask, so that guards may nest. A guard has to
// end on the thread that made it, as the mask belongs to the thread.
QuietBrokenPipe::QuietBrokenPipe() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
}

QuietBrokenPipe::~QuietBrokenPipe() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Only a SIGPIPE raised meanwhile is taken; one pending before belongs to someone else.
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
        // The zero timeout takes the pending signal without waiting; after an interruption by
        // another signal it is tried again.
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // Comes last, since a SIGPIPE still pending would be delivered as soon as the mask lets it
    // through.
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

RedisContextPtr open_redis(const RedisEndpoint& endpoint, std::chrono::milliseconds timeout,
                           bool select_database, std::string& error) {
    const QuietBrokenPipe quiet;
    const auto tv = to_timeval(timeout);
    // A set `unix_socket` wins over host and port; the messages below still name the endpoint by
    // its URL.
    RedisContextPtr context(endpoint.unix_socket.empty()
                                ? redisConnectWithTimeout(endpoint.host.c_str(), endpoint.port, tv)
                                : redisConnectUnixWithTimeout(endpoint.unix_socket.c_str(), tv));
    // hiredis returns null when it cannot allocate a context; a failed connect gives a context
    // with `err` set.
    if (!context) {
        error = "cannot make a connection to " + endpoint.shown();
        return nullptr;
    }
    if (context->err) {
        error = "cannot connect to " + endpoint.shown() + ": " + context->errstr;
        return nullptr;
    }
    if (redisSetTimeout(context.get(), tv) != REDIS_OK) {
        error = "cannot set the timeouts of the connection to " + endpoint.shown();
        return nullptr;
    }
    // Finds a peer that vanished without closing (a machine gone) on an idle connection; the
    // local end of a TLS link has none (and the link's own connection finds it).
    if (endpoint.unix_socket.empty()) redisEnableKeepAlive(context.get());
    // AUTH with one argument logs in the default user, with two the named one. A user without a
    // password is not sent at all.
    if (!endpoint.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!endpoint.user.empty()) auth.push_back(endpoint.user);
        auth.push_back(endpoint.password);
        if (!login_step(context.get(), auth, "Redis at " + endpoint.shown() + " refused the login",
                        error)) {
            return nullptr;
        }
    }
    // Without a password Redis accepts the connection and refuses every command; this shows it
    // (and a server that does not answer) here rather than at the first real command.
    if (!login_step(context.get(), {"PING"}, "Redis at " + endpoint.shown() + " does not answer",
                    error)) {
        return nullptr;
    }
    // A new connection starts on database 0, so nothing needs selecting for that one.
    if (select_database && endpoint.database != 0 &&
        !login_step(context.get(), {"SELECT", std::to_string(endpoint.database)},
                    "Redis at " + endpoint.shown() + " refused the database", error)) {
        return nullptr;
    }
    return context;
}

}  // namespace jorvo::server::cluster
