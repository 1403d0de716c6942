#pragma once
// Real-time tests against the real server: a server with chosen settings and accounts, headless
// clients that keep what they receive and wait for it, and a raw WebSocket client for input a
// well-behaved client never sends.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/cloud_client.h"
#include "server_process.h"

namespace jorvo::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Generous: a loaded two-core machine may be slow, but nothing here should take this long.
inline constexpr auto kWait = 30s;

// The client's own connection with an inbox: every message it hands over is kept until a test
// takes it.
class TestClient {
  public:
    TestClient(std::string server_url, std::string handle, std::string token);
    ~TestClient();

    void connect();
    void disconnect();
    void send(const Json& message);
    bool wait_connected(std::chrono::milliseconds limit = kWait);

    // Takes the first kept message of the type (and matching `accept`), waiting for it.
    std::optional<Json> take(const std::string& type,
                             const std::function<bool(const Json&)>& accept = nullptr,
                             std::chrono::milliseconds limit = kWait);
    // Whether a message of the type is kept now (not waiting).
    bool holds(const std::string& type);
    // Drops everything kept so far.
    void clear();
    int disconnect_count() const;

    const std::string& handle() const { return handle_; }

  private:
    std::string handle_;
    std::string token_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Json> inbox_;
    int disconnects_ = 0;
    std::unique_ptr<net::CloudClient> client_;
};

// A WebSocket client that sends exactly the bytes it is given; blocking, with time limits.
class RawWsClient {
  public:
    RawWsClient();
    ~RawWsClient();
    // False when the handshake fails.
    bool open(unsigned short port, const std::string& target);
    bool send_text(const std::string& text);
    bool send_binary(const std::string& bytes);
    // The next text frame; nothing when the connection closed or `limit` passed.
    std::optional<std::string> read(std::chrono::milliseconds limit = kWait);
    // Reads until the connection closes; true when it did within the limit.
    bool wait_closed(std::chrono::milliseconds limit = kWait);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline constexpr const char* kTestPassword = "correct-horse-battery-9";

struct TestUser {
    std::string handle;
    std::string token;
};

class RealtimeTest : public ::testing::Test {
  protected:
    // Settings written before the server starts (settings.json and server_config.json keys).
    virtual Json public_settings() const { return Json::object(); }
    virtual Json server_config() const { return Json::object(); }

    void SetUp() override;

    // An account with a login token.
    TestUser user(const std::string& handle, double elo = 1500);
    // A logged-in client of a new account, waited for until connected.
    std::unique_ptr<TestClient> online(const std::string& handle, double elo = 1500);
    std::unique_ptr<TestClient> client_for(const TestUser& user);
    std::string ws_url() const;
    // Rewrites one key of server_config.json while the server runs.
    void set_server_config(const std::string& key, const Json& value);

    ServerProcess server;
};

// The two players of a started game, each with its colour.
struct Pairing {
    TestClient* black = nullptr;
    TestClient* white = nullptr;
};

// `offerer` offers with `conditions` (MatchSettings form), `accepter` accepts it; waits for both
// to hear that the game started and returns who plays which colour.
Pairing start_game(TestClient& offerer, TestClient& accepter, const Json& conditions);

Json byoyomi_conditions(int main_time, int byo_time, int periods, double komi = 6.5);
Json fischer_conditions(int main_time, int increment, double komi = 6.5);

}  // namespace jorvo::test
