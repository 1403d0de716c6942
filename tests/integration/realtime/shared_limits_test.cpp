// The limits on strangers hold for the whole service, not per process: two server processes
// sharing PostgreSQL and Redis behind a balancer that speaks the PROXY protocol count the same
// client together, and count an IPv6 client by its /64 on both.

#include <fstream>
#include <nlohmann/json.hpp>

#include "pg_test_cluster.h"
#include "realtime_fixture.h"
#include "redis_test_server.h"

namespace jorvo::test {
namespace {

using Json = nlohmann::json;

constexpr const char* kBalancer = "127.0.9.1";

class SharedLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& postgres = PgTestCluster::shared();
        ASSERT_TRUE(postgres.ready()) << "PostgreSQL could not be started: " << postgres.problem();
        database_ = postgres.create_database();
        ASSERT_FALSE(database_.empty()) << postgres.problem();
        auto& redis = RedisTestServer::shared();
        ASSERT_TRUE(redis.ready()) << "Redis could not be started: " << redis.problem();
        const auto redis_url = redis.fresh_url();
        ASSERT_FALSE(redis_url.empty()) << redis.problem();
        for (auto* server : {&first_, &second_}) {
            std::ofstream(server->data_dir() / "server_config.json")
                << Json{{"reset_requests_per_address_per_hour", 3}}.dump();
            ASSERT_TRUE(server->start(
                {"--database", database_, "--redis", redis_url, "--trusted-proxies", kBalancer}))
                << "see " << (server->data_dir() / "server_output.txt");
        }
        const auto made = first_.admin(
            {"--database", database_, "create-user", "owner", "--email", "owner@example.com"},
            std::string(kTestPassword) + "\n");
        ASSERT_EQ(made.exit_code, 0) << made.output;
    }

    // One API request from `client` through the balancer to `server`; the answer's message, or
    // "ok" when it succeeded.
    static std::string ask(const ServerProcess& server, const std::string& client,
                           const std::string& path, const Json& body) {
        const auto text = body.dump();
        const bool v6 = client.find(':') != std::string::npos;
        const std::string request = std::string(v6 ? "PROXY TCP6 " : "PROXY TCP4 ") + client +
                                    (v6 ? " ::1" : " 127.0.0.1") + " 40000 8000\r\nPOST " + path +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/json\r\nContent-Length: " +
                                    std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" +
                                    text;
        const auto response = raw_exchange(server.port(), request, 30, kBalancer);
        const auto start = response.find("\r\n\r\n");
        if (start == std::string::npos) return "no answer";
        const auto answer = Json::parse(response.substr(start + 4), nullptr, false);
        if (!answer.is_object()) return "unreadable answer";
        return answer.value("success", false) ? "ok" : answer.value("message", "");
    }
    static std::string login(const ServerProcess& server, const std::string& client,
                             const std::string& password) {
        return ask(server, client, "/api/login",
                   {{"handle_name", "owner"}, {"password", password}});
    }

    std::string database_;
    ServerProcess first_;
    ServerProcess second_;
};

constexpr const char* kThrottled =
    "ログインの失敗が続いたため、しばらくしてからもう一度お試しください";
constexpr const char* kTooMany =
    "短時間に多くのリクエストがありました。しばらくしてからもう一度お試しください";

TEST_F(SharedLimitsTest, FailedLoginsSpreadOverBothProcessesAndOneSlash64AreCountedTogether) {
    // Five failures from five addresses of one /64, alternating between the processes: each
    // process alone saw at most three, fewer than the five a handle may fail from one address.
    for (int i = 1; i <= 5; ++i) {
        auto& server = i % 2 ? first_ : second_;
        EXPECT_EQ(login(server, "2001:db8:9:1::" + std::to_string(i), "wrong-guess"),
                  "ハンドルネームまたはパスワードが正しくありません")
            << i;
    }
    EXPECT_EQ(login(first_, "2001:db8:9:1::77", kTestPassword), kThrottled);
    EXPECT_EQ(login(second_, "2001:db8:9:1:ffff::1", kTestPassword), kThrottled);
    // The owner elsewhere is let in by either process.
    EXPECT_EQ(login(second_, "2001:db8:9:2::1", kTestPassword), "ok");
    EXPECT_EQ(login(first_, "198.51.100.20", kTestPassword), "ok");
}

TEST_F(SharedLimitsTest, AnAllowanceOfStrangersRequestsIsSpentOnBothProcesses) {
    const Json nobody = {{"handle_name", "nobody"}};
    EXPECT_NE(ask(first_, "2001:db8:9:3::1", "/api/forgot-password", nobody), kTooMany);
    EXPECT_NE(ask(second_, "2001:db8:9:3::2", "/api/forgot-password", nobody), kTooMany);
    EXPECT_NE(ask(first_, "2001:db8:9:3::3", "/api/forgot-password", nobody), kTooMany);
    // The /64's three an hour are spent, whichever process hears the next.
    EXPECT_EQ(ask(second_, "2001:db8:9:3::4", "/api/forgot-password", nobody), kTooMany);
    EXPECT_EQ(ask(first_, "2001:db8:9:3::5", "/api/forgot-password", nobody), kTooMany);
    EXPECT_NE(ask(second_, "2001:db8:9:4::1", "/api/forgot-password", nobody), kTooMany);
}

}  // namespace
}  // namespace jorvo::test
