/*
 * Runs the server's life from binding to the last join. open() loads the TLS identity, binds and
 * writes the port file; run() then lends the calling thread and the extra ones to a single I/O
 * context. A signal or stop() leads to begin_stop(), which stops the listener and leaves the
 * waiting to a drainer thread; when the workers are done, that thread stops the I/O context and
 * run() returns. The hook and the WebSocket door must be set before run().
 */
#include "http/http_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "http/listener.h"
#include "http/shared_state.h"
#include "http/tls_context.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace net = boost::asio;

namespace {

auto& log() {
    static auto channel = server_channel("server");
    return channel;
}

bool write_port_file(const std::string& path, unsigned short port) {
    std::error_code ec;
    const auto temporary = path + ".tmp";
    {
        // The file is closed at the end of this block, before the rename puts it in place. Whoever
        // waits for the port file therefore finds it whole or not at all.
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
        if (!out) return false;
    }
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}  // namespace

struct HttpServer::Impl {
    Impl(const Router& router, ServerOptions options)
        : state(std::make_shared<SharedState>(router, std::move(options))),
          signals(ioc, SIGINT, SIGTERM) {}

    // Declared first, since signals is built on it, and so destroyed last, after the members that
    // use it.
    net::io_context ioc;
    std::shared_ptr<SharedState> state;
    std::shared_ptr<Listener> listener;
    net::signal_set signals;
    std::once_flag stopping;
    std::thread drainer;
    std::function<void()> stopping_hook;

    void begin_stop() {
        // A signal and a call of stop() may both arrive, even on different threads; a second
        // drainer assigned over a running one would end the process.
        std::call_once(stopping, [this] {
            log()->info("Stopping: no new connections, waiting for running requests");
            if (listener) listener->stop();
            // Joining the pool blocks, so it happens off the I/O threads, which keep writing
            // the answers of the handlers that are still running.
            drainer = std::thread([this] {
                if (stopping_hook) stopping_hook();
                state->drain_workers();
                // run() holds a work guard, so the I/O threads return through this stop and not by
                // running out of work.
                net::post(ioc, [this] { ioc.stop(); });
            });
        });
    }
};

HttpServer::HttpServer(const Router& router, ServerOptions options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {}

HttpServer::~HttpServer() = default;

bool HttpServer::open(std::string& error) {
    const auto& options = impl_->state->options();
    // One file named without the other also goes to the loader, so half an identity is not taken
    // as a wish for plain HTTP.
    if (!options.tls_certificate_file.empty() || !options.tls_private_key_file.empty()) {
        auto tls =
            load_server_tls(options.tls_certificate_file, options.tls_private_key_file, error);
        if (!tls) {
            log()->error("{}", error);
            return false;
        }
        // Must be in place before connections are taken, as each session looks here to choose
        // between TLS and plain.
        impl_->state->set_tls(std::move(tls));
    }
    boost::system::error_code ec;
    const auto address = net::ip::make_address(options.listen_address, ec);
    if (ec) {
        error = "bad listen address " + options.listen_address;
        log()->error("{}", error);
        return false;
    }
    impl_->listener = std::make_shared<Listener>(impl_->ioc, impl_->state);
    if (!impl_->listener->open({address, options.port}, error)) return false;
    if (!options.port_file.empty() && !write_port_file(options.port_file, port())) {
        error = "cannot write the port file " + options.port_file;
        log()->error("{}", error);
        return false;
    }
    log()->info("Listening on {}:{}{}", options.listen_address, port(),
                impl_->state->tls() ? " with TLS" : "");
    return true;
}

unsigned short HttpServer::port() const {
    return impl_->listener ? impl_->listener->port() : 0;
}

void HttpServer::run() {
    // The wait is not renewed: a second signal during the stop changes nothing.
    impl_->signals.async_wait([this](boost::system::error_code ec, int signal_number) {
        if (ec) return;
        log()->info("Signal {} received", signal_number);
        impl_->begin_stop();
    });
    // Needs an open() that returned true; without one there may be no listener.
    impl_->listener->run();
    auto guard = net::make_work_guard(impl_->ioc);
    std::vector<std::thread> threads;
    // The calling thread serves too: io_threads of 4 starts 3 more, while 1 or 0 starts none.
    const int extra = std::max(0, impl_->state->options().io_threads - 1);
    for (int i = 0; i < extra; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& thread : threads) thread.join();
    // The drainer's last act is to post the stop, so this join is short. Left joinable, the thread
    // would end the process when Impl is destroyed.
    if (impl_->drainer.joinable()) impl_->drainer.join();
    log()->info("Stopped");
}

int HttpServer::open_connections() const {
    return impl_->state->open_connections();
}

std::size_t HttpServer::queued_requests(Lane lane) const {
    return impl_->state->lane(lane).queued();
}

net::io_context& HttpServer::io_context() {
    return impl_->ioc;
}

void HttpServer::set_websocket_door(std::shared_ptr<WebSocketDoor> door) {
    impl_->state->set_websocket_door(std::move(door));
}

void HttpServer::on_stopping(std::function<void()> hook) {
    // Read later by the drainer thread without a lock, hence only before run().
    impl_->stopping_hook = std::move(hook);
}

void HttpServer::stop() {
    // Posted, so the stop begins on an I/O thread; called before run(), it waits in the queue
    // until the loop starts.
    net::post(impl_->ioc, [this] { impl_->begin_stop(); });
}

}  // namespace jorvo::server
