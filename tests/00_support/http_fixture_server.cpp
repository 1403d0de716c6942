/*
 * Runs a blocking HTTP or HTTPS server with one thread that accepts and one thread for each
 * connection. A request goes from serve(), which parses it, to answer(), which records it, waits
 * while the server is held and then calls the handler; serve() then writes the reply whole, cut
 * short or byte by byte. Test threads and server threads meet in State under one mutex, with one
 * condition variable for arrivals, release and stop. Destruction sets the stop flag, shuts the
 * sockets down and joins the threads before State goes.
 */
#include "http_fixture_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <set>
#include <stdexcept>
#include <thread>

namespace jorvo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string FixtureRequest::path() const {
    // Without a '?' find() gives npos and substr() returns the whole target; "/a?b=1" gives "/a".
    return target.substr(0, target.find('?'));
}

std::string FixtureRequest::header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

// Port 0 lets the system choose. The acceptor closes on return, so the port is free again but not
// reserved: another process can take it before the caller binds it.
unsigned short unused_loopback_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

struct HttpFixtureServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    // Filled before the accept thread starts and not changed afterwards, so the connection threads
    // test it without the mutex.
    std::optional<asio::ssl::context> tls;
    unsigned short port = 0;

    mutable std::mutex mutex;
    // Shared by waiters with different conditions, hence notify_all and a predicate at each wait.
    mutable std::condition_variable changed;
    FixtureHandler handler;
    std::vector<FixtureRequest> received;
    bool held = false;
    bool stopping = false;
    // A multiset, because with TLS the stream closes its descriptor before the number is taken out
    // below. A new connection can get the same number meanwhile, and then it stands here twice.
    std::multiset<int> open_sockets;
    // The accept thread is at index 0, connection threads follow; finished ones stay until the
    // destructor joins them.
    std::vector<std::thread> threads;

    void accept_loop();
    template <class Stream>
    void serve(Stream& stream);
    FixtureResponse answer(const FixtureRequest& request);
};

void HttpFixtureServer::State::accept_loop() {
    for (;;) {
        tcp::socket socket(io);
        beast::error_code ec;
        acceptor.accept(socket, ec);
        // Held until the socket and its thread are both listed, so the destructor sees either both
        // or neither. It is taken after accept(), which blocks and would otherwise keep everyone
        // else out.
        std::lock_guard lock(mutex);
        // Tested before the error, because the shutdown that stops the server also makes accept()
        // fail; the other order would loop on that error.
        if (stopping) return;
        if (ec) continue;
        const int fd = socket.native_handle();
        open_sockets.insert(fd);
        threads.emplace_back([this, fd, s = std::move(socket)]() mutable {
            if (tls) {
                asio::ssl::stream<tcp::socket> stream(std::move(s), *tls);
                beast::error_code handshake_error;
                stream.handshake(asio::ssl::stream_base::server, handshake_error);
                if (!handshake_error) serve(stream);
            } else {
                serve(s);
            }
            std::lock_guard done(mutex);
            // Erasing by iterator removes one entry; erasing by value would also drop a newer
            // connection with the same number.
            open_sockets.erase(open_sockets.find(fd));
        });
    }
}

FixtureResponse HttpFixtureServer::State::answer(const FixtureRequest& request) {
    FixtureHandler current;
    {
        std::unique_lock lock(mutex);
        // Recorded before the wait, so wait_for_requests() also counts requests that are still
        // held.
        received.push_back(request);
        changed.notify_all();
        changed.wait(lock, [this] { return !held || stopping; });
        if (stopping) {
            FixtureResponse dropped;
            dropped.close_without_answer = true;
            return dropped;
        }
        // Copied after the wait, so a handler set during a hold answers the held requests. The
        // call itself runs without the mutex, so a handler may use set_handler() or requests()
        // without deadlock, but several connections can be in it at once.
        current = handler;
    }
    if (!current) {
        FixtureResponse missing;
        missing.status = 404;
        missing.body = R"({"detail":"not found"})";
        return missing;
    }
    return current(request);
}

template <class Stream>
void HttpFixtureServer::State::serve(Stream& stream) {
    // Outlives the single request: bytes read past the end of one message are the start of the
    // next on the same connection.
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        // Raises the parser's limit to 64 MiB (67108864 bytes); a larger body makes the read fail
        // and ends the connection.
        parser.body_limit(64u * 1024u * 1024u);
        beast::error_code ec;
        http::read(stream, buffer, parser, ec);
        // Also the normal end, when the client closes or the destructor shuts the socket down.
        if (ec) return;
        auto raw = parser.release();

        FixtureRequest request;
        request.method = std::string(raw.method_string());
        request.target = std::string(raw.target());
        for (const auto& field : raw) {
            std::string name(field.name_string());
            // The cast to unsigned char matters: tolower() is undefined for negative values other
            // than EOF. A header sent twice keeps its last value in the map.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = std::string(field.value());
        }
        request.body = raw.body();

        const FixtureResponse reply = answer(request);
        if (reply.close_without_answer) return;

        http::response<http::string_body> response{static_cast<http::status>(reply.status),
                                                   raw.version()};
        response.set(http::field::content_type, reply.content_type);
        // set() replaces, so a Content-Type among the reply's headers overrides content_type, and
        // a repeated name keeps only its last value.
        for (const auto& [name, value] : reply.headers) response.set(name, value);
        response.body() = reply.body;
        response.keep_alive(raw.keep_alive());
        if (reply.chunked) {
            response.chunked(true);
        } else {
            // Sets Content-Length from the full body, which is why the body is assigned first and
            // why a cut reply promises more than it sends.
            response.prepare_payload();
        }
        // Tested before cut_after_bytes, so trickle wins when both are set.
        if (reply.trickle) {
            http::response_serializer<http::string_body> head{response};
            http::write_header(stream, head, ec);
            for (std::size_t i = 0; !ec && i < reply.body.size(); ++i) {
                {
                    std::unique_lock lock(mutex);
                    // Doubles as the pause between bytes: a timeout gives false and the next byte
                    // goes out, a stop gives true at once. With 10 bytes and 100 ms the body takes
                    // about a second. The mutex is free during the wait and during the write.
                    if (changed.wait_for(lock, *reply.trickle, [this] { return stopping; })) {
                        return;
                    }
                }
                asio::write(stream, asio::buffer(reply.body.data() + i, 1), ec);
            }
            return;
        }
        if (reply.cut_after_bytes) {
            http::response_serializer<http::string_body> head{response};
            http::write_header(stream, head, ec);
            // The smaller of the two keeps the write inside the body: a cut after 500 of a
            // 200-byte body sends all 200. Returning then ends the connection.
            const std::size_t sent = std::min(*reply.cut_after_bytes, reply.body.size());
            if (!ec) asio::write(stream, asio::buffer(reply.body.data(), sent), ec);
            return;
        }
        http::write(stream, response, ec);
        if (ec || !raw.keep_alive()) return;
    }
}

HttpFixtureServer::HttpFixtureServer(FixtureHandler handler, std::optional<TlsIdentity> tls)
    : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    if (tls) {
        // The context is built in place, and the identity is loaded before any connection can
        // start a handshake.
        auto& context = state_->tls.emplace(asio::ssl::context::tls_server);
        context.use_certificate_chain(asio::buffer(tls->certificate_pem));
        context.use_private_key(asio::buffer(tls->private_key_pem), asio::ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    // Read after bind(), since port 0 is replaced by a real one only then.
    state_->port = state_->acceptor.local_endpoint().port();
    // Started last, when the socket already listens, so a client can connect as soon as the
    // constructor returns. The raw pointer stays valid because the destructor joins this thread
    // before state_ is released.
    state_->threads.emplace_back([state = state_.get()] { state->accept_loop(); });
}

HttpFixtureServer::~HttpFixtureServer() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->changed.notify_all();
        // Shutting the descriptors down wakes the blocking accept and reads.
        ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
        for (int fd : state_->open_sockets) ::shutdown(fd, SHUT_RDWR);
    }
    // Connection threads may still be added until the accept loop has seen `stopping`, so the
    // accept thread (always first) is joined before the list is taken.
    state_->threads.front().join();
    {
        std::lock_guard lock(state_->mutex);
        threads.swap(state_->threads);
    }
    // Starts at 1 because the accept thread was joined above. The mutex is not held here:
    // connection threads need it to finish.
    for (std::size_t i = 1; i < threads.size(); ++i) threads[i].join();
}

unsigned short HttpFixtureServer::port() const {
    return state_->port;
}

std::string HttpFixtureServer::base_url() const {
    return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

void HttpFixtureServer::set_handler(FixtureHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

std::vector<FixtureRequest> HttpFixtureServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

std::size_t HttpFixtureServer::request_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->received.size();
}

bool HttpFixtureServer::wait_for_requests(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // False when the time runs out first; a count already reached returns true without waiting.
    return state_->changed.wait_for(lock, timeout,
                                    [&] { return state_->received.size() >= count; });
}

void HttpFixtureServer::hold() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void HttpFixtureServer::release() {
    std::lock_guard lock(state_->mutex);
    state_->held = false;
    // Wakes the held requests; waiters for a request count wake too, test their own condition and
    // go on waiting.
    state_->changed.notify_all();
}

}  // namespace jorvo::testing
