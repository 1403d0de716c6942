/*
 * Accepts WebSocket connections on loopback and sends each message back to its sender. One accept
 * coroutine starts a coroutine per connection, and all of them run on a pool of threads that share
 * one io_context. start() opens the port before it launches the threads, and stop() halts the
 * context and joins them before it touches the acceptor.
 */
#include "echo_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>
#include <vector>

namespace jorvo::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

// Errors come back as the first element of the awaited tuple instead of as exceptions, so the
// coroutines here test them after each wait.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> echo_session(tcp::socket raw) {
    websocket::stream<beast::tcp_stream> ws(std::move(raw));
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
    auto [accept_error] = co_await ws.async_accept(kAwait);
    if (accept_error) co_return;
    beast::flat_buffer buffer;
    for (;;) {
        auto [read_error, size] = co_await ws.async_read(buffer, kAwait);
        if (read_error) co_return;
        // The reply keeps the kind of the message just read, text or binary.
        ws.text(ws.got_text());
        auto [write_error, written] = co_await ws.async_write(buffer.data(), kAwait);
        if (write_error) co_return;
        // async_read appends to the buffer, so without this the next echo would carry the earlier
        // messages too.
        buffer.consume(buffer.size());
    }
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor) {
    for (;;) {
        // Each session on its own strand, as a multi-threaded server would run it.
        auto [error, socket] =
            co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), kAwait);
        if (error) {
            // A closed acceptor ends the loop; after other errors it goes on accepting.
            if (!acceptor.is_open()) co_return;
            continue;
        }
        // Taken before the call below because function arguments have no fixed evaluation order,
        // and the socket is moved from there.
        auto executor = socket.get_executor();
        asio::co_spawn(executor, echo_session(std::move(socket)), asio::detached);
    }
}

}  // namespace

struct EchoServer::Impl {
    int io_threads = 1;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::thread> threads;
};

EchoServer::EchoServer(int io_threads) : impl_(std::make_unique<Impl>()) {
    impl_->io_threads = std::max(1, io_threads);
}

EchoServer::~EchoServer() {
    stop();
}

unsigned short EchoServer::start() {
    boost::system::error_code ec;
    // Port 0 lets the system pick a free one, which is read back after listen.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return 0;
    const auto port = impl_->acceptor.local_endpoint().port();
    // Spawned before the threads start: run() returns at once when the context has no work.
    asio::co_spawn(impl_->acceptor.get_executor(), accept_loop(impl_->acceptor), asio::detached);
    for (int i = 0; i < impl_->io_threads; ++i) {
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    }
    return port;
}

void EchoServer::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (impl_->threads.empty()) return;
    impl_->io.stop();
    for (auto& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    boost::system::error_code ignored;
    // Closed only after the join, when no thread can be using the acceptor.
    impl_->acceptor.close(ignored);
}

}  // namespace jorvo::bench
