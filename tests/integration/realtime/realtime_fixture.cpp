/*
 * Starts a server process on settings files written beforehand, creates accounts and logs them in
 * over the API, and hands their tokens to WebSocket clients that the tests drive. One fixture
 * holds a server per test and can also read the server's database and rewrite its configuration
 * while it runs; the other keeps a single server for the whole program. The offer and acceptance
 * exchange that opens a game works with clients from either. Helpers that return a value report
 * failures with EXPECT and still return, so callers must check for empty tokens and null players.
 */
#include "realtime_fixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/api_accounts.h"
#include "net/cloud_messages.h"

namespace jorvo::test {

// ---- RealtimeTest ----

namespace {

// The stream closes on return, so the content is handed to the file before a caller starts the
// server or renames the file.
void write_json(const std::filesystem::path& path, const Json& object) {
    std::ofstream out(path, std::ios::trunc);
    out << object.dump(2) << "\n";
}

}  // namespace

void RealtimeTest::SetUp() {
    auto settings = Json::parse(R"({"offer_timeout_sec": 180})");
    // Keys from the subclass replace the default: an override returning offer_timeout_sec 1 gives
    // 1, while an empty object leaves 180.
    settings.update(public_settings());
    write_json(server.data_dir() / "settings.json", settings);
    auto config = server_config();
    // With no overrides the file is not created here, which is why set_server_config must cope
    // with its absence.
    if (!config.empty()) write_json(server.data_dir() / "server_config.json", config);
    ASSERT_TRUE(server.start());
}

TestUser RealtimeTest::user(const std::string& handle, double elo) {
    EXPECT_TRUE(create_user(server, handle, kTestPassword, elo)) << handle;
    auto answer = net::api_login(server.base_url(), handle, kTestPassword);
    // A reply without a JSON object, or without a token, becomes an empty token, which the next
    // check reports.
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

double RealtimeTest::stored_rating(const std::string& handle) const {
    SQLite::Database db((server.data_dir() / "jorvo_server.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT elo FROM users WHERE handle_name = ?");
    query.bind(1, handle);
    return query.executeStep() ? query.getColumn(0).getDouble() : -1;
}

// Polls every 100 ms until kWait has passed. The comparison is exact, so `expected` must equal the
// stored double to the last bit; a rounded figure would use up the whole wait.
double RealtimeTest::stored_rating_becomes(const std::string& handle, double expected) const {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    double seen = stored_rating(handle);
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = stored_rating(handle);
    }
    return seen;
}

void RealtimeTest::set_server_config(const std::string& key, const Json& value) {
    const auto path = server.data_dir() / "server_config.json";
    Json config = Json::object();
    {
        // The inner scope closes the reader before the rename replaces the file, which some
        // platforms refuse while it is open.
        std::ifstream in(path);
        // Exceptions are off, so a missing or malformed file yields a discarded value rather than
        // a throw, and the edit then starts from an empty object.
        config = Json::parse(in, nullptr, false);
        if (!config.is_object()) config = Json::object();
    }
    config[key] = value;
    // Written beside and renamed, as an administrator's editor would, so the server never reads
    // half a file.
    write_json(path.string() + ".new", config);
    std::filesystem::rename(path.string() + ".new", path);
}

// ---- SharedServerTest ----

ServerProcess* SharedServerTest::server_ = nullptr;

void SharedServerTest::SetUpTestSuite() {
    // One server for every suite of the program; it stops when the program ends.
    static ServerProcess shared;
    server_ = &shared;
    // Runs once per suite, so later suites find the server up and leave its settings alone.
    if (shared.running()) return;
    write_json(shared.data_dir() / "settings.json", Json::parse(R"({"offer_timeout_sec": 180})"));
    ASSERT_TRUE(shared.start());
}

TestUser SharedServerTest::account(const std::string& base) {
    // The counter is shared by all bases: "a" followed by "b" gives a1 and b2.
    static std::atomic<int> made{0};
    const std::string handle = base + std::to_string(++made);
    EXPECT_TRUE(create_user(*server_, handle, kTestPassword));
    auto answer = net::api_login(server_->base_url(), handle, kTestPassword);
    return {handle, answer.body.is_object() ? answer.body.value("token", "") : ""};
}

std::unique_ptr<TestClient> SharedServerTest::online(const std::string& base) {
    auto made = account(base);
    auto client = std::make_unique<TestClient>("ws://127.0.0.1:" + std::to_string(server_->port()),
                                               made.handle, made.token);
    client->connect();
    EXPECT_TRUE(client->wait_connected()) << made.handle;
    return client;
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
    // Claims no test account holds: the players must learn the stored ones instead.
    Json offer = conditions;
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "プロ9段";
    offer["elo"] = 4000;
    offerer.send(offer);
    // Matching on the sender skips offers that other players have open at the same time.
    auto heard = accepter.take(
        "match_offer", [&](const Json& m) { return m.value("from", "") == offerer.handle(); });
    EXPECT_TRUE(heard) << accepter.handle() << " never heard the offer";
    // An empty Pairing has two null players, so callers assert on `black` before using it.
    if (!heard) return {};
    accepter.send(net::cloud::match_accept(offerer.handle(), "9段", 3200));
    auto accepted = offerer.take("match_accepted");
    auto started = accepter.take("match_started");
    EXPECT_TRUE(accepted && started);
    if (!accepted || !started) return {};
    EXPECT_EQ(accepted->value("from", ""), accepter.handle());
    EXPECT_EQ(started->value("opponent", ""), offerer.handle());
    // Each side learns the other's rank and rating as the server holds them, never the claims
    // above (the stored values are checked where a test knows its accounts).
    EXPECT_NE(accepted->value("rank", ""), "9段");
    EXPECT_NE(accepted->value("elo", 0.0), 3200);
    EXPECT_NE(started->value("rank", ""), "プロ9段");
    EXPECT_NE(started->value("elo", 0.0), 4000);
    const bool offerer_black = accepted->value("your_color", "") == "black";
    // The two tests must differ: if both sides are told "black", or neither is, the values are
    // equal and the check fails.
    EXPECT_NE(offerer_black, started->value("your_color", "") == "black")
        << "both players got the same colour";
    // The pointers refer to the caller's clients and own nothing, so a client that is replaced or
    // destroyed needs a new Pairing.
    return offerer_black ? Pairing{&offerer, &accepter} : Pairing{&accepter, &offerer};
}

}  // namespace jorvo::test
