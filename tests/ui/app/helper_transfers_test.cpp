// Start-up transfers through the fetch helper, the real built program against local sites: the
// version record answers as it does in this process, keeps its deadline and is fetched here when
// there is no helper; the server's settings GET is begun early and its answer taken once, and a
// POST carries its body through the helper.

#include "app/helper_transfers.h"

#include <gtest/gtest.h>

#include <chrono>

#include "http_fixture_server.h"
#include "release_site.h"

namespace jorvo {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;
using testing::ReleaseSite;

// Runs the built fetch helper against local servers and checks the answers that come back through
// it. The first test gives fetch_text_in_helper a good record, a missing one, one too slow for the
// deadline and a helper path that does not exist. The second counts the server's requests while
// one delegate carries settings GETs, a 404 and a POST, and then installs the helper behind
// net::http_request.
const std::filesystem::path& helper() {
    static const std::filesystem::path path = JORVO_FETCH_HELPER;
    return path;
}

TEST(HelperTransfersTest, RecordAnswersAsInProcessKeepsTheDeadlineAndFallsBackWithoutHelper) {
    ASSERT_TRUE(std::filesystem::is_regular_file(helper())) << "not built: " << helper();
    ReleaseSite site;
    // The blank line and the second line show that the body comes back whole and does not end at a
    // line break.
    const std::string record = "{\"version\": \"9.9.9\"}\n\nsecond line";
    site.put("/record.json", record);
    update::FetchOptions options;
    options.ca_file = site.ca_file();
    options.timeout_s = 2;
    options.deadline_s = 2;

    const auto fetched = fetch_text_in_helper(helper(), site.url("/record.json"), options);
    EXPECT_TRUE(fetched.ok) << fetched.error;
    EXPECT_EQ(fetched.body, record);
    EXPECT_EQ(fetched.bytes, record.size());

    const auto missing = fetch_text_in_helper(helper(), site.url("/missing.json"), options);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.failure, update::FetchFailure::Status);

    site.trickle("/slow.json", record, std::chrono::milliseconds(200));
    const auto started = std::chrono::steady_clock::now();
    const auto slow = fetch_text_in_helper(helper(), site.url("/slow.json"), options);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.failure, update::FetchFailure::Timeout) << slow.error;
    // Allows 2 seconds beyond the 2 second deadline, for work around the transfer itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));

    const auto here = fetch_text_in_helper(helper().parent_path() / "no_such_helper",
                                           site.url("/record.json"), options);
    EXPECT_TRUE(here.ok) << here.error;
    EXPECT_EQ(here.body, record);
}

TEST(HelperTransfersTest, EarlyRequestIsAnsweredOnceAndBodiesGoThroughTheHelper) {
    ASSERT_TRUE(std::filesystem::is_regular_file(helper())) << "not built: " << helper();
    // Rises with each settings request, so the n in a body tells which request it answers.
    int settings_answers = 0;
    HttpFixtureServer server([&](const FixtureRequest& request) {
        FixtureResponse response;
        if (request.path() == "/api/settings") {
            response.body =
                "{\"theme\": \"dark\", \"n\": " + std::to_string(++settings_answers) + "}";
        } else if (request.method == "POST") {
            response.body = "posted " + request.body;
            response.content_type = "application/octet-stream";
        } else {
            response.status = 404;
        }
        return response;
    });
    net::HttpRequest settings;
    settings.url = server.base_url() + "/api/settings";
    settings.timeout_s = 5;
    const net::HttpRequestDelegate delegate = helper_delegate(helper(), settings);

    const net::HttpResult first = delegate(settings);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "{\"theme\": \"dark\", \"n\": 1}");
    // Had the first answer been handed out again, n would still be 1; 2 shows a new request.
    EXPECT_EQ(delegate(settings).body, "{\"theme\": \"dark\", \"n\": 2}");

    net::HttpRequest missing = settings;
    missing.url = server.base_url() + "/nothing";
    const net::HttpResult absent = delegate(missing);
    EXPECT_FALSE(absent.ok);
    EXPECT_EQ(absent.status, 404);

    net::HttpRequest post;
    post.method = "POST";
    post.url = server.base_url() + "/client-log";
    post.headers = {{"Content-Type", "application/octet-stream"}};
    // The bytes run from 0 to 250 and repeat, so they include zeros, line breaks and values
    // outside ASCII. A block whose size is a power of two is not a multiple of 251, so blocks put
    // together in the wrong order would change the body.
    for (int c = 0; c < 200000; ++c) post.body += static_cast<char>(c % 251);
    const net::HttpResult posted = delegate(post);
    EXPECT_TRUE(posted.ok) << posted.error;
    EXPECT_EQ(posted.body, "posted " + post.body);
    // Two settings requests, one missing page and one POST: nothing was sent twice.
    EXPECT_EQ(server.requests().size(), 4u);

    // Installed, it answers net::http_request with the JSON read as in this process.
    delegate_transfers_to_helper(helper(), std::nullopt);
    const net::HttpResult through = net::http_request(settings);
    // Ended before the assertions, since a failing ASSERT returns at once and would leave the
    // helper installed for later tests.
    end_helper_transfers();
    ASSERT_TRUE(through.json.has_value()) << through.error;
    // The counter goes from 2 to 3 and the total from 4 to 5, so this call made a single request.
    EXPECT_EQ((*through.json)["n"], 3);
    EXPECT_EQ(server.requests().size(), 5u);
}

}  // namespace
}  // namespace jorvo
