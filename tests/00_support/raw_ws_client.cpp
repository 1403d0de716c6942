/*
 * Drives a Beast WebSocket from ordinary blocking calls. Connecting, the handshake and the writes
 * use Beast's blocking forms with an error code, while reads start an asynchronous operation and
 * let Impl::run() turn the io_context until it finishes or the limit passes. The closed flag is
 * set by a failed read and ends later reads and wait_closed(). open() has to succeed before the
 * other calls are of use.
 */
#include "raw_ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

namespace jorvo::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using namespace std::chrono_literals;

struct RawWsClient::Impl {
    // Declared before ws, so it is built first and destroyed last: the stream needs its context
    // for its whole life.
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool closed = false;

    // Runs the pending operation to its end or until the limit; false on the limit.
    bool run(std::chrono::milliseconds limit, const bool& done) {
        // An io_context that ran out of work stays stopped, and without restart() the next run
        // would return at once.
        io.restart();
        io.run_for(limit);
        if (done) return true;
        // The handler refers to locals of read(), so it must have run before read() returns.
        // Cancelling makes it complete, and the second run() below delivers it.
        beast::get_lowest_layer(ws).cancel();
        io.restart();
        io.run();
        return false;
    }
};

RawWsClient::RawWsClient() : impl_(std::make_unique<Impl>()) {}
RawWsClient::~RawWsClient() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

bool RawWsClient::open(unsigned short port, const std::string& target) {
    boost::system::error_code ec;
    beast::get_lowest_layer(impl_->ws).socket().connect({asio::ip::make_address("127.0.0.1"), port},
                                                        ec);
    if (ec) return false;
    impl_->ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    return !ec;
}

bool RawWsClient::send_text(const std::string& text) {
    boost::system::error_code ec;
    impl_->ws.text(true);
    impl_->ws.write(asio::buffer(text), ec);
    return !ec;
}

bool RawWsClient::send_binary(const std::string& bytes) {
    boost::system::error_code ec;
    impl_->ws.binary(true);
    impl_->ws.write(asio::buffer(bytes), ec);
    return !ec;
}

std::optional<std::string> RawWsClient::read(std::chrono::milliseconds limit) {
    if (impl_->closed) return std::nullopt;
    bool done = false;
    boost::system::error_code result;
    // async_read appends to the buffer, so the previous message is dropped first.
    impl_->buffer.consume(impl_->buffer.size());
    impl_->ws.async_read(impl_->buffer, [&](boost::system::error_code ec, std::size_t) {
        done = true;
        result = ec;
    });
    if (!impl_->run(limit, done)) return std::nullopt;
    if (result) {
        // Any read error counts as closed, not just a proper close frame.
        impl_->closed = true;
        return std::nullopt;
    }
    return beast::buffers_to_string(impl_->buffer.data());
}

bool RawWsClient::wait_closed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!impl_->closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        // A message leaves the loop running with less time left; an empty result with closed still
        // false means that the limit passed.
        if (!read(left) && !impl_->closed) return false;
    }
    return true;
}

}  // namespace jorvo::test
