/*
 * Runs logging from the set-up to its outputs: records go in through named channels, and the tests
 * read back the log file, the buffer of the server log shipper and the requests a local server
 * received. Channels, sinks and the shipper are shared by the whole process and outlive a test.
 * Each test therefore calls setup with its own temporary folder, and looks for random markers or
 * compares counts instead of expecting an empty buffer. Shipping begins only with configure, which
 * supplies the address and the handle.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "base/log.h"
#include "base/log_shipper.h"
#include "http_fixture_server.h"
#include "net/http_client.h"
#include "net/url_encoding.h"
#include "test_files.h"

namespace jorvo::logging {
namespace {

namespace fs = std::filesystem;
using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;

// The body is valid JSON whatever the status, so the status alone decides whether a request counts
// as failed.
FixtureResponse answer_with(int status) {
    FixtureResponse response;
    response.status = status;
    response.body = "{}";
    return response;
}

TEST(LoggingSetup, ChannelsWriteTheRecordFormatToTheFileAndInfoUpToTheServerBuffer) {
    testing::TempDir dir;
    // A channel made before the set-up still reaches the sinks installed later.
    auto early = channel("early");
    LogSetup settings;
    settings.folder = dir.path() / "JorvoGo";
    ASSERT_TRUE(setup(settings));
    EXPECT_TRUE(fs::is_directory(settings.folder));
    EXPECT_FALSE(fs::exists(settings.folder / "jorvo_debug.log"));  // opened on first record

    // The random part tells this test's records from those that other tests left in the shared
    // buffer.
    const std::string marker = "marker-" + std::to_string(std::rand());
    early->debug("{} debug", marker);
    channel("config")->warn("{} warning", marker);
    // Asking twice for a name must give the same logger object, not a second one with its own
    // state.
    EXPECT_EQ(channel("config").get(), channel("config").get());

    // Nothing is flushed here, so a record has to be in the file by the time the logging call
    // returns.
    const std::string text = testing::read_whole_file(settings.folder / "jorvo_debug.log");
    // The (^|\n) group ties the time stamp to the start of a line. Milliseconds follow a comma,
    // and the level is written in capitals, with WARNING spelled out.
    const std::regex debug_line(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[early\] DEBUG: )" +
                                marker + " debug\n");
    const std::regex warning_line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[config\] WARNING: )" +
                                  marker + " warning\n");
    EXPECT_TRUE(std::regex_search(text, debug_line)) << text;
    EXPECT_TRUE(std::regex_search(text, warning_line)) << text;

    const auto buffered = server_log_shipper().buffered_lines();
    const auto has = [&](const std::string& needle) {
        return std::any_of(buffered.begin(), buffered.end(), [&](const std::string& line) {
            return line.find(needle) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(marker + " warning"));
    EXPECT_FALSE(has(marker + " debug"));
}

TEST(LoggingSetup, ServerProcessLogsToItsOwnFileWithoutTheServerSink) {
    testing::TempDir dir;
    LogSetup settings;
    settings.folder = dir.path();
    settings.file_name = "jorvo_server.log";
    settings.ship_to_server = false;
    ASSERT_TRUE(setup(settings));
    // Earlier tests may have left lines in the buffer, so the count is compared with its value
    // before the record, not with zero.
    const auto before = server_log_shipper().buffered();
    channel("server")->info("listening");
    EXPECT_NE(
        testing::read_whole_file(dir.path() / "jorvo_server.log").find("[server] INFO: listening"),
        std::string::npos);
    EXPECT_EQ(server_log_shipper().buffered(), before);
}

TEST(LoggingSetup, UncreatableFolderInstallsNothing) {
    testing::TempDir dir;
    testing::write_whole_file(dir.path() / "file", "");
    LogSetup settings;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with.
    settings.folder = dir.path() / "file" / "logs";
    EXPECT_FALSE(setup(settings));
    EXPECT_NO_THROW(channel("x")->error("dropped"));
}

TEST(LoggingSetup, NoTokenOrPasswordReachesTheLogFile) {
    testing::TempDir dir;
    LogSetup settings;
    settings.folder = dir.path();
    ASSERT_TRUE(setup(settings));
    net::install_base_http_transport();

    const std::string token = "tok-" + std::to_string(std::rand()) + "-secret";
    const std::string password = "pw-" + std::to_string(std::rand()) + "-secret";
    // Answering 500 makes both requests fail, which brings their addresses into the log.
    HttpFixtureServer server([](const FixtureRequest&) { return answer_with(500); });

    // Requests that carry them and fail (failures are logged, with their address).
    net::http_get(server.base_url() + "/api/user-ui-settings?" +
                      net::form_query({{"handle_name", "taro"}, {"token", token}}),
                  5);
    net::http_post_json(server.base_url() + "/api/login",
                        {{"handle_name", "taro"}, {"password", password}}, 5);
    // Here the password sits in the user part of the address, and the unused port makes the
    // connection itself fail.
    net::http_get("http://taro:" + password +
                      "@127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/x",
                  5);
    // And a careless caller that logs a request body.
    channel("login")->info("sending {}",
                           nlohmann::json{{"token", token}, {"password", password}}.dump());
    // The same token in query form, since the previous record covered only the JSON form.
    channel("login")->info("query handle_name=taro&token={}", token);

    const std::string text = testing::read_whole_file(dir.path() / "jorvo_debug.log");
    // These two checks prove that the failures were logged at all; without them the searches for
    // the secrets would also pass on an empty log.
    EXPECT_NE(text.find("/api/user-ui-settings failed"), std::string::npos) << text;
    EXPECT_NE(text.find("/api/login failed"), std::string::npos) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    // Buffered lines leave the machine later, so they must be as free of the secrets as the file.
    for (const auto& line : server_log_shipper().buffered_lines()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
}

TEST(LoggingSetup, ConfigureStartsShippingTheBufferedRecords) {
    testing::TempDir dir;
    LogSetup settings;
    settings.folder = dir.path();
    ASSERT_TRUE(setup(settings));
    net::install_base_http_transport();
    HttpFixtureServer server([](const FixtureRequest&) { return answer_with(200); });

    const std::string marker = "before-login-" + std::to_string(std::rand());
    // Logged before any address is known, so this record has to wait in the buffer until configure
    // is called.
    channel("app")->info("{}", marker);
    configure(server.base_url(), "taro", "1.2.633");
    configure(server.base_url(), "taro", "1.2.633");  // a second login starts no second sender

    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        // Waits for one request more than have arrived so far, at most 10 seconds a turn. A
        // request that slips in between the count and the wait is still found, because the loop
        // below rescans the full list.
        server.wait_for_requests(server.request_count() + 1, std::chrono::seconds(10));
        for (const auto& request : server.requests()) {
            const auto body = nlohmann::json::parse(request.body);
            EXPECT_EQ(body["handle"], "taro");
            // A batch may also carry lines from earlier tests, so the marker is searched for in
            // each line.
            for (const auto& line : body["lines"]) {
                if (line.get<std::string>().find(marker) != std::string::npos) seen = true;
            }
        }
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace jorvo::logging
