/*
 * Keeps one WebSocket login alive on a worker thread and hands what it receives to the owner's
 * callbacks. `connect` starts the worker, whose coroutine makes one connection after another:
 * resolve, connect, TLS if asked for, opening handshake, login answer, then a read loop beside a
 * ping coroutine. How a connection ended decides whether the worker stops, reconnects at once or
 * waits first. Socket, outbox and ping timer are touched on the worker alone, so other threads
 * post work to its loop, while atomics and mutexes cover what they read directly.
 */
#include "net/cloud_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/environment.h"
#include "base/log.h"
#include "net/cloud_messages.h"
#include "net/transport_stream.h"
#include "net/url_encoding.h"

namespace jorvo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Socket = websocket::stream<TransportStream>;

namespace {

auto& log() {
    static auto channel = logging::channel("net.cloud");
    return channel;
}

// Makes `co_await` return the error code as part of a tuple instead of throwing, so network
// failures are handled as ordinary results and exceptions remain for cases that end the worker.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// 8,388,608 bytes. A larger incoming message makes the read fail, which counts as a lost
// connection.
constexpr std::size_t kMaxMessageBytes = 8u * 1024u * 1024u;

// Keeps server text in logs short: 300 bytes pass unchanged, 301 become the first 300 plus "...".
std::string clipped(std::string text) {
    if (text.size() > 300) text = text.substr(0, 300) + "...";
    return text;
}

// The port stays text because the resolver takes it as a string.
struct Address {
    bool secure = false;
    std::string host;
    std::string port = "80";
    std::string path_prefix;
};

// "ws://host:port[/prefix]" or "wss://…" (TLS, port 443 unless named); nullopt for anything else.
std::optional<Address> parse_server_url(const std::string& url) {
    Address address;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        rest = url.substr(6);
        address.secure = true;
        address.port = "443";
    } else {
        return std::nullopt;
    }
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        address.path_prefix = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    while (!address.path_prefix.empty() && address.path_prefix.back() == '/') {
        address.path_prefix.pop_back();
    }
    // Brackets enclose an IPv6 address, whose own colons would mislead the `rfind` branch.
    // "[::1]:8443" gives host "::1" and port "8443"; without a port the scheme's default stays.
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        address.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':')
            address.port = rest.substr(close + 2);
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        address.host = rest.substr(0, colon);
        address.port = rest.substr(colon + 1);
    } else {
        address.host = rest;
    }
    if (address.host.empty() || address.port.empty()) return std::nullopt;
    return address;
}

bool is_ip_literal(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// A client context that checks the server's chain against `ca_file` (empty: the system store);
// the host name is checked per connection. Nothing, with the reason, when the file is unusable.
std::unique_ptr<asio::ssl::context> make_tls_context(const std::string& ca_file,
                                                     std::string& problem) {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    boost::system::error_code ec;
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1,
                         ec);
    context->set_verify_mode(asio::ssl::verify_peer, ec);
    if (ca_file.empty()) {
        context->set_default_verify_paths(ec);
    } else {
        context->load_verify_file(ca_file, ec);
    }
    if (ec) {
        problem = "cannot load the certificates to trust" +
                  (ca_file.empty() ? std::string() : " from " + ca_file) + ": " + ec.message();
        return nullptr;
    }
    return context;
}

}  // namespace

// Held by shared pointer from the client, the worker thread, the coroutines and pending handlers,
// so it can outlive the `CloudClient` that created it.
struct CloudClient::Impl : std::enable_shared_from_this<Impl> {
    enum class Ending { NormalClose, Lost, Refused, Stopped };
    // What one connection attempt came to, besides how it ended.
    struct Attempt {
        std::string failure;
        // Set once "login_ok" has arrived; it makes the retry delay start again from its first
        // value.
        bool logged_in = false;
        nlohmann::json refusal;  // the server's answer to a refused login
    };

    std::string server_url;
    std::string ca_file;
    MessageCallback on_message_cb;
    EventCallback on_disconnect_cb;
    EventCallback on_reconnect_cb;
    RefusedCallback on_refused_cb;
    Timing timing;

    std::string handle;
    std::string token;
    // Whether the worker should go on. `connect` sets it, `disconnect` and the destructor clear
    // it, and the coroutines check it after waits and callbacks.
    std::atomic<bool> running{false};
    std::atomic<bool> is_connected{false};
    // True from `connect` until the worker has destroyed its event loop, so it can stay true for a
    // while after `running` is cleared.
    std::atomic<bool> loop_running{false};
    // Copy of the coroutine's local delay, in milliseconds, for `retry_delay` on other threads.
    std::atomic<std::chrono::milliseconds::rep> retry_delay_ms{0};
    // Tells the first login of a `connect` from later ones, as only the later ones call
    // `on_reconnect_cb`. `connect` resets it before the worker starts.
    bool connected_once = false;  // worker only

    mutable std::mutex close_mutex;
    std::optional<CloudClose> last_close;

    // One event loop per worker run. The worker creates nothing bound to it outside its
    // coroutines but `ws` and `keep_alive_timer`, and destroys the loop itself once it has
    // dropped those two: destroying the loop frees the coroutines and handlers, which hold Impl,
    // and nothing bound to the loop may outlive it. Other threads reach it under the mutex.
    std::mutex ioc_mutex;
    std::unique_ptr<asio::io_context> ioc;
    std::thread thread;
    std::mutex thread_mutex;  // held while `thread` is being stored
    // For wss addresses; kept for the client's life, since sockets of a loop that is being torn
    // down may still refer to it.
    std::unique_ptr<asio::ssl::context> tls_context;
    std::string tls_problem;
    std::shared_ptr<Socket> ws;  // worker only: the logged-in connection
    std::shared_ptr<asio::steady_timer> keep_alive_timer;
    // The front entry is the message being written and stays until its write completes, so a
    // non-empty outbox means a write is in flight.
    std::deque<std::shared_ptr<const std::string>> outbox;
    // Set before a ping and cleared by the socket's control callback when a pong frame arrives.
    bool awaiting_pong = false;

    // Runs `work` on the worker's loop; dropped when no worker runs.
    template <class Work>
    void post_to_loop(Work&& work) {
        // Held across both the check and the post, so the worker cannot take the loop away between
        // them.
        std::lock_guard lock(ioc_mutex);
        if (ioc) asio::post(*ioc, std::forward<Work>(work));
    }
    void stop_loop() {
        std::lock_guard lock(ioc_mutex);
        if (ioc) ioc->stop();
    }

    void run_loop();
    asio::awaitable<void> connect_and_listen();
    asio::awaitable<Ending> one_connection(const Address& address, Attempt& attempt);
    Ending closed_by_server(const Socket& socket, bool logged_in, Attempt& attempt);
    asio::awaitable<void> keep_alive(std::shared_ptr<Socket> socket,
                                     std::shared_ptr<asio::steady_timer> timer);
    void deliver(const std::string& text);
    void enqueue(std::shared_ptr<const std::string> text);
    void write_next(std::shared_ptr<Socket> socket);
    void close(std::shared_ptr<Socket> socket);
    void forget_connection();
};

void CloudClient::Impl::run_loop() {
    try {
        // Rethrowing in the completion handler lets an exception from the coroutine leave
        // `ioc->run()` and reach the catch blocks below. Otherwise `run` returns when no work is
        // left or the loop is stopped.
        asio::co_spawn(*ioc, connect_and_listen(), [](std::exception_ptr failure) {
            if (failure) std::rethrow_exception(failure);
        });
        ioc->run();
    } catch (const std::exception& e) {
        log()->error("CloudClient loop error: {}", e.what());
    } catch (...) {
        log()->error("CloudClient loop error: unknown failure");
    }
    is_connected = false;
    running = false;
    ws.reset();
    keep_alive_timer.reset();
    outbox.clear();
    // The loop is moved out under the mutex but destroyed after it is released. From then on
    // `post_to_loop` finds no loop and drops its work, and destructors of leftover handlers run
    // without the lock held.
    std::unique_ptr<asio::io_context> finished;
    {
        std::lock_guard lock(ioc_mutex);
        finished = std::move(ioc);
    }
    finished.reset();
    // Must come last: once this is false, `connect` may join this thread and install a new loop.
    loop_running = false;
}

asio::awaitable<void> CloudClient::Impl::connect_and_listen() {
    // Keeps Impl alive as long as the coroutine frame exists. Impl in turn owns the loop holding
    // that frame, a cycle that `run_loop` breaks by destroying the loop.
    auto self = shared_from_this();
    auto address = parse_server_url(server_url);
    // An unusable address cannot improve with retries, so the exception ends the worker through
    // `run_loop`, without a loss callback.
    if (!address) throw std::runtime_error("unusable server address " + server_url);
    // Tried once per worker run. On failure the context stays null, and each attempt then fails
    // with `tls_problem` and follows the usual retry delays.
    if (address->secure && !tls_context) {
        tls_context = make_tls_context(ca_file.empty() ? SERVER_CA_FILE() : ca_file, tls_problem);
    }
    auto delay = timing.first_retry_delay;
    auto executor = co_await asio::this_coro::executor;
    while (running) {
        log()->info("Connecting to {}/ws/{} ...", server_url, handle);
        Attempt attempt;
        const Ending ending = co_await one_connection(*address, attempt);
        forget_connection();
        if (attempt.logged_in) delay = timing.first_retry_delay;
        // Published before the callbacks run, so that `retry_delay` called in the loss callback
        // returns the wait about to begin.
        retry_delay_ms = delay.count();
        if (ending == Ending::Refused && on_refused_cb && running) {
            try {
                on_refused_cb(attempt.refusal);
            } catch (const std::exception& e) {
                log()->error("Refusal callback error: {}", e.what());
            }
        }
        if (ending == Ending::Refused || ending == Ending::Stopped) break;
        // A normal close is followed by a new attempt at once, with neither a wait nor a loss
        // callback.
        if (ending == Ending::NormalClose) continue;
        log()->warn("Connection lost: {}. Reconnecting in {}s...", attempt.failure,
                    std::chrono::duration_cast<std::chrono::seconds>(delay).count());
        // Cleared before the callback, so `connected` already answers false inside it.
        is_connected = false;
        if (on_disconnect_cb) {
            try {
                on_disconnect_cb();
            } catch (const std::exception& e) {
                log()->error("Disconnect callback error: {}", e.what());
            }
        }
        // The callback may have called `disconnect`; checking here avoids one more wait.
        if (!running) break;
        asio::steady_timer wait(executor, delay);
        co_await wait.async_wait(kAwait);
        // With the default timing, successive failures wait 2, 4, 8, 16 and then 30 seconds, as 32
        // is capped. A login that succeeds brings the next wait back to 2.
        delay = std::min(delay * 2, timing.max_retry_delay);
        retry_delay_ms = delay.count();
    }
    is_connected = false;
    forget_connection();
}

// Runs one connection from name lookup to its end. Network errors come back as `Lost` with the
// reason in `attempt.failure`; `ws` is set only after the login is accepted, so until then no
// message can be queued on this socket.
asio::awaitable<CloudClient::Impl::Ending> CloudClient::Impl::one_connection(const Address& address,
                                                                             Attempt& attempt) {
    auto& failure = attempt.failure;
    auto executor = co_await asio::this_coro::executor;
    if (address.secure && !tls_context) {
        failure = tls_problem;
        co_return Ending::Lost;
    }
    auto socket = address.secure ? std::make_shared<Socket>(executor, *tls_context)
                                 : std::make_shared<Socket>(executor);
    auto& tcp = socket->next_layer().tcp();
    // Connecting, the opening handshake and the first message share one deadline.
    tcp.expires_after(timing.login_timeout);

    asio::ip::tcp::resolver resolver(executor);
    auto [resolve_error, endpoints] =
        co_await resolver.async_resolve(address.host, address.port, kAwait);
    if (resolve_error) {
        failure = resolve_error.message();
        co_return Ending::Lost;
    }
    auto [connect_error, endpoint] = co_await tcp.async_connect(endpoints, kAwait);
    if (connect_error) {
        failure = connect_error.message();
        co_return Ending::Lost;
    }
    // A move is one small frame that must leave at once, not wait for more to send.
    boost::system::error_code ignored;
    tcp.socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    if (auto* tls = socket->next_layer().tls()) {
        // The certificate must name the host the user asked for, not merely be valid.
        if (!is_ip_literal(address.host)) {
            // The TLS server name extension carries DNS names, not IP addresses, so literals are
            // left out.
            SSL_set_tlsext_host_name(tls->native_handle(), address.host.c_str());
        }
        tls->set_verify_callback(asio::ssl::host_name_verification(address.host));
        auto [tls_error] = co_await tls->async_handshake(asio::ssl::stream_base::client, kAwait);
        if (tls_error) {
            failure = "TLS handshake failed: " + tls_error.message();
            co_return Ending::Lost;
        }
    }
    // Beast's own idle timeout and pings are off because `keep_alive` does that work with its own
    // intervals. `handshake_timeout` also bounds the closing handshake, which is why it takes
    // `close_timeout`.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = timing.close_timeout;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    socket->set_option(limits);
    socket->read_message_max(kMaxMessageBytes);
    // Beast calls this from within a read, so pongs are noticed only while a read is pending, as
    // the loop at the end of this method provides.
    socket->control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::pong) awaiting_pong = false;
    });
    // Both parts are percent-encoded so that a "/" in them cannot split the path: prefix "/app",
    // handle "a/b" and token "t" give "/app/ws/a%2Fb/t".
    const std::string target = address.path_prefix + "/ws/" + encode_path_segment(handle) + "/" +
                               encode_path_segment(token);
    auto [handshake_error] =
        co_await socket->async_handshake(address.host + ":" + address.port, target, kAwait);
    if (handshake_error) {
        failure = handshake_error.message();
        co_return Ending::Lost;
    }

    beast::flat_buffer buffer;
    auto [first_error, first_size] = co_await socket->async_read(buffer, kAwait);
    if (first_error == websocket::error::closed) {
        co_return closed_by_server(*socket, false, attempt);
    }
    if (first_error) {
        failure = first_error == beast::error::timeout ? "no login answer in time"
                                                       : first_error.message();
        co_return Ending::Lost;
    }
    // Lifts the login deadline; left in place, it would cut off a healthy connection once
    // `login_timeout` had passed.
    tcp.expires_never();
    const std::string first = beast::buffers_to_string(buffer.data());
    // Reads append to the buffer, so it is emptied before the next one; otherwise the next text
    // would begin with this message.
    buffer.consume(buffer.size());
    auto first_message = cloud::parse(first);
    // Leaves the retry loop as an exception and ends the worker, unlike a failed read, which is
    // retried.
    if (!first_message) throw std::runtime_error("first message is not a JSON object");
    // Any type other than "login_ok" counts as a refusal. The whole message is kept for
    // `on_refused_cb`, and the close started here completes on the loop after this coroutine has
    // moved on.
    if (cloud::message_type(*first_message) != "login_ok") {
        log()->error("Login failed: {}", clipped(first));
        attempt.refusal = std::move(*first_message);
        close(socket);
        co_return Ending::Refused;
    }
    // `disconnect` closes only the socket in `ws`, which is not set yet, so a call made during the
    // login is noticed here.
    if (!running) {
        close(socket);
        co_return Ending::Stopped;
    }

    is_connected = true;
    attempt.logged_in = true;
    log()->info("Connected as: {}", handle);
    // The callback may already call `send`: `is_connected` is true, and the posted message is
    // queued only after this coroutine next suspends, when `ws` is set and the outbox has been
    // cleared.
    if (connected_once && on_reconnect_cb) {
        try {
            on_reconnect_cb();
        } catch (const std::exception& e) {
            log()->error("Reconnect callback error: {}", e.what());
        }
    }
    connected_once = true;
    ws = socket;
    outbox.clear();
    keep_alive_timer = std::make_shared<asio::steady_timer>(executor);
    asio::co_spawn(executor, keep_alive(socket, keep_alive_timer), asio::detached);

    for (;;) {
        auto [read_error, size] = co_await socket->async_read(buffer, kAwait);
        // Checked before the error, so that a read ended by our own `disconnect` is reported as
        // `Stopped` and not as a loss.
        if (!running) co_return Ending::Stopped;
        if (read_error == websocket::error::closed) {
            co_return closed_by_server(*socket, true, attempt);
        }
        if (read_error) {
            failure = read_error.message();
            co_return Ending::Lost;
        }
        const std::string text = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        deliver(text);
    }
}

// Only a normal close of a logged-in connection is a plain restart: any other code is the
// server turning the client away or going down, which the owner hears of as a loss, and a close
// before the login answer, if retried at once, would hammer a server that keeps refusing.
CloudClient::Impl::Ending CloudClient::Impl::closed_by_server(const Socket& socket, bool logged_in,
                                                              Attempt& attempt) {
    const auto& reason = socket.reason();
    const CloudClose close{static_cast<int>(reason.code), std::string(reason.reason.c_str())};
    {
        // `last_close` is read from other threads, hence the lock.
        std::lock_guard lock(close_mutex);
        last_close = close;
    }
    const std::string described =
        close.reason.empty() ? "closed by the server (code " + std::to_string(close.code) + ")"
                             : "closed by the server (code " + std::to_string(close.code) + ": " +
                                   clipped(close.reason) + ")";
    // After a login, code 1000 gives `NormalClose`, while 1001 gives `Lost` with the failure
    // "closed by the server (code 1001)" if no reason was sent. Before a login, 1000 is a loss
    // too.
    if (logged_in && reason.code == websocket::close_code::normal) {
        log()->info("Connection {}; connecting again", described);
        return Ending::NormalClose;
    }
    attempt.failure = described;
    return Ending::Lost;
}

void CloudClient::Impl::deliver(const std::string& text) {
    // Nesting is bounded before anything copies the message on.
    auto parsed = cloud::parse(text);
    if (!parsed) {
        log()->warn("Invalid JSON from server");
        return;
    }
    auto& message = *parsed;
    // A "pong" message is an ordinary text message, apart from the pong frames `keep_alive` waits
    // for, and is not passed to the owner.
    if (cloud::message_type(message) == "pong") return;
    // A standard exception from the owner's callback is logged here, so one message that cannot be
    // handled does not end the connection.
    try {
        if (on_message_cb) on_message_cb(message);
    } catch (const std::exception& e) {
        log()->error("Error handling message: {}", e.what());
    }
}

// Pings one socket until it is replaced or dropped. With the default timing a ping leaves after 20
// seconds and is judged 10 seconds later, so pings are about 30 seconds apart. Each wait may
// outlast the connection, hence the comparison with `ws` after every one; the arguments are shared
// pointers so both objects survive until then.
asio::awaitable<void> CloudClient::Impl::keep_alive(std::shared_ptr<Socket> socket,
                                                    std::shared_ptr<asio::steady_timer> timer) {
    auto self = shared_from_this();
    for (;;) {
        timer->expires_after(timing.ping_interval);
        auto [wait_error] = co_await timer->async_wait(kAwait);
        if (wait_error || ws != socket) co_return;
        // Set before the ping is sent, since the pong may arrive while the send is still being
        // awaited and must not be overwritten.
        awaiting_pong = true;
        auto [ping_error] = co_await socket->async_ping({}, kAwait);
        if (ping_error || ws != socket) co_return;
        timer->expires_after(timing.pong_timeout);
        auto [pong_wait_error] = co_await timer->async_wait(kAwait);
        if (pong_wait_error || ws != socket) co_return;
        if (awaiting_pong) {
            log()->warn("No pong within {} ms", timing.pong_timeout.count());
            boost::system::error_code ignored;
            // Closes the TCP socket directly, as a peer that does not answer would not complete a
            // closing handshake either. The pending read then fails and `one_connection` returns
            // `Lost`.
            beast::get_lowest_layer(*socket).socket().close(ignored);
            co_return;
        }
    }
}

void CloudClient::Impl::enqueue(std::shared_ptr<const std::string> text) {
    // Both are checked because after a normal close `ws` is empty while `is_connected` stays true
    // until the next attempt settles it.
    if (!ws || !is_connected) return;
    outbox.push_back(std::move(text));
    // Size 1 means nothing was being written. Otherwise the running write's handler picks this
    // message up, since a WebSocket stream allows one write at a time.
    if (outbox.size() == 1) write_next(ws);
}

void CloudClient::Impl::write_next(std::shared_ptr<Socket> socket) {
    auto text = outbox.front();
    socket->text(true);
    // The handler holds `text` because the buffer merely points into it, and the string must last
    // until the write completes.
    socket->async_write(asio::buffer(*text), [self = shared_from_this(), socket, text](
                                                 boost::system::error_code ec, std::size_t) {
        // By now the outbox may belong to a newer connection, and popping from it would lose a
        // message that was never sent.
        if (self->ws != socket) return;
        // A failed message is dropped, not sent again; ending the connection is left to the read
        // loop.
        if (ec) log()->warn("Send error: {}", ec.message());
        if (!self->outbox.empty()) self->outbox.pop_front();
        if (!self->outbox.empty()) self->write_next(socket);
    });
}

void CloudClient::Impl::close(std::shared_ptr<Socket> socket) {
    if (!socket || !socket->is_open()) return;
    // The handler holds the socket so that it outlives `forget_connection` while the closing
    // handshake runs.
    socket->async_close(websocket::close_code::normal, [socket](boost::system::error_code ec) {
        if (ec) log()->debug("WebSocket close failed: {}", ec.message());
    });
}

void CloudClient::Impl::forget_connection() {
    ws.reset();
    outbox.clear();
    // Wakes `keep_alive` with an error so that it ends now; it holds its own pointer to the timer,
    // so dropping ours afterwards is fine.
    if (keep_alive_timer) keep_alive_timer->cancel();
    keep_alive_timer.reset();
}

void CloudClient::set_on_refused(RefusedCallback on_refused_cb) {
    // Stored without a lock and read by the worker, so it must not change while a worker runs.
    impl_->on_refused_cb = std::move(on_refused_cb);
}

CloudClient::CloudClient(std::string server_url, MessageCallback on_message_cb,
                         EventCallback on_disconnect_cb, EventCallback on_reconnect_cb,
                         Timing timing, std::string ca_file)
    : impl_(std::make_shared<Impl>()) {
    impl_->server_url = std::move(server_url);
    impl_->ca_file = std::move(ca_file);
    while (!impl_->server_url.empty() && impl_->server_url.back() == '/') {
        impl_->server_url.pop_back();
    }
    impl_->on_message_cb = std::move(on_message_cb);
    impl_->on_disconnect_cb = std::move(on_disconnect_cb);
    impl_->on_reconnect_cb = std::move(on_reconnect_cb);
    impl_->timing = timing;
    impl_->retry_delay_ms = timing.first_retry_delay.count();
}

CloudClient::~CloudClient() {
    impl_->running = false;
    // Makes `run` return without finishing pending work; `run_loop` then destroys the coroutines
    // together with the loop.
    impl_->stop_loop();
    if (!impl_->thread.joinable()) return;
    // A callback may drop its owner on the worker itself; the worker then finishes alone, and
    // the last of Impl goes with it.
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        // The thread's lambda holds its own pointer to Impl, so the worker can finish after the
        // client is gone.
        impl_->thread.detach();
    } else {
        impl_->thread.join();
    }
}

void CloudClient::connect(const std::string& handle, const std::string& token) {
    // Also returns while an earlier worker is still winding down after `disconnect`; such a call
    // starts nothing.
    if (impl_->loop_running) return;
    // A finished worker is still joinable, and assigning to a joinable `std::thread` would
    // terminate the program.
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->handle = handle;
    impl_->token = token;
    impl_->connected_once = false;
    impl_->retry_delay_ms = impl_->timing.first_retry_delay.count();
    // Both flags are set before the thread exists, so the worker cannot see a stale `running`, and
    // a second call returns early.
    impl_->running = true;
    impl_->loop_running = true;
    {
        std::lock_guard lock(impl_->ioc_mutex);
        impl_->ioc = std::make_unique<asio::io_context>();
    }
    // The worker waits until its std::thread is stored: a callback on it may drop the owner,
    // whose destructor then reads it.
    std::lock_guard stored(impl_->thread_mutex);
    impl_->thread = std::thread([impl = impl_] {
        { std::lock_guard wait_until_stored(impl->thread_mutex); }
        impl->run_loop();
    });
}

void CloudClient::disconnect() {
    // Cleared before the close is posted, so the read it ends returns `Stopped`. Without a
    // logged-in socket nothing is closed, and the worker stops at its next check of the flag.
    impl_->running = false;
    impl_->post_to_loop([impl = impl_] {
        if (impl->ws) impl->close(impl->ws);
    });
}

void CloudClient::send(const nlohmann::json& message) {
    if (!impl_->loop_running || !impl_->is_connected) return;
    // Serialized on the caller's thread, so the worker never refers to the caller's JSON object.
    // `enqueue` checks the connection again, as it may be gone by then.
    auto text = std::make_shared<const std::string>(cloud::serialize(message));
    impl_->post_to_loop([impl = impl_, text] { impl->enqueue(text); });
}

bool CloudClient::connected() const {
    return impl_->is_connected;
}

std::optional<CloudClose> CloudClient::last_close() const {
    // Returns a copy made under the lock. The value survives reconnects and later `connect` calls
    // until another close frame replaces it.
    std::lock_guard lock(impl_->close_mutex);
    return impl_->last_close;
}

std::chrono::milliseconds CloudClient::retry_delay() const {
    return std::chrono::milliseconds(impl_->retry_delay_ms.load());
}

}  // namespace jorvo::net
