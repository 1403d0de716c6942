/*
 * Checks the buffer that collects log lines and posts them to a server in batches. Lines are
 * appended at the back and sent from the front; a failed batch returns to the front, and a limit
 * of 5000 lines drops the oldest. Most tests pass a 24-hour interval and call send_once
 * themselves, which makes the order of batches predictable. A local HTTP server records the
 * requests and can hold back its answers, which lets a test act while a batch is in flight.
 */
#include "base/log_shipper.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <future>
#include <mutex>

#include "http_fixture_server.h"
#include "net/http_client.h"

namespace jorvo::logging {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;

constexpr auto NEVER = std::chrono::hours(24);  // the test sends by hand

FixtureResponse answer_with(int status) {
    FixtureResponse response;
    response.status = status;
    response.body = "{}";
    return response;
}

// The range excludes its end, so numbered(0, 1000) and numbered(1000, 2000) join without a gap or
// a repeated line.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

void append_all(LogShipper& shipper, const std::vector<std::string>& lines) {
    for (const auto& line : lines) shipper.append(line);
}

std::vector<std::string> lines_of(const FixtureRequest& request) {
    return nlohmann::json::parse(request.body)["lines"].get<std::vector<std::string>>();
}

class Shipping : public ::testing::Test {
  protected:
    // The transport is installed before a test body runs, because sending goes through it.
    void SetUp() override { net::install_base_http_transport(); }
    HttpFixtureServer server{[](const FixtureRequest&) { return answer_with(200); }};
};

TEST_F(Shipping, NothingIsSentBeforeConfigure) {
    LogShipper shipper(NEVER);
    append_all(shipper, numbered(0, 10));
    // Without a server address the call reports false and keeps the lines, so what is logged
    // before login can still be sent later.
    EXPECT_FALSE(shipper.send_once());
    EXPECT_EQ(shipper.buffered(), 10u);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Shipping, BufferedLinesGoOutOldestFirstInBatchesOfAThousand) {
    LogShipper shipper(NEVER);
    append_all(shipper, numbered(0, 2500));
    // The address ends in a slash, yet the request must go to /debug/log with a single one. The
    // empty handle is sent as "anon".
    shipper.configure(server.base_url() + "/", "", "1.2.633");

    EXPECT_TRUE(shipper.send_once());
    EXPECT_TRUE(shipper.send_once());
    EXPECT_TRUE(shipper.send_once());
    // An empty buffer also gives false, and the request count of 3 shows that no empty batch was
    // posted.
    EXPECT_FALSE(shipper.send_once());  // empty now
    ASSERT_EQ(server.request_count(), 3u);

    const auto requests = server.requests();
    EXPECT_EQ(lines_of(requests[0]), numbered(0, 1000));
    EXPECT_EQ(lines_of(requests[1]), numbered(1000, 2000));
    EXPECT_EQ(lines_of(requests[2]), numbered(2000, 2500));
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["handle"], "anon");
    EXPECT_EQ(body["version"], "1.2.633");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/debug/log");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST_F(Shipping, FailedBatchGoesBackToTheFrontAndIsSentFirstNextTime) {
    LogShipper shipper(NEVER);
    shipper.configure(server.base_url(), "taro", "v");
    append_all(shipper, numbered(0, 1200));

    server.set_handler([](const FixtureRequest&) { return answer_with(500); });
    EXPECT_FALSE(shipper.send_once());
    append_all(shipper, numbered(1200, 1300));
    EXPECT_EQ(shipper.buffered_lines(), numbered(0, 1300));

    server.set_handler([](const FixtureRequest&) { return answer_with(200); });
    EXPECT_TRUE(shipper.send_once());
    EXPECT_EQ(lines_of(server.requests().back()), numbered(0, 1000));
    EXPECT_EQ(nlohmann::json::parse(server.requests().back().body)["handle"], "taro");
    // The batch limit of 1000 applies again after a failure, so 300 of the 1300 lines remain.
    EXPECT_EQ(shipper.buffered_lines(), numbered(1000, 1300));
}

TEST_F(Shipping, BufferKeepsTheNewestFiveThousandLines) {
    LogShipper shipper(NEVER);
    append_all(shipper, numbered(0, 6200));
    EXPECT_EQ(shipper.buffered_lines(), numbered(1200, 6200));

    // A batch in flight while new lines arrive: when it fails and returns, the oldest go.
    shipper.configure(server.base_url(), "taro", "v");
    server.set_handler([](const FixtureRequest&) { return answer_with(503); });
    server.hold();
    auto sending = std::async(std::launch::async, [&] { return shipper.send_once(); });
    // Waiting for the request makes sure that the batch has left the buffer before more lines come
    // in; without it the count below would depend on thread timing.
    ASSERT_TRUE(server.wait_for_requests(1));
    append_all(shipper, numbered(6200, 6500));
    // 5000 lines less the 1000 in flight plus 300 new ones make 4300.
    EXPECT_EQ(shipper.buffered(), 4300u);
    // The held answer must be released before the result is fetched, or the get below would block.
    server.release();
    EXPECT_FALSE(sending.get());
    EXPECT_EQ(shipper.buffered_lines(), numbered(1500, 6500));
}

TEST_F(Shipping, UnreachableServerLeavesTheLinesBuffered) {
    LogShipper shipper(NEVER);
    shipper.configure("http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()), "a",
                      "v");
    append_all(shipper, numbered(0, 1500));
    EXPECT_FALSE(shipper.send_once());
    // A refused connection is handled like an error status: the 1000 lines of the batch are back
    // in front of the other 500.
    EXPECT_EQ(shipper.buffered_lines(), numbered(0, 1500));
}

TEST_F(Shipping, LoggingNeverWaitsForTheNetwork) {
    // This test uses a 20 ms interval so that the shipper sends by itself, without a call to
    // send_once.
    LogShipper shipper(std::chrono::milliseconds(20));
    auto sink = std::make_shared<ServerLogSink>(shipper);
    // The logger lets debug records through and the sink stops them, so the debug line below
    // reaches the sink but not the buffer.
    sink->set_level(spdlog::level::info);
    spdlog::logger logger("busy", sink);
    logger.set_level(spdlog::level::debug);
    logger.info("before login");

    server.hold();  // the sender's request hangs until released
    shipper.configure(server.base_url(), "taro", "v");
    // The first request has now taken the one line logged so far, so the burst fills an empty
    // buffer.
    ASSERT_TRUE(server.wait_for_requests(1));

    // With the sender stuck in its request, a burst of records still returns at once; if
    // logging waited for the network this would hang until the release below.
    auto burst = std::async(std::launch::async, [&] {
        for (int i = 0; i < 6000; ++i) logger.info("record {}", i);
        logger.debug("debug stays local");
    });
    EXPECT_EQ(burst.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Of the 6000 records the last 5000 remain. The newest being record 5999 also shows that the
    // debug line after it was left out.
    EXPECT_EQ(shipper.buffered(), 5000u);
    const auto lines = shipper.buffered_lines();
    EXPECT_NE(lines.back().find("[busy] INFO: record 5999"), std::string::npos) << lines.back();
    server.release();

    // Later batches may follow once the server is released, so the check looks at the first
    // request alone, which must hold just the line logged before configure.
    const auto first = lines_of(server.requests().at(0));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("[busy] INFO: before login"), std::string::npos);
}

TEST_F(Shipping, SecondConfigureRedirectsLaterBatches) {
    HttpFixtureServer second([](const FixtureRequest&) { return answer_with(200); });
    LogShipper shipper(NEVER);
    shipper.configure(server.base_url(), "first", "v1");
    shipper.append("a");
    EXPECT_TRUE(shipper.send_once());
    // The new address, handle and version apply together to what is sent from here on. The first
    // server's count stays at 1, so line b is not sent to both.
    shipper.configure(second.base_url(), "second", "v2");
    shipper.append("b");
    EXPECT_TRUE(shipper.send_once());
    EXPECT_EQ(server.request_count(), 1u);
    ASSERT_EQ(second.request_count(), 1u);
    const auto body = nlohmann::json::parse(second.requests()[0].body);
    EXPECT_EQ(body["handle"], "second");
    EXPECT_EQ(body["version"], "v2");
    EXPECT_EQ(body["lines"], nlohmann::json::array({"b"}));
}

}  // namespace
}  // namespace jorvo::logging
