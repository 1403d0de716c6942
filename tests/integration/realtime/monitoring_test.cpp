// What an operator's monitoring reads from the real server: /healthz, /readyz and /metrics
// while people log in and play, readiness with Redis stopped and back, and the JSON-lines log.

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"
#include "redis_test_server.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

// Filled by get(). A field whose part of the answer is not found keeps its default: an empty type
// when the header is absent, an empty body when no blank line ends the head.
struct HttpAnswer {
    int status = 0;
    std::string content_type;
    std::string body;
};

// Each call opens an exchange of its own and asks for the connection to be closed, so the answer
// ends where the stream ends. The body is kept exactly as it came off the wire.
HttpAnswer get(unsigned short port, const std::string& path) {
    const auto raw = raw_exchange(
        port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 15);
    HttpAnswer answer;
    answer.status = status_of(raw);
    const auto split = raw.find("\r\n\r\n");
    if (split == std::string::npos) return answer;
    // Four characters skip the "\r\n\r\n" itself, so the body starts at its first byte.
    answer.body = raw.substr(split + 4);
    std::istringstream head(raw.substr(0, split));
    for (std::string line; std::getline(head, line);) {
        // Two spellings of the name are accepted, and both prefixes are 14 characters long, which
        // is why one substr(14) serves either.
        if (line.rfind("Content-Type: ", 0) == 0 || line.rfind("content-type: ", 0) == 0) {
            answer.content_type = line.substr(14);
            // getline splits at '\n' and leaves the '\r' on the line. The last header has none,
            // because the head was cut just before the blank line's "\r\n\r\n", so the character
            // is checked before it is dropped.
            if (!answer.content_type.empty() && answer.content_type.back() == '\r') {
                answer.content_type.pop_back();
            }
        }
    }
    return answer;
}

// Every sample of a metrics page by its series ("name{labels}"); the page's HELP and TYPE
// lines by family in `types`. A line that is neither fails the test.
std::map<std::string, double> samples_of(const std::string& page,
                                         std::map<std::string, std::string>* types = nullptr) {
    std::map<std::string, double> samples;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# TYPE ", 0) == 0) {
            // "# TYPE jorvo_games_running gauge" without its first 7 characters reads as two
            // words, the family and its type.
            std::istringstream words(line.substr(7));
            std::string name, type;
            words >> name >> type;
            if (types) (*types)[name] = type;
            continue;
        }
        if (line.rfind("# HELP ", 0) == 0) continue;
        // The last space parts series from value, so spaces inside label values do no harm:
        // `jorvo_logins_total{result="accepted"} 2` gives the series with its labels and 2. The
        // value must therefore be the last thing on the line.
        const auto space = line.rfind(' ');
        EXPECT_NE(space, std::string::npos) << "not a sample: " << line;
        // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
        // value. Without this skip, npos + 1 would wrap to 0 and stod would be given the whole
        // line.
        if (space == std::string::npos) continue;
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

std::map<std::string, double> metrics_of(const ServerProcess& server) {
    const auto answer = get(server.port(), "/metrics");
    EXPECT_EQ(answer.status, 200);
    return samples_of(answer.body);
}

double value(const std::map<std::string, double>& samples, const std::string& series) {
    auto found = samples.find(series);
    EXPECT_NE(found, samples.end()) << series << " is not on the page";
    // A missing series has already failed the test by here. The -1 lets the caller go on, and also
    // falls below the "at least 0" checks.
    return found == samples.end() ? -1 : found->second;
}

// Polls the metrics page until `series` has `expected`.
bool metric_becomes(const ServerProcess& server, const std::string& series, double expected) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < until) {
        // Reads the page through get() rather than metrics_of(), and looks the series up with find
        // rather than value(): a series that is not there yet means another round, not a failed
        // test.
        const auto samples = samples_of(get(server.port(), "/metrics").body);
        if (auto found = samples.find(series);
            found != samples.end() && found->second == expected) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The server outlives each test, so its counters carry over from one to the next. Tests that count
// compare against a page read at their start instead of expecting absolute numbers.
class MonitoringTest : public SharedServerTest {};

TEST_F(MonitoringTest, HealthAndReadinessAnswerWithTheStorageUp) {
    const auto health = get(server_->port(), "/healthz");
    EXPECT_EQ(health.status, 200);
    // Comparing parsed values keeps spacing and key order out of the check.
    EXPECT_EQ(Json::parse(health.body), Json::parse(R"({"status":"ok"})"));

    const auto ready = get(server_->port(), "/readyz");
    EXPECT_EQ(ready.status, 200) << ready.body;
    // Without Redis the answer names none.
    EXPECT_EQ(Json::parse(ready.body), Json::parse(R"({"ready":true,"storage":true})"));
}

TEST_F(MonitoringTest, PageIsPrometheusTextWithEveryFamily) {
    const auto answer = get(server_->port(), "/metrics");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "text/plain; version=0.0.4; charset=utf-8");
    std::map<std::string, std::string> types;
    const auto samples = samples_of(answer.body, &types);
    const std::map<std::string, std::string> expected = {
        {"jorvo_connections_open", "gauge"},
        {"jorvo_members_online", "gauge"},
        {"jorvo_games_running", "gauge"},
        {"jorvo_messages_relayed_total", "counter"},
        {"jorvo_relay_latency_seconds", "histogram"},
        {"jorvo_logins_total", "counter"},
        {"jorvo_storage_call_seconds", "histogram"},
        {"jorvo_engine_queue_length", "gauge"},
    };
    // operator[] yields an empty type for a family the page lacks, so an absent family fails as a
    // mismatch with its name. Further families on the page are allowed.
    for (const auto& [name, type] : expected) EXPECT_EQ(types[name], type) << name;
    // No Redis: no link to report on.
    EXPECT_EQ(types.count("jorvo_redis_link_up"), 0u);
    // The queues have to be listed even when nothing waits in them, since an absent series comes
    // back as -1.
    EXPECT_GE(value(samples, "jorvo_engine_queue_length{queue=\"engine_requests\"}"), 0);
    EXPECT_GE(value(samples, "jorvo_engine_queue_length{queue=\"counts\"}"), 0);
    // This request's own connection is open while the page is made.
    EXPECT_GE(value(samples, "jorvo_connections_open"), 1);
}

TEST_F(MonitoringTest, LoginsGamesAndRelayedMovesAreCounted) {
    // The baseline has to be read before the first login, or the differences below would miss it.
    const auto before = metrics_of(*server_);
    const std::string accepted = "jorvo_logins_total{result=\"accepted\"}";
    const std::string refused = "jorvo_logins_total{result=\"refused\"}";

    auto alice = online("metrics_alice");
    auto bob = online("metrics_bob");
    // The account exists and only the password is wrong; this is the one refusal expected below.
    EXPECT_FALSE(net::api_login(server_->base_url(), bob->handle(), "wrong-password-1").success());

    ASSERT_TRUE(metric_becomes(*server_, "jorvo_members_online",
                               value(before, "jorvo_members_online") + 2));
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 3));
    ASSERT_TRUE(pairing.black && pairing.white);
    for (int i = 0; i < 3; ++i) {
        // Black moves on i = 0 and 2, White on i = 1, at (3,3), (4,3) and (5,3). Waiting for each
        // relay before the next move keeps the two connections in turn.
        TestClient& mover = i % 2 == 0 ? *pairing.black : *pairing.white;
        TestClient& opponent = i % 2 == 0 ? *pairing.white : *pairing.black;
        mover.send(cloud::move(3 + i, 3));
        ASSERT_TRUE(opponent.take("move")) << "move " << i << " was not relayed";
    }

    // A relay is counted once it has been handed on, which may be just after the opponent has it.
    EXPECT_TRUE(metric_becomes(*server_, "jorvo_relay_latency_seconds_count",
                               value(before, "jorvo_relay_latency_seconds_count") + 3));
    // Read only after the wait above, so that the third relay is in it; all the checks below then
    // use this one page.
    const auto during = metrics_of(*server_);
    EXPECT_EQ(value(during, accepted) - value(before, accepted), 2);
    EXPECT_EQ(value(during, refused) - value(before, refused), 1);
    // The difference is 1 because nobody has resigned yet.
    EXPECT_EQ(value(during, "jorvo_games_running") - value(before, "jorvo_games_running"), 1);
    EXPECT_EQ(value(during, "jorvo_messages_relayed_total") -
                  value(before, "jorvo_messages_relayed_total"),
              3);
    const auto relays = value(during, "jorvo_relay_latency_seconds_count");
    EXPECT_EQ(relays - value(before, "jorvo_relay_latency_seconds_count"), 3);
    // In a Prometheus histogram the +Inf bucket holds every observation, so it must equal the
    // count.
    EXPECT_EQ(value(during, "jorvo_relay_latency_seconds_bucket{le=\"+Inf\"}"), relays);
    // Cumulative buckets never fall, and a loopback relay takes less than a second.
    double previous = 0;
    for (const auto* bound : {"0.0005", "0.001", "0.01", "0.1", "1", "10"}) {
        const auto count =
            value(during, std::string("jorvo_relay_latency_seconds_bucket{le=\"") + bound + "\"}");
        EXPECT_GE(count, previous) << bound;
        previous = count;
    }
    // This compares totals, not differences, so it covers every relay since the shared server
    // started.
    EXPECT_EQ(value(during, "jorvo_relay_latency_seconds_bucket{le=\"1\"}"), relays);
    EXPECT_GT(value(during, "jorvo_relay_latency_seconds_sum"), 0);
    // Logins and the game's start went through the storage.
    EXPECT_GT(value(during, "jorvo_storage_call_seconds_count"),
              value(before, "jorvo_storage_call_seconds_count"));

    pairing.black->send(cloud::resign());
    // Waiting for the gauges to fall back, here and after the disconnects, also keeps this game
    // and its players out of the baseline of a later test on the same server.
    ASSERT_TRUE(
        metric_becomes(*server_, "jorvo_games_running", value(before, "jorvo_games_running")));
    alice->disconnect();
    bob->disconnect();
    EXPECT_TRUE(
        metric_becomes(*server_, "jorvo_members_online", value(before, "jorvo_members_online")));
}

// A server of the service on the test Redis, logging JSON lines.
class RedisMonitoringTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. If Redis is not ready or gives no URL, the function
    // returns with server_ still null, which the tests check before using it.
    static void SetUpTestSuite() {
        auto& redis = RedisTestServer::shared();
        ASSERT_TRUE(redis.ready()) << "Redis could not be started: " << redis.problem();
        const auto url = redis.fresh_url();
        ASSERT_FALSE(url.empty()) << redis.problem();
        // A function-local static: the server lives until the program exits, and server_ merely
        // points at it.
        static ServerProcess shared;
        server_ = &shared;
        ASSERT_TRUE(shared.start({"--redis", url, "--log-format", "json"}))
            << "see " << (shared.data_dir() / "server_output.txt");
    }
    static ServerProcess* server_;
};

ServerProcess* RedisMonitoringTest::server_ = nullptr;

// Gives the body as the result and the HTTP status through `status`. With exceptions off, a body
// that is not JSON becomes a discarded value, so it shows as a failed comparison instead of a
// throw.
Json readiness(const ServerProcess& server, int& status) {
    const auto answer = get(server.port(), "/readyz");
    status = answer.status;
    return Json::parse(answer.body, nullptr, false);
}

TEST_F(RedisMonitoringTest, ReadinessFollowsRedisStoppedAndBack) {
    ASSERT_NE(server_, nullptr);
    int status = 0;
    EXPECT_EQ(readiness(*server_, status),
              Json::parse(R"({"ready":true,"storage":true,"redis":true})"));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(metric_becomes(*server_, "jorvo_redis_link_up", 1));

    auto& redis = RedisTestServer::shared();
    ASSERT_TRUE(redis.stop());
    // The heartbeat finds the link down, before anyone asks for readiness.
    EXPECT_TRUE(metric_becomes(*server_, "jorvo_redis_link_up", 0));
    EXPECT_EQ(readiness(*server_, status),
              Json::parse(R"({"ready":false,"storage":true,"redis":false})"));
    EXPECT_EQ(status, 503);
    // The process itself still serves.
    EXPECT_EQ(get(server_->port(), "/healthz").status, 200);

    ASSERT_TRUE(redis.start_again()) << redis.problem();
    const auto until = std::chrono::steady_clock::now() + kWait;
    // `status` still holds the 503 from the stopped phase, so the loop is entered and ends at the
    // first 200 or at the deadline. The bodies in between do not matter.
    while (std::chrono::steady_clock::now() < until && status != 200) {
        readiness(*server_, status);
        if (status != 200) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(metric_becomes(*server_, "jorvo_redis_link_up", 1));
}

TEST_F(RedisMonitoringTest, LogsAreJsonLines) {
    ASSERT_NE(server_, nullptr);
    // Provokes the refusal record that the rest of the test looks for.
    EXPECT_FALSE(net::api_login(server_->base_url(), "nobody_here", "wrong-password-1").success());
    std::ifstream in(server_->data_dir() / "server_output.txt");
    int records = 0;
    bool saw_refusal = false;
    for (std::string line; std::getline(in, line);) {
        // The one plain line the server prints once it listens, for whoever started it.
        if (line.rfind("jorvo_server listening", 0) == 0) continue;
        const auto record = Json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << "not a JSON line: " << line;
        for (const auto* key : {"time", "level", "channel", "message"}) {
            // contains() must come first: operator[] on a const object requires the key to exist.
            EXPECT_TRUE(record.contains(key) && record[key].is_string()) << key << ": " << line;
        }
        EXPECT_EQ(record.value("time", "").back(), 'Z') << line;
        saw_refusal = saw_refusal || record.value("message", "").find("Login for unknown handle") !=
                                         std::string::npos;
        ++records;
    }
    // With no records at all, the checks in the loop would have passed without testing anything.
    EXPECT_GT(records, 0);
    // Records of channels made after start-up (the accounts') come as JSON too.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!saw_refusal && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        // Opened afresh on each round and read from the start, so lines written since the last
        // look are included.
        std::ifstream again(server_->data_dir() / "server_output.txt");
        std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        // The leading quote ties the match to the start of a JSON string, so the same words in a
        // plain text line would not count.
        saw_refusal = text.find("\"Login for unknown handle") != std::string::npos;
    }
    EXPECT_TRUE(saw_refusal);
}

}  // namespace
}  // namespace jorvo::test
