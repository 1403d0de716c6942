/*
 * Relays loopback TCP connections through one io thread, which alone runs the handlers and touches
 * the set of relays. Each accepted socket gets a Relay that connects to the current target and
 * then runs two independent pumps, one per direction. Calls from the test's thread reach the
 * relays only as work posted to that thread, while the target port and the accept count are
 * atomics read and written directly. The thread exists only if listening succeeded, so a joinable
 * thread doubles as the sign of a working forwarder.
 */
#include "tcp_forwarder.h"

#include <array>
#include <boost/asio.hpp>
#include <future>
#include <set>
#include <thread>

namespace jorvo::test {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// One relayed connection: the client's socket and the one to the target, each read into its
// own buffer and written to the other. The first failure on either side closes both.
class Relay : public std::enable_shared_from_this<Relay> {
  public:
    explicit Relay(tcp::socket client)
        : client_(std::move(client)), target_(client_.get_executor()) {}

    void start(unsigned short target_port) {
        // Each pending handler holds this pointer, so the sockets and buffers outlive the relay's
        // removal from the set until the last handler has run.
        auto self = shared_from_this();
        target_.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), target_port),
                              [self](const boost::system::error_code& error) {
                                  if (error) return self->close();
                                  self->pump(self->client_, self->target_, self->up_);
                                  self->pump(self->target_, self->client_, self->down_);
                              });
    }

    void close() {
        boost::system::error_code ignored;
        // Closing cancels the other direction's pending operations, whose handlers then fail and
        // call close again; the is_open check makes that second call do nothing.
        for (tcp::socket* socket : {&client_, &target_}) {
            if (!socket->is_open()) continue;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
            socket->close(ignored);
        }
    }

    bool open() const { return client_.is_open() || target_.is_open(); }

  private:
    using Buffer = std::array<char, 16384>;

    void pump(tcp::socket& from, tcp::socket& to, Buffer& buffer) {
        auto self = shared_from_this();
        from.async_read_some(
            asio::buffer(buffer),
            [self, &from, &to, &buffer](const boost::system::error_code& error, std::size_t n) {
                // The end of a stream arrives as an error too, so one side finishing its sending
                // ends both directions.
                if (error) return self->close();
                // The next read starts only after all n bytes are written, as it reuses the same
                // buffer. This also keeps the bytes in order and slows a fast sender to the
                // receiver's pace.
                asio::async_write(to, asio::buffer(buffer.data(), n),
                                  [self, &from, &to, &buffer](
                                      const boost::system::error_code& failed, std::size_t) {
                                      if (failed) return self->close();
                                      self->pump(from, to, buffer);
                                  });
            });
    }

    tcp::socket client_;
    tcp::socket target_;
    Buffer up_{};
    Buffer down_{};
};

}  // namespace

struct TcpForwarder::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<unsigned short> target_port{0};
    unsigned short port = 0;
    std::set<std::shared_ptr<Relay>> relays;  // touched on the io thread only
    std::atomic<int> accepted{0};
    std::thread thread;

    void accept() {
        acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error) return;  // the acceptor was closed
            ++accepted;
            // Keyed by the relay; forgotten once it closed, at the next drop or accept.
            auto relay = std::make_shared<Relay>(std::move(socket));
            for (auto it = relays.begin(); it != relays.end();) {
                it = (*it)->open() ? std::next(it) : relays.erase(it);
            }
            relays.insert(relay);
            // The target is read once per connection here, which is why a later retarget leaves
            // this relay alone.
            relay->start(target_port);
            accept();
        });
    }
};

TcpForwarder::TcpForwarder(unsigned short target_port) : impl_(std::make_shared<Impl>()) {
    impl_->target_port = target_port;
    boost::system::error_code error;
    // Port 0 lets the system pick a free port; the real number is read back from the acceptor once
    // it is bound.
    const tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
    impl_->acceptor.open(local.protocol(), error);
    if (!error) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) impl_->acceptor.bind(local, error);
    if (!error) impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        impl_->acceptor.close(error);
        return;
    }
    impl_->port = impl_->acceptor.local_endpoint(error).port();
    // The first accept must be queued before the thread starts, because run() returns at once when
    // it has no work.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TcpForwarder::~TcpForwarder() {
    if (!impl_->thread.joinable()) return;
    // Closing the acceptor and the relays makes their pending handlers finish with errors and
    // start nothing new, so run() runs out of work and the join returns.
    asio::post(impl_->io, [impl = impl_.get()] {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
        for (const auto& relay : impl->relays) relay->close();
        impl->relays.clear();
    });
    impl_->thread.join();
}

void TcpForwarder::retarget(unsigned short target_port) {
    impl_->target_port = target_port;
}

unsigned short TcpForwarder::port() const {
    return impl_->port;
}

int TcpForwarder::drop_all() {
    if (!impl_->thread.joinable()) return 0;
    std::promise<int> done;
    asio::post(impl_->io, [impl = impl_.get(), &done] {
        int closed = 0;
        for (const auto& relay : impl->relays) {
            // A relay that ended by itself may still be in the set: with three relays kept and one
            // already closed, the result is 2.
            if (relay->open()) ++closed;
            relay->close();
        }
        impl->relays.clear();
        done.set_value(closed);
    });
    return done.get_future().get();
}

int TcpForwarder::accepted() const {
    return impl_->accepted.load();
}

}  // namespace jorvo::test
