/*
 * Keeps one accept outstanding at a time: do_accept starts it, on_accept judges the result and
 * starts the next, at once or after a short timer wait. The acceptor, its timer and the close in
 * stop() share one strand, so the running loop needs no lock. Pending handlers hold a shared
 * pointer to the listener, so it must be owned by a shared_ptr before run() or stop() is called.
 * open() must have returned true before run().
 */
#include "http/listener.h"

#include <boost/asio/strand.hpp>

#include "http/http_session.h"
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

bool Listener::open(const tcp::endpoint& endpoint, std::string& error) {
    boost::system::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    // Each step runs only when the ones before it succeeded, so `ec` keeps the first failure.
    // Address reuse has to be set before bind, or old connections in TIME_WAIT could make a
    // restart fail.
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

unsigned short Listener::port() const {
    boost::system::error_code ec;
    // Asks the socket itself, so after binding to port 0 this is the port the system picked.
    auto endpoint = acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void Listener::run() {
    do_accept();
}

void Listener::stop() {
    // Posted because the acceptor may be in use on its strand at this moment. Closing it ends the
    // pending accept with operation_aborted, which ends the loop in on_accept.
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
    // An accept may complete just before the close and arrive here without operation_aborted; the
    // is_open test catches that one.
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
        // Out of descriptors and the like: pause instead of spinning on the same error.
        log()->warn("Accept failed: {}", ec.message());
        retry_timer_.expires_after(std::chrono::milliseconds(200));
        retry_timer_.async_wait([self = shared_from_this()](boost::system::error_code) {
            // stop() does not cancel the timer, so this check keeps a stopped listener from
            // accepting again.
            if (self->acceptor_.is_open()) self->do_accept();
        });
        return;
    }
    boost::system::error_code peer_error;
    // A peer that has already gone has no address; such connections are all counted under "?" and
    // share one per-address limit.
    const auto peer = socket.remote_endpoint(peer_error);
    const std::string address = peer_error ? std::string("?") : peer.address().to_string();
    switch (state_->try_open_connection(address)) {
        case SharedState::Admission::ServerFull: {
            log()->warn("Connection from {} refused: {} connections open", address,
                        state_->open_connections());
            boost::system::error_code ignored;
            socket.close(ignored);
            break;
        }
        case SharedState::Admission::AddressFull: {
            log()->warn("Connection from {} refused: that address has {} connections open", address,
                        state_->options().max_connections_per_address);
            boost::system::error_code ignored;
            socket.close(ignored);
            break;
        }
        case SharedState::Admission::Open: {
            // Game messages are small and answered at once: Nagle's wait for more bytes,
            // meeting the peer's delayed acknowledgement, would hold a relayed move back for
            // tens of ms.
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(std::move(socket), state_, address)->run();
            break;
        }
    }
    // Reached after a refusal too: one full address must not end accepting for the others.
    do_accept();
}

}  // namespace jorvo::server
