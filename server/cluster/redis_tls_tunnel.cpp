/*
 * Gives a plain-socket client a way to a TLS server: each connection taken on a Unix socket is
 * paired with a TLS connection of its own to the host and port. open() prepares the TLS settings,
 * the private folder and the listening socket, then starts one thread that runs accept_loop() and
 * a carry() per client. After the handshake two pumps copy bytes, one in each direction, until
 * either ends and closes both sockets. All these coroutines run on that one thread and share the
 * sockets without locks; the destructor joins it before taking anything down.
 */
#include "cluster/redis_tls_tunnel.h"

#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "logs/server_log.h"

namespace jorvo::server::cluster {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using local_stream = asio::local::stream_protocol;

namespace {

auto& log() {
    static auto channel = server_channel("server.cluster");
    return channel;
}

// Setting up the TLS connection must not hang the client, which waits with its own limit.
constexpr auto kSetupLimit = std::chrono::seconds(10);

}  // namespace

// The thread and the coroutines use this object through a raw pointer, so it must stay at one
// address and outlive the thread. Passing the unique_ptr from open() to the tunnel moves only the
// pointer.
struct RedisTlsTunnel::Impl {
    Impl(std::string host_, int port_) : host(std::move(host_)), port(port_) {}

    // Before the I/O context, which goes first and takes the connections that use it along.
    ssl::context tls{ssl::context::tls_client};
    asio::io_context io;
    std::string host;
    int port;
    std::filesystem::path folder;
    std::string path;
    std::unique_ptr<local_stream::acceptor> acceptor;
    std::thread thread;

    // Each client gets a coroutine of its own and the loop goes straight back to accepting, so one
    // slow handshake does not hold up the next client. Errors arrive in ec, since an exception
    // would end the loop.
    asio::awaitable<void> accept_loop() {
        for (;;) {
            local_stream::socket client(io);
            boost::system::error_code ec;
            co_await acceptor->async_accept(client, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
                continue;
            }
            asio::co_spawn(io, carry(std::move(client)), asio::detached);
        }
    }

    // One client connection, carried to Redis over TLS until either side ends it.
    asio::awaitable<void> carry(local_stream::socket client) {
        auto remote = std::make_shared<ssl::stream<tcp::socket>>(io, tls);
        // The clock starts before the name lookup, so a lookup of 4 s leaves 6 s for connecting
        // and the handshake. Running out during those closes the socket, which makes the pending
        // step fail and carry() end through its ec.
        auto setup_timer = std::make_shared<asio::steady_timer>(io, kSetupLimit);
        setup_timer->async_wait([remote](boost::system::error_code ec) {
            if (!ec) remote->lowest_layer().close();
        });
        boost::system::error_code ec;
        tcp::resolver resolver(io);
        const auto targets = co_await resolver.async_resolve(
            host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec));
        // A step runs only if the one before it left ec clear, so the first failure is the one
        // logged below.
        if (!ec) {
            co_await asio::async_connect(remote->lowest_layer(), targets,
                                         asio::redirect_error(asio::use_awaitable, ec));
        }
        if (!ec) {
            // Finds a Redis that vanished without closing (a machine gone) on an idle link.
            boost::system::error_code ignored;
            remote->lowest_layer().set_option(tcp::socket::keep_alive(true), ignored);
            // The name the certificate must carry, and the one the server is asked for (SNI).
            SSL_set_tlsext_host_name(remote->native_handle(), host.c_str());
            // Both checks are applied during the handshake, so they must be set before it. The
            // first wants a certificate chain that ends in the store loaded by open(), the second
            // wants it issued for this host.
            remote->set_verify_mode(ssl::verify_peer);
            remote->set_verify_callback(ssl::host_name_verification(host));
            co_await remote->async_handshake(ssl::stream_base::client,
                                             asio::redirect_error(asio::use_awaitable, ec));
        }
        // From here the link may stay idle for as long as it likes; a timer left running would
        // close it at 10 s.
        setup_timer->cancel();
        if (ec) {
            log()->warn("No TLS connection to Redis at {}:{}: {}", host, port, ec.message());
            co_return;  // the client's connection closes with this frame
        }
        auto local = std::make_shared<local_stream::socket>(std::move(client));
        // The two directions run side by side, one in a new coroutine and one in this. Both own
        // the sockets jointly, so whichever pump ends last frees them.
        asio::co_spawn(io, pump_to_remote(local, remote), asio::detached);
        co_await pump_to_local(local, remote);
    }

    static asio::awaitable<void> pump_to_remote(std::shared_ptr<local_stream::socket> local,
                                                std::shared_ptr<ssl::stream<tcp::socket>> remote) {
        std::array<char, 16 * 1024> buffer;
        boost::system::error_code ec;
        for (;;) {
            // The read returns as soon as some bytes are there, so a short command does not wait
            // for a full buffer. The write ends only when all n bytes are out, which frees the
            // buffer for the next round; a burst of 40 KB takes at least three.
            const auto n = co_await local->async_read_some(
                asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            co_await asio::async_write(*remote, asio::buffer(buffer.data(), n),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
        }
        boost::system::error_code ignored;
        // Closing both ends is what stops the other pump: its pending read or write fails and it
        // leaves its loop. It may have closed them first, so errors do not matter here.
        remote->lowest_layer().close(ignored);
        local->close(ignored);
    }

    static asio::awaitable<void> pump_to_local(std::shared_ptr<local_stream::socket> local,
                                               std::shared_ptr<ssl::stream<tcp::socket>> remote) {
        std::array<char, 16 * 1024> buffer;
        boost::system::error_code ec;
        for (;;) {
            // This read may be pending while pump_to_remote() writes to the same TLS stream,
            // because both run on the one I/O thread. A second reader or a second writer on it
            // would not be allowed.
            const auto n = co_await remote->async_read_some(
                asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            co_await asio::async_write(*local, asio::buffer(buffer.data(), n),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
        }
        boost::system::error_code ignored;
        local->close(ignored);
        remote->lowest_layer().close(ignored);
    }
};

std::unique_ptr<RedisTlsTunnel> RedisTlsTunnel::open(const std::string& host, int port,
                                                     const std::string& ca_file,
                                                     std::string& error) {
    auto impl = std::make_unique<Impl>(host, port);
    boost::system::error_code ec;
    impl->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                          ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                          ssl::context::no_tlsv1_1);
    if (ca_file.empty()) {
        impl->tls.set_default_verify_paths(ec);
    } else {
        // A named file is used instead of the system's store, not in addition to it.
        impl->tls.load_verify_file(ca_file, ec);
    }
    if (ec) {
        error = "cannot read the certificates to check Redis's with: " + ec.message();
        return nullptr;
    }
    // A folder only this user can enter: nobody else on the machine reaches Redis through it.
    const char* base = std::getenv("TMPDIR");
    // mkdtemp() writes the real name over the six X in place, so this must be a writable string
    // that ends in them. With TMPDIR unset or empty it starts as /tmp/jorvo-redis-tls-XXXXXX.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/jorvo-redis-tls-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a private folder for the TLS link to Redis";
        return nullptr;
    }
    ::chmod(pattern.c_str(), 0700);
    impl->folder = pattern;
    impl->path = (impl->folder / "redis.sock").string();
    try {
        // The constructor binds and listens, so a client can connect as soon as open() returns. It
        // throws on failure, as does the endpoint when a long TMPDIR makes the path exceed what a
        // Unix socket address holds; the folder exists by then and is removed again.
        impl->acceptor =
            std::make_unique<local_stream::acceptor>(impl->io, local_stream::endpoint(impl->path));
    } catch (const std::exception& e) {
        error = std::string("cannot open the local end of the TLS link to Redis: ") + e.what();
        std::filesystem::remove_all(impl->folder, ec);
        return nullptr;
    }
    auto* raw = impl.get();
    // Queued before the thread starts, so that run() finds work instead of returning at once; the
    // pending accept then keeps it going.
    asio::co_spawn(raw->io, raw->accept_loop(), asio::detached);
    raw->thread = std::thread([raw] { raw->io.run(); });
    return std::unique_ptr<RedisTlsTunnel>(new RedisTlsTunnel(std::move(impl)));
}

RedisTlsTunnel::RedisTlsTunnel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters. stop() makes run() return without waiting for open connections, the join
// ensures nobody uses the acceptor any more, and only then do it and the folder with the socket
// file go.
RedisTlsTunnel::~RedisTlsTunnel() {
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->acceptor.reset();
    std::error_code ec;
    std::filesystem::remove_all(impl_->folder, ec);
}

const std::string& RedisTlsTunnel::socket_path() const {
    return impl_->path;
}

}  // namespace jorvo::server::cluster
