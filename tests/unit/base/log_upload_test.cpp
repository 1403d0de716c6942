/*
 * Sends log files to a local HTTP server that records each request, and checks which files are
 * uploaded by default. The uploading tests install the HTTP transport, write files into a
 * temporary folder, call upload_log_files and then read the recorded requests back in list order.
 * The returned number counts the files the server accepted, so a missing file or an error answer
 * lowers it without ending the run.
 */
#include "base/log_upload.h"

#include <gtest/gtest.h>

#include "http_fixture_server.h"
#include "net/http_client.h"
#include "test_files.h"

namespace jorvo::logging {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;

std::string pattern(std::size_t size) {
    std::string data(size, '\0');
    // Within a block of 977 bytes the letters repeat every 26; the i / 977 term shifts them by one
    // in each new block. Index 977 gives 'c' where the plain cycle would give 'b', so a slice cut
    // at a wrong offset, even one off by 26, does not compare equal.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 977) % 26);
    return data;
}

TEST(LogUpload, LargeFileSendsItsLastFiveMebibytesWithBothHeaders) {
    net::install_base_http_transport();
    testing::TempDir dir;
    const std::string six_mib = pattern(6u * 1024u * 1024u);
    testing::write_whole_file(dir.path() / "jorvo_debug.log", six_mib);
    testing::write_whole_file(dir.path() / "jorvo_katago_log.txt", "small\n");
    HttpFixtureServer server([](const FixtureRequest&) {
        FixtureResponse response;
        response.body = "{}";
        return response;
    });

    const std::vector<LogFileToUpload> files = {
        {dir.path() / "jorvo_debug.log", "jorvo_debug.log"},
        {dir.path() / "jorvo_update_log.txt", "jorvo_update_log.txt"},  // missing: skipped
        {dir.path() / "jorvo_katago_log.txt", "jorvo_katago_log.txt"},
    };
    // The trailing slash must not double up in the request target, and the empty handle is sent as
    // "anonymous".
    EXPECT_EQ(upload_log_files(server.base_url() + "/", "", files), 2u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/client-log");
    EXPECT_EQ(requests[0].header("content-type"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("x-jorvo-handle"), "anonymous");
    EXPECT_EQ(requests[0].header("x-jorvo-logfile"), "jorvo_debug.log");
    EXPECT_EQ(requests[0].body.size(), MAX_UPLOAD_BYTES);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of data.
    EXPECT_TRUE(requests[0].body == six_mib.substr(six_mib.size() - MAX_UPLOAD_BYTES));
    EXPECT_EQ(requests[1].header("x-jorvo-logfile"), "jorvo_katago_log.txt");
    EXPECT_EQ(requests[1].body, "small\n");
}

TEST(LogUpload, AFailedFileDoesNotStopTheOthers) {
    net::install_base_http_transport();
    testing::TempDir dir;
    testing::write_whole_file(dir.path() / "a.log", "first");
    testing::write_whole_file(dir.path() / "b.log", "second");
    HttpFixtureServer server([](const FixtureRequest& request) {
        FixtureResponse response;
        // The label sent in the header, not the file name, selects the failing upload.
        response.status = request.header("x-jorvo-logfile") == "a" ? 500 : 200;
        return response;
    });
    const std::vector<LogFileToUpload> files = {{dir.path() / "a.log", "a"},
                                                {dir.path() / "b.log", "b"}};
    EXPECT_EQ(upload_log_files(server.base_url(), "taro", files), 1u);
    // Two requests for two files also show that the failed one is not sent again.
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests()[1].body, "second");
    EXPECT_EQ(server.requests()[1].header("x-jorvo-handle"), "taro");
}

TEST(LogUpload, DefaultFilesAreTheDebugLogThenTheHomeFolderLogs) {
    testing::TempDir appdata;
    testing::TempDir home;
    testing::ScopedEnv a("APPDATA", appdata.path().string());
    testing::ScopedEnv h("HOME", home.path().string());
    const auto files = default_log_files();
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].path.filename(), "jorvo_debug.log");
    // Going up two levels means the debug log lies exactly one folder below APPDATA.
    EXPECT_EQ(files[0].path.parent_path().parent_path(), appdata.path());
    const std::vector<std::string> home_logs = {"jorvo_update_log.txt", "jorvo_update_batch.log",
                                                "jorvo_katago_log.txt", "jorvo_katago_gtp_log.txt"};
    for (std::size_t i = 0; i < home_logs.size(); ++i) {
        // Index 0 is the debug log, so the home folder logs start at 1.
        EXPECT_EQ(files[i + 1].label, home_logs[i]);
        EXPECT_EQ(files[i + 1].path, home.path() / home_logs[i]);
    }
}

}  // namespace
}  // namespace jorvo::logging
