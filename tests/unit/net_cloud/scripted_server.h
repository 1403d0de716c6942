#pragma once
// A WebSocket server the test scripts, one connection at a time, each handled by the script on
// the server's thread; and a record of what a CloudClient's callbacks saw.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/cloud_client.h"

namespace jorvo::net::cloud_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ServerSocket = websocket::stream<tcp::socket>;
using namespace std::chrono_literals;

class ScriptedServer {
  public:
    using Script = std::function<void(ServerSocket&, const std::string& target, int index)>;

    explicit ScriptedServer(Script script, unsigned short port = 0) : script_(std::move(script)) {
        acceptor_.open(tcp::v4());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), port});
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        stopping_ = true;
        // Wake accept() by connecting once; the acceptor is closed only once nothing waits on
        // it (closing it under a blocked accept() is a race).
        boost::system::error_code ignored;
        tcp::socket poke(ioc_);
        poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
        thread_.join();
        acceptor_.close(ignored);
    }
    unsigned short port() const { return port_; }
    int connections() const { return connections_; }

  private:
    void serve() {
        for (int index = 0; !stopping_; ++index) {
            tcp::socket socket(ioc_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec || stopping_) return;
            ++connections_;
            try {
                beast::flat_buffer buffer;
                beast::http::request<beast::http::string_body> request;
                beast::http::read(socket, buffer, request);
                ServerSocket ws(std::move(socket));
                ws.accept(request);
                script_(ws, std::string(request.target()), index);
            } catch (const std::exception&) {
                // The client went away; the next connection gets the script again.
            }
        }
    }

    asio::io_context ioc_;
    tcp::acceptor acceptor_{ioc_};
    unsigned short port_ = 0;
    Script script_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

inline void send_text(ServerSocket& ws, const std::string& text) {
    ws.text(true);
    ws.write(asio::buffer(text));
}

inline std::string read_text(ServerSocket& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
}

// What the client's callbacks saw, with a wait for a condition on it.
struct Observed {
    std::mutex mutex;
    std::vector<nlohmann::json> messages;
    int disconnects = 0;
    int reconnects = 0;

    CloudClient make(unsigned short port, CloudTiming timing = fast()) {
        return CloudClient(
            "ws://127.0.0.1:" + std::to_string(port),
            [this](const nlohmann::json& m) { note([&] { messages.push_back(m); }); },
            [this] { note([&] { ++disconnects; }); }, [this] { note([&] { ++reconnects; }); },
            timing);
    }
    static CloudTiming fast() {
        CloudTiming timing;
        timing.first_retry_delay = 50ms;
        timing.max_retry_delay = 200ms;
        return timing;
    }
    void note(const std::function<void()>& change) {
        std::lock_guard lock(mutex);
        change();
    }
    // Polls: some conditions change on the server's thread, which notifies nobody.
    bool wait_for(const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (done()) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::lock_guard lock(mutex);
        return done();
    }
};

// A port on which nobody listens (until a test starts a server on it).
inline unsigned short unused_port() {
    asio::io_context ioc;
    tcp::acceptor probe(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// Reads until the client goes away.
inline void read_until_gone(ServerSocket& ws) {
    boost::system::error_code ec;
    beast::flat_buffer buffer;
    while (!ec) ws.read(buffer, ec);
}

}  // namespace jorvo::net::cloud_test
