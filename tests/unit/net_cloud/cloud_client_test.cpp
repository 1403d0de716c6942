// CloudClient against a WebSocket server the test scripts: one connection at a time, each
// handled by the script on the server's thread.
#include "net/cloud_client.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <thread>

namespace jorvo::net {
namespace {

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
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        // Wake accept() by connecting once.
        tcp::socket poke(ioc_);
        poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
        thread_.join();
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

void send_text(ServerSocket& ws, const std::string& text) {
    ws.text(true);
    ws.write(asio::buffer(text));
}

std::string read_text(ServerSocket& ws) {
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

TEST(CloudClient, LogsInDeliversMessagesAndSendsInOrder) {
    std::mutex mutex;
    std::string seen_target;
    std::vector<std::string> received;
    std::atomic<bool> done{false};
    ScriptedServer server([&](ServerSocket& ws, const std::string& target, int) {
        {
            std::lock_guard lock(mutex);
            seen_target = target;
        }
        send_text(ws, R"({"type":"login_ok"})");
        send_text(ws, R"({"type":"pong"})");
        send_text(ws, "not json");
        send_text(ws, R"({"type":"online_list","users":[]})");
        for (int i = 0; i < 50; ++i) {
            auto text = read_text(ws);
            std::lock_guard lock(mutex);
            received.push_back(text);
        }
        done = true;
        read_text(ws);  // until the client closes
    });
    Observed observed;
    auto client = observed.make(server.port());
    client.connect("碁 a/b", "tok");
    ASSERT_TRUE(observed.wait_for([&] { return !observed.messages.empty(); }));
    EXPECT_TRUE(client.connected());
    for (int i = 0; i < 50; ++i) client.send({{"type", "move"}, {"n", i}});
    ASSERT_TRUE(observed.wait_for([&] { return done.load(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen_target, "/ws/%E7%A2%81%20a%2Fb/tok");
        ASSERT_EQ(received.size(), 50u);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(nlohmann::json::parse(received[i])["n"], i);
        }
    }
    std::lock_guard lock(observed.mutex);
    ASSERT_EQ(observed.messages.size(), 1u);  // pong dropped, bad JSON skipped
    EXPECT_EQ(observed.messages[0]["type"], "online_list");
    EXPECT_EQ(observed.disconnects, 0);
    EXPECT_EQ(observed.reconnects, 0);
}

TEST(CloudClient, AnyOtherFirstMessageEndsTheClientForGood) {
    ScriptedServer server([&](ServerSocket& ws, const std::string&, int) {
        send_text(ws, R"({"type":"error","message":"bad token"})");
        boost::system::error_code ignored;
        beast::flat_buffer buffer;
        ws.read(buffer, ignored);
    });
    Observed observed;
    auto client = observed.make(server.port());
    client.connect("alice", "wrong");
    ASSERT_TRUE(observed.wait_for([&] { return server.connections() == 1; }));
    ASSERT_TRUE(observed.wait_for([&] { return !client.connected(); }));
    // Many retry delays' worth of time: no second attempt may come.
    std::this_thread::sleep_for(1s);
    client.send({{"type", "list_games"}});
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(client.connected());
    std::lock_guard lock(observed.mutex);
    EXPECT_EQ(observed.disconnects, 0);
    EXPECT_TRUE(observed.messages.empty());
}

TEST(CloudClient, RetriesWhileDownReconnectsAfterNormalCloseAndDropsEarlySends) {
    // A port that nobody listens on yet.
    unsigned short port = 0;
    {
        asio::io_context ioc;
        tcp::acceptor probe(ioc, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    Observed observed;
    auto client = observed.make(port);
    client.connect("alice", "tok");
    client.send({{"type", "early"}});
    ASSERT_TRUE(observed.wait_for([&] { return observed.disconnects >= 3; }));
    EXPECT_FALSE(client.connected());

    std::mutex mutex;
    std::vector<std::string> first_after_login;
    ScriptedServer server(
        [&](ServerSocket& ws, const std::string&, int index) {
            send_text(ws, R"({"type":"login_ok"})");
            auto text = read_text(ws);
            {
                std::lock_guard lock(mutex);
                first_after_login.push_back(text);
            }
            if (index == 0) {
                ws.close(websocket::close_code::normal);
                return;
            }
            send_text(ws, R"({"type":"done"})");
            read_text(ws);
        },
        port);
    for (int i = 0; i < 3000 && !client.connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.connected());
    const int disconnects_before = [&] {
        std::lock_guard lock(observed.mutex);
        return observed.disconnects;
    }();
    client.send({{"type", "hello"}, {"n", 1}});
    ASSERT_TRUE(observed.wait_for([&] { return observed.reconnects == 1; }));
    client.send({{"type", "hello"}, {"n", 2}});
    ASSERT_TRUE(observed.wait_for([&] { return !observed.messages.empty(); }));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(first_after_login.size(), 2u);
        EXPECT_EQ(nlohmann::json::parse(first_after_login[0])["n"], 1);
        EXPECT_EQ(nlohmann::json::parse(first_after_login[1])["n"], 2);
    }
    client.disconnect();
    std::lock_guard lock(observed.mutex);
    // The server's normal close is not a loss.
    EXPECT_EQ(observed.disconnects, disconnects_before);
}

TEST(CloudClient, DisconnectEndsTheWorker) {
    ScriptedServer server([&](ServerSocket& ws, const std::string&, int) {
        send_text(ws, R"({"type":"login_ok"})");
        boost::system::error_code ec;
        beast::flat_buffer buffer;
        while (!ec) ws.read(buffer, ec);
    });
    Observed observed;
    auto client = observed.make(server.port());
    client.connect("alice", "tok");
    for (int i = 0; i < 3000 && !client.connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.connected());
    client.disconnect();
    for (int i = 0; i < 3000 && client.connected(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(client.connected());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace jorvo::net
