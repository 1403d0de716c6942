#pragma once
// Real-time tests against the real server: a server with chosen settings and accounts, and
// games started between headless clients.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "raw_ws_client.h"
#include "server_process.h"
#include "test_client.h"

namespace jorvo::test {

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
    // The rating stored for the handle in the server's database (-1 when there is none), and
    // the same once it is `expected`, waited for generously (the last value seen otherwise).
    double stored_rating(const std::string& handle) const;
    double stored_rating_becomes(const std::string& handle, double expected) const;
    // Rewrites one key of server_config.json while the server runs.
    void set_server_config(const std::string& key, const Json& value);

    ServerProcess server;
};

// Tests of one program that share a server (starting one per test costs CI time); accounts
// get handles no other test of the program uses.
class SharedServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();

    // A fresh account with a login token; its handle is `base` with a number.
    static TestUser account(const std::string& base);
    // A logged-in client of a fresh account, waited for until connected.
    static std::unique_ptr<TestClient> online(const std::string& base);

    static ServerProcess* server_;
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
