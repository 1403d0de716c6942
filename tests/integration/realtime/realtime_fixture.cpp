#include "realtime_fixture.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>

#include "net/api_accounts.h"
#include "net/cloud_messages.h"

namespace jorvo::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;

// ---- TestClient ----

TestClient::TestClient(std::string server_url, std::string handle, std::string token)
    : handle_(std::move(handle)), token_(std::move(token)) {
    net::CloudTiming timing;
    // Reconnections in these tests should not wait long.
    timing.first_retry_delay = 200ms;
    timing.max_retry_delay = 1000ms;
    client_ = std::make_unique<net::CloudClient>(
        std::move(server_url),
        [this](const Json& message) {
            std::lock_guard lock(mutex_);
            inbox_.push_back(message);
            changed_.notify_all();
        },
        [this] {
            std::lock_guard lock(mutex_);
            ++disconnects_;
            changed_.notify_all();
        },
        nullptr, timing);
}

TestClient::~TestClient() {
    // The client's worker ends with it; no callback may reach this object afterwards.
    client_.reset();
}

void TestClient::connect() {
    client_->connect(handle_, token_);
}

void TestClient::disconnect() {
    client_->disconnect();
}

void TestClient::send(const Json& message) {
    client_->send(message);
}

bool TestClient::wait_connected(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!client_->connected()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::optional<Json> TestClient::take(const std::string& type,
                                     const std::function<bool(const Json&)>& accept,
                                     std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    changed_.wait_for(lock, limit, [&] {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
            if (net::cloud::message_type(*it) == type && (!accept || accept(*it))) {
                found = std::move(*it);
                inbox_.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

bool TestClient::holds(const std::string& type) {
    std::lock_guard lock(mutex_);
    for (const auto& message : inbox_) {
        if (net::cloud::message_type(message) == type) return true;
    }
    return false;
}

void TestClient::clear() {
    std::lock_guard lock(mutex_);
    inbox_.clear();
}

int TestClient::disconnect_count() const {
    std::lock_guard lock(mutex_);
    return disconnects_;
}

// ---- RawWsClient ----

struct RawWsClient::Impl {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool closed = false;

    // Runs the pending operation to its end or until the limit; false on the limit.
    bool run(std::chrono::milliseconds limit, const bool& done) {
        io.restart();
        io.run_for(limit);
        if (done) return true;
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
    impl_->buffer.consume(impl_->buffer.size());
    impl_->ws.async_read(impl_->buffer, [&](boost::system::error_code ec, std::size_t) {
        done = true;
        result = ec;
    });
    if (!impl_->run(limit, done)) return std::nullopt;
    if (result) {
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
        if (!read(left) && !impl_->closed) return false;
    }
    return true;
}

// ---- RealtimeTest ----

namespace {

void write_json(const std::filesystem::path& path, const Json& object) {
    std::ofstream out(path, std::ios::trunc);
    out << object.dump(2) << "\n";
}

}  // namespace

void RealtimeTest::SetUp() {
    auto settings = Json::parse(R"({"offer_timeout_sec": 180})");
    settings.update(public_settings());
    write_json(server.data_dir() / "settings.json", settings);
    auto config = server_config();
    if (!config.empty()) write_json(server.data_dir() / "server_config.json", config);
    ASSERT_TRUE(server.start());
}

TestUser RealtimeTest::user(const std::string& handle, double elo) {
    EXPECT_TRUE(create_user(server, handle, kTestPassword, elo)) << handle;
    auto answer = net::api_login(server.base_url(), handle, kTestPassword);
    TestUser made{handle, answer.body.is_object() ? answer.body.value("token", "") : ""};
    EXPECT_FALSE(made.token.empty()) << "no token for " << handle;
    return made;
}

std::unique_ptr<TestClient> RealtimeTest::client_for(const TestUser& account) {
    return std::make_unique<TestClient>(ws_url(), account.handle, account.token);
}

std::unique_ptr<TestClient> RealtimeTest::online(const std::string& handle, double elo) {
    auto client = client_for(user(handle, elo));
    client->connect();
    EXPECT_TRUE(client->wait_connected()) << handle << " did not log in";
    return client;
}

std::string RealtimeTest::ws_url() const {
    return "ws://127.0.0.1:" + std::to_string(server.port());
}

void RealtimeTest::set_server_config(const std::string& key, const Json& value) {
    const auto path = server.data_dir() / "server_config.json";
    Json config = Json::object();
    {
        std::ifstream in(path);
        config = Json::parse(in, nullptr, false);
        if (!config.is_object()) config = Json::object();
    }
    config[key] = value;
    // Written beside and renamed, as an administrator's editor would, so the server never reads
    // half a file.
    write_json(path.string() + ".new", config);
    std::filesystem::rename(path.string() + ".new", path);
}

// ---- games ----

Json byoyomi_conditions(int main_time, int byo_time, int periods, double komi) {
    return {{"main_time", main_time}, {"byo_time", byo_time},      {"byo_periods", periods},
            {"komi", komi},           {"time_control", "byoyomi"}, {"fischer_increment", 0}};
}

Json fischer_conditions(int main_time, int increment, double komi) {
    return {{"main_time", main_time},    {"byo_time", 0},
            {"byo_periods", 0},          {"komi", komi},
            {"time_control", "fischer"}, {"fischer_increment", increment}};
}

Pairing start_game(TestClient& offerer, TestClient& accepter, const Json& conditions) {
    Json offer = conditions;
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    offerer.send(offer);
    auto heard = accepter.take(
        "match_offer", [&](const Json& m) { return m.value("from", "") == offerer.handle(); });
    EXPECT_TRUE(heard) << accepter.handle() << " never heard the offer";
    if (!heard) return {};
    accepter.send(net::cloud::match_accept(offerer.handle(), "2級", 1400));
    auto accepted = offerer.take("match_accepted");
    auto started = accepter.take("match_started");
    EXPECT_TRUE(accepted && started);
    if (!accepted || !started) return {};
    EXPECT_EQ(accepted->value("from", ""), accepter.handle());
    EXPECT_EQ(started->value("opponent", ""), offerer.handle());
    // Each side learns the other's rank and rating as the offer and the acceptance gave them.
    EXPECT_EQ(accepted->value("rank", ""), "2級");
    EXPECT_EQ(accepted->value("elo", 0.0), 1400);
    EXPECT_EQ(started->value("rank", ""), "1級");
    EXPECT_EQ(started->value("elo", 0.0), 1500);
    const bool offerer_black = accepted->value("your_color", "") == "black";
    EXPECT_NE(offerer_black, started->value("your_color", "") == "black")
        << "both players got the same colour";
    return offerer_black ? Pairing{&offerer, &accepter} : Pairing{&accepter, &offerer};
}

}  // namespace jorvo::test
