/*
 * Runs one WebSocket connection as a coroutine that connects, shakes hands and then reads until
 * the connection ends, beside a queue that writes one frame at a time. start stores the callbacks
 * and spawns the coroutine; send feeds the queue, and close begins the closing handshake whose end
 * the read loop reports. A failed connect or handshake reaches only on_open, while the end of an
 * opened connection reaches on_closed through finish.
 */
#include "load_ws_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

namespace jorvo::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {
// Errors come back as values in a tuple instead of exceptions, so each step can report its own
// failure.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
}

// Shared ownership lets the coroutine and pending writes keep this state alive after the
// LoadWsClient is destroyed.
struct LoadWsClient::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(asio::io_context& io) : socket(io) {}

    websocket::stream<beast::tcp_stream> socket;
    OnOpen on_open;
    OnText on_text;
    OnClosed on_closed;
    // The front frame stays here until its write completes, because the write only refers to its
    // bytes; push_back on a deque leaves them in place.
    std::deque<std::string> outbox;
    bool is_open = false;
    bool writing = false;

    // `target` is taken by value because the coroutine outlives the caller's string.
    asio::awaitable<void> run(unsigned short port, std::string target);
    void write_next();
    void finish(const std::string& why, int code);
};

asio::awaitable<void> LoadWsClient::Impl::run(unsigned short port, std::string target) {
    auto self = shared_from_this();
    auto& tcp = beast::get_lowest_layer(socket);
    // One deadline covers both connect and handshake; it is lifted once the connection is open, so
    // a quiet connection is not cut off.
    tcp.expires_after(std::chrono::seconds(60));
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    auto [connect_error] = co_await tcp.async_connect(endpoint, kAwait);
    if (connect_error) {
        on_open(false, "connect: " + connect_error.message());
        co_return;
    }
    // Without this, small frames could be held back to be merged, which would show up in the
    // measured latencies.
    tcp.socket().set_option(asio::ip::tcp::no_delay(true));
    auto [handshake_error] =
        co_await socket.async_handshake("127.0.0.1:" + std::to_string(port), target, kAwait);
    if (handshake_error) {
        on_open(false, "handshake: " + handshake_error.message());
        co_return;
    }
    tcp.expires_never();
    socket.read_message_max(64u * 1024u * 1024u);
    socket.text(true);
    // Set before on_open, so that the callback can already send.
    is_open = true;
    on_open(true, {});
    write_next();

    beast::flat_buffer buffer;
    for (;;) {
        auto [read_error, size] = co_await socket.async_read(buffer, kAwait);
        if (read_error) {
            // A close code exists only when the peer sent a closing frame; a broken connection
            // gives 0.
            const int code =
                read_error == websocket::error::closed ? static_cast<int>(socket.reason().code) : 0;
            finish(read_error.message(), code);
            co_return;
        }
        // Taken before the callback, so its own work does not count as latency.
        const auto at = BenchClock::now();
        const auto data = buffer.cdata();
        on_text(std::string_view(static_cast<const char*>(data.data()), data.size()), at);
        // The callback's view points into this buffer and is valid only until here.
        buffer.consume(buffer.size());
    }
}

void LoadWsClient::Impl::write_next() {
    // The stream allows one write at a time; a frame queued meanwhile is picked up by the
    // completion handler.
    if (writing || outbox.empty() || !is_open) return;
    writing = true;
    socket.async_write(asio::buffer(outbox.front()),
                       [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                           self->writing = false;
                           if (ec) return;  // the read loop reports the loss
                           self->outbox.pop_front();
                           self->write_next();
                       });
}

void LoadWsClient::Impl::finish(const std::string& why, int code) {
    is_open = false;
    outbox.clear();
    if (on_closed) on_closed(why, code);
}

LoadWsClient::LoadWsClient(asio::io_context& io) : impl_(std::make_shared<Impl>(io)) {}

LoadWsClient::~LoadWsClient() = default;

void LoadWsClient::start(unsigned short port, const std::string& target, OnOpen on_open,
                         OnText on_text, OnClosed on_closed) {
    impl_->on_open = std::move(on_open);
    impl_->on_text = std::move(on_text);
    impl_->on_closed = std::move(on_closed);
    asio::co_spawn(impl_->socket.get_executor(), impl_->run(port, target), asio::detached);
}

void LoadWsClient::send(std::string text) {
    if (!impl_->is_open) return;
    impl_->outbox.push_back(std::move(text));
    impl_->write_next();
}

void LoadWsClient::close() {
    if (!impl_->is_open) return;
    // Stops further sends and a second close; frames still waiting behind the current write are
    // not sent.
    impl_->is_open = false;
    impl_->socket.async_close(websocket::close_code::normal,
                              [self = impl_](boost::system::error_code) {});
}

bool LoadWsClient::open() const {
    return impl_->is_open;
}

}  // namespace jorvo::bench
