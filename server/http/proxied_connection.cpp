/*
 * Reads the PROXY header at the start of a trusted proxy's connection, feeding a ProxyHeaderReader
 * the bytes it asks for until it is done or refuses. A finished header passes the socket to
 * admit_connection under the client's address; a refusal or the deadline closes it. The read and
 * timer handlers each hold a shared_ptr to the object, so it lives until the last of them has run.
 */
#include "http/proxied_connection.h"

#include <algorithm>
#include <boost/asio/read.hpp>

#include "http/connection_admission.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace asio = boost::asio;

namespace {

auto& log() {
    static auto channel = server_channel("server.http");
    return channel;
}

}  // namespace

ProxiedConnection::ProxiedConnection(asio::ip::tcp::socket socket,
                                     std::shared_ptr<SharedState> state, std::string proxy)
    : socket_(std::move(socket)),
      deadline_(socket_.get_executor()),
      state_(std::move(state)),
      proxy_(std::move(proxy)) {}

void ProxiedConnection::run() {
    // One deadline covers the whole header and is not renewed per read, so sending it slowly gains
    // no time.
    deadline_.expires_after(kHeaderLimit);
    deadline_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec) return;  // the header came in time
        log()->warn("Connection from the proxy {} cut off: no PROXY header in time", self->proxy_);
        boost::system::error_code ignored;
        self->socket_.close(ignored);
    });
    read_more();
}

void ProxiedConnection::read_more() {
    // async_read succeeds only once all the wanted bytes are in; the cap keeps them within
    // buffer_.
    const auto wanted = std::min(header_.wanted(), buffer_.size());
    asio::async_read(socket_, asio::buffer(buffer_.data(), wanted),
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t bytes) {
                         self->on_read(ec, bytes);
                     });
}

void ProxiedConnection::on_read(boost::system::error_code ec, std::size_t bytes) {
    if (ec) {
        deadline_.cancel();
        if (ec != asio::error::operation_aborted) {
            log()->debug("Connection from the proxy {} ended before its header", proxy_);
        }
        // Once the cancelled timer's handler has run too, nothing holds the object, and its
        // destructor closes the socket.
        return;
    }
    header_.take({buffer_.data(), bytes});
    switch (header_.state()) {
        case ProxyHeaderReader::State::Reading:
            return read_more();
        case ProxyHeaderReader::State::Refused: {
            deadline_.cancel();
            log()->warn("Connection from the proxy {} cut off: {}", proxy_, header_.problem());
            boost::system::error_code ignored;
            socket_.close(ignored);
            return;
        }
        case ProxyHeaderReader::State::Done:
            deadline_.cancel();
            // The proxy's own connections (health checks) count as the proxy's.
            admit_connection(std::move(socket_), state_, header_.client().value_or(proxy_));
            return;
    }
}

}  // namespace jorvo::server
