/*
 * Opens a listening socket, accepts connections one at a time and passes each on: those from a
 * trusted proxy to a ProxiedConnection, the others straight to admit_connection. open must succeed
 * before run, and the object must already be held by a shared_ptr, since pending handlers keep it
 * alive through shared_from_this. The acceptor and the retry timer share one strand, so accepting,
 * retrying and the close in stop never overlap.
 */
#include "http/listener.h"

#include <boost/asio/strand.hpp>

#include "http/connection_admission.h"
#include "http/proxied_connection.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

auto& log() {
    static auto channel = server_channel("server.http");
    return channel;
}

}  // namespace

Listener::Listener(net::io_context& ioc, std::shared_ptr<SharedState> state)
    : ioc_(ioc),
      acceptor_(net::make_strand(ioc)),
      retry_timer_(acceptor_.get_executor()),
      state_(std::move(state)) {}

// Each step runs only while ec is clear, so the first failure skips the rest and is the one
// reported.
bool Listener::open(const tcp::endpoint& endpoint, std::string& error) {
    boost::system::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        log()->error("Cannot listen on {}:{}: {}", endpoint.address().to_string(), endpoint.port(),
                     error);
        return false;
    }
    return true;
}

// Asks the socket itself, as the system picks the port when 0 was requested; 0 comes back when
// nothing is bound.
unsigned short Listener::port() const {
    boost::system::error_code ec;
    auto endpoint = acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void Listener::run() {
    do_accept();
}

void Listener::stop() {
    // Closing on the acceptor's strand aborts the pending accept, whose handler then returns
    // without starting another.
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->acceptor_.close(ignored);
    });
}

void Listener::do_accept() {
    acceptor_.async_accept(
        net::make_strand(ioc_),
        [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
            self->on_accept(ec, std::move(socket));
        });
}

void Listener::on_accept(boost::system::error_code ec, tcp::socket socket) {
    // An accept may have succeeded just before the close; is_open catches that case and ends the
    // loop.
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
        // Out of descriptors and the like: pause instead of spinning on the same error.
        log()->warn("Accept failed: {}", ec.message());
        retry_timer_.expires_after(std::chrono::milliseconds(200));
        retry_timer_.async_wait([self = shared_from_this()](boost::system::error_code) {
            if (self->acceptor_.is_open()) self->do_accept();
        });
        return;
    }
    // A peer that has already gone has no remote endpoint: it goes on under "?" and is not matched
    // against the proxies.
    boost::system::error_code peer_error;
    const auto peer = socket.remote_endpoint(peer_error);
    const std::string address = peer_error ? std::string("?") : peer.address().to_string();
    if (!peer_error && state_->options().trusted_proxies.trusts(peer.address())) {
        // Counted under its client, once the proxy has said who that is.
        std::make_shared<ProxiedConnection>(std::move(socket), state_, address)->run();
    } else {
        admit_connection(std::move(socket), state_, address);
    }
    do_accept();
}

}  // namespace jorvo::server
