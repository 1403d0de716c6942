// How much the server takes on at once: engine requests have their own workers and a share per
// address, so that a flood of them leaves logins alone; full queues answer "busy" at once;
// one address holds only so many connections. The referee runs the real default engine.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "net/api_accounts.h"
#include "net/http_client.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A short game for the referee to count.
json referee_body() {
    json moves = json::array();
    const char* vertices[] = {"D4", "Q16", "Q4", "D16", "C10", "R10", "K3", "K17"};
    bool black = true;
    for (const char* vertex : vertices) {
        moves.push_back(json::array({black ? "B" : "W", vertex}));
        black = !black;
    }
    return {{"moves", moves}, {"komi", 6.5}, {"rules", "chinese"}, {"size", 19}};
}

net::HttpResult referee(const ServerProcess& server) {
    return net::http_post_json(server.base_url() + "/api/referee-score", referee_body(), 60);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Statuses of `count` requests sent at once, each from its own thread.
std::map<long, int> statuses_of_burst(int count, const std::function<net::HttpResult()>& send) {
    std::mutex mutex;
    std::map<long, int> statuses;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < count) std::this_thread::yield();
            const auto result = send();
            std::lock_guard lock(mutex);
            ++statuses[result.status];
        });
    }
    for (auto& thread : threads) thread.join();
    return statuses;
}

std::string describe(const std::map<long, int>& statuses) {
    std::string text;
    for (const auto& [status, count] : statuses) {
        text += std::to_string(count) + "x" + std::to_string(status) + " ";
    }
    return text;
}

TEST(Capacity, AnEngineFloodDoesNotHoldUpALogin) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--engine-dir", JORVO_ENGINE_STAGE_DIR, "--engines", "1",
                              "--engine-requests-per-address", "2", "--workers", "2"}));
    ASSERT_TRUE(create_user(server, "player", "secret1"));
    const auto quiet_start = Clock::now();
    ASSERT_TRUE(net::api_login(server.base_url(), "player", "secret1").success());
    const double quiet_login_s = seconds_since(quiet_start);
    // The engine is running before the flood, so the flood measures counting, not starting.
    const auto first = referee(server);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(first.json && first.json->value("ok", false)) << first.body;

    std::atomic<bool> flooding{true};
    std::mutex mutex;
    std::map<long, int> statuses;
    std::vector<std::thread> flood;
    for (int i = 0; i < 8; ++i) {
        flood.emplace_back([&] {
            while (flooding) {
                const auto result = referee(server);
                {
                    std::lock_guard lock(mutex);
                    ++statuses[result.status];
                }
                // A steady flood rather than a spin of the test's own threads.
                if (result.status != 200)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // The login goes in once the flood is known to be there: its first refusals have come back.
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (statuses[429] > 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (seconds_since(quiet_start) > 120) break;
    }
    const auto login_start = Clock::now();
    const auto login = net::api_login(server.base_url(), "player", "secret1");
    const double flood_login_s = seconds_since(login_start);
    flooding = false;
    for (auto& thread : flood) thread.join();

    std::printf("login: %.3f s alone, %.3f s during the engine flood; flood answers: %s\n",
                quiet_login_s, flood_login_s, describe(statuses).c_str());
    EXPECT_TRUE(login.success()) << login.error;
    EXPECT_GT(statuses[429], 0) << "no flood request was turned away past the allowance";
    // Every flood request had an answer: a count or a refusal, none lost or timed out.
    for (const auto& [status, count] : statuses) {
        EXPECT_TRUE(status == 200 || status == 429 || status == 503) << count << "x" << status;
    }
}

TEST(Capacity, FullQueuesAnswerBusyAtOnce) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--engine-dir", JORVO_ENGINE_STAGE_DIR, "--engines", "1",
                              "--max-queued-engine-requests", "1", "--workers", "1",
                              "--max-queued-requests", "1"}));
    ASSERT_TRUE(create_user(server, "player", "secret1"));

    // One engine request runs and one waits; the others are busy.
    const auto engine = statuses_of_burst(12, [&] { return referee(server); });
    SCOPED_TRACE("engine: " + describe(engine));
    EXPECT_GT(engine.count(503) ? engine.at(503) : 0, 0);
    EXPECT_GT(engine.count(200) ? engine.at(200) : 0, 0);
    EXPECT_EQ(engine.size(), 2u) << "answers other than a count or busy";

    // Password checks are slow on purpose: one runs, one waits, the others are busy.
    const std::string body = R"({"handle_name": "player", "password": "secret1"})";
    const std::string login_request =
        "POST /api/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    std::mutex busy_mutex;
    std::string busy_answer;
    const auto logins = statuses_of_burst(12, [&] {
        net::HttpResult result;
        const auto answer = raw_exchange(server.port(), login_request, 60);
        result.status = status_of(answer);
        if (result.status == 503) {
            std::lock_guard lock(busy_mutex);
            busy_answer = answer;
        }
        return result;
    });
    SCOPED_TRACE("logins: " + describe(logins));
    EXPECT_GT(logins.count(503) ? logins.at(503) : 0, 0);
    EXPECT_GT(logins.count(200) ? logins.at(200) : 0, 0);
    EXPECT_EQ(logins.size(), 2u) << "answers other than a login or busy";
    // The refusal says what it is.
    const auto end_of_header = busy_answer.find("\r\n\r\n");
    ASSERT_NE(end_of_header, std::string::npos);
    const auto refusal = json::parse(busy_answer.substr(end_of_header + 4), nullptr, false);
    EXPECT_EQ(refusal.value("error", ""), "busy") << busy_answer;

    // Once the queue is empty the server serves again.
    EXPECT_TRUE(net::api_login(server.base_url(), "player", "secret1").success());
}

// A connected TCP socket to the server that sends nothing; -1 when it cannot connect.
int idle_connection(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

TEST(Capacity, OneAddressHoldsOnlySoManyConnections) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--max-connections-per-address", "3"}));
    const std::string settings =
        "GET /api/settings HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(status_of(raw_exchange(server.port(), settings)), 200);

    std::vector<int> held;
    for (int i = 0; i < 3; ++i) held.push_back(idle_connection(server.port()));
    for (int fd : held) ASSERT_GE(fd, 0);
    // The fourth is closed unanswered.
    EXPECT_EQ(status_of(raw_exchange(server.port(), settings, 10)), 0);

    // One given back, the address is served again (once the server has seen it close).
    ::close(held.back());
    held.pop_back();
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (status != 200 && Clock::now() < deadline) {
        status = status_of(raw_exchange(server.port(), settings, 10));
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, 200);
    for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace jorvo::test
