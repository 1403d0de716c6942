#pragma once
// A TCP stream with or without TLS over it, decided when it is made, as one type, so that the
// HTTP and WebSocket code above it is written once for both. Deadlines and socket options go to
// the TCP layer underneath (tcp()); the TLS layer, when there is one, does its own handshake.

#include <boost/asio/async_result.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <memory>
#include <utility>

namespace jorvo::net {

class TransportStream {
  public:
    using Tcp = boost::beast::tcp_stream;
    using Tls = boost::beast::ssl_stream<Tcp>;
    using executor_type = Tcp::executor_type;

    // Plain TCP.
    explicit TransportStream(Tcp&& tcp);
    explicit TransportStream(const executor_type& executor);
    // TLS over TCP; `context` must outlive the stream.
    TransportStream(Tcp&& tcp, boost::asio::ssl::context& context);
    TransportStream(const executor_type& executor, boost::asio::ssl::context& context);

    TransportStream(TransportStream&&) noexcept = default;
    TransportStream& operator=(TransportStream&&) noexcept = default;

    executor_type get_executor() noexcept { return tcp().get_executor(); }
    Tcp& tcp() noexcept { return tls_ ? tls_->next_layer() : *plain_; }
    boost::asio::ip::tcp::socket& socket() noexcept { return tcp().socket(); }
    // The TLS layer, for its handshake and its settings; null for plain TCP.
    Tls* tls() noexcept { return tls_.get(); }
    bool secure() const noexcept { return tls_ != nullptr; }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& data) {
                if (tls_) {
                    tls_->async_read_some(data, std::move(handler));
                } else {
                    plain_->async_read_some(data, std::move(handler));
                }
            },
            token, buffers);
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& data) {
                if (tls_) {
                    tls_->async_write_some(data, std::move(handler));
                } else {
                    plain_->async_write_some(data, std::move(handler));
                }
            },
            token, buffers);
    }

  private:
    // Held by pointer so that a move never moves a stream the TLS engine points into.
    std::unique_ptr<Tcp> plain_;
    std::unique_ptr<Tls> tls_;
};

// The WebSocket closing of the layer beneath: TLS closes its session, TCP shuts down.
void teardown(boost::beast::role_type role, TransportStream& stream, boost::system::error_code& ec);

template <class Handler>
void async_teardown(boost::beast::role_type role, TransportStream& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    if (auto* tls = stream.tls()) {
        async_teardown(role, *tls, std::forward<Handler>(handler));
    } else {
        async_teardown(role, stream.tcp(), std::forward<Handler>(handler));
    }
}

// Closes the socket at once, as a time-out does.
void beast_close_socket(TransportStream& stream);

}  // namespace jorvo::net
