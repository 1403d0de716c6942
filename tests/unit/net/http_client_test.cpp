/*
 * Runs the HTTP client, its JSON helpers, the base transport and the file download against small
 * servers started inside the tests. A test hands its server a handler that makes up the answer,
 * calls the client and reads the result; where the sent request matters, it comes back through the
 * echo handler or from server.requests(). The tests pin down one pattern: ok tells success, status
 * stays 0 when no answer came, and error holds text on failure. The download tests also count the
 * files in a temporary folder, so leftovers show up.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/http_transport.h"
#include "http_fixture_server.h"
#include "test_files.h"

namespace jorvo::net {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;
using testing::read_whole_file;
using testing::TempDir;
namespace fs = std::filesystem;

FixtureResponse json_answer(std::string body, int status = 200) {
    FixtureResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Answers every request with its own method and body, so a test sees what arrived.
FixtureResponse echo(const FixtureRequest& request) {
    const nlohmann::json seen = {{"method", request.method}, {"body", request.body}};
    // The replace handler matters for bodies that are not UTF-8: with the default strict handler
    // dump() throws, for instance on the 0xff byte of the transport test.
    return json_answer(seen.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

TEST(HttpClient, GetParsesJsonAnswer) {
    HttpFixtureServer server([](const FixtureRequest&) { return json_answer(R"({"a":1})"); });
    const HttpResult result = http_get(server.base_url() + "/api/settings", 5);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, R"({"a":1})");
    ASSERT_TRUE(result.json.has_value());
    EXPECT_EQ((*result.json)["a"], 1);
    EXPECT_TRUE(result.error.empty());
}

TEST(HttpClient, AnswerThatIsNotJsonKeepsBodyWithoutJson) {
    HttpFixtureServer server([](const FixtureRequest&) {
        FixtureResponse response;
        response.body = "plain <html>";
        response.content_type = "text/html";
        return response;
    });
    const HttpResult result = http_get(server.base_url() + "/", 5);
    // Text that does not parse is no failure of the request: ok stays true and only json is empty.
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.body, "plain <html>");
    EXPECT_FALSE(result.json.has_value());
}

TEST(HttpClient, JsonBodiesEscapeOrKeepNonAscii) {
    HttpFixtureServer server(echo);
    const nlohmann::json body = {{"handle_name", "碁打ち"}, {"n", 3}};

    const HttpResult escaped =
        http_post_json(server.base_url() + "/api/login", body, 5, NonAscii::Escape);
    ASSERT_TRUE(escaped.ok) << escaped.error;
    // The echoed body is a string inside the answer's JSON. Parsing the answer undoes only that
    // outer layer, so this is the text as it was sent, with its own escapes still in place.
    const std::string sent_escaped = (*escaped.json)["body"];
    // Looks for literal backslashes: 碁 is U+7881, 打 is U+6253 and ち is U+3061, so six ASCII
    // characters stand for each.
    EXPECT_NE(sent_escaped.find("\\u7881\\u6253\\u3061"), std::string::npos) << sent_escaped;
    EXPECT_EQ(nlohmann::json::parse(sent_escaped), body);
    EXPECT_EQ((*escaped.json)["method"], "POST");

    const HttpResult kept =
        http_put_json(server.base_url() + "/api/user-ui-settings", body, 5, NonAscii::Keep);
    ASSERT_TRUE(kept.ok) << kept.error;
    const std::string sent_kept = (*kept.json)["body"];
    EXPECT_NE(sent_kept.find("碁打ち"), std::string::npos) << sent_kept;
    EXPECT_EQ((*kept.json)["method"], "PUT");
}

TEST(HttpClient, JsonRequestCarriesOnlyContentTypeBesidesTransportHeaders) {
    HttpFixtureServer server(echo);
    // Large enough that curl would otherwise ask "Expect: 100-continue".
    const nlohmann::json body = {{"lines", std::vector<std::string>(200, "a log line")}};
    ASSERT_TRUE(http_post_json(server.base_url() + "/debug/log", body, 5).ok);
    const FixtureRequest request = server.requests().at(0);
    EXPECT_EQ(request.header("content-type"), "application/json");
    // A list of allowed names also catches headers that curl adds by itself, such as Accept. The
    // names are compared in lower case.
    for (const auto& [name, value] : request.headers) {
        EXPECT_TRUE(name == "host" || name == "content-type" || name == "content-length")
            << "unexpected header " << name << ": " << value;
    }
}

// The server sends a JSON body with each of these codes, so the empty body and json show that the
// client drops what came with an error. The status survives, which lets a caller tell 401 from
// 503.
TEST(HttpClient, ErrorStatusIsAFailureWithoutBody) {
    for (int status : {400, 401, 404, 500, 503}) {
        SCOPED_TRACE(status);
        HttpFixtureServer server([status](const FixtureRequest&) {
            return json_answer(R"({"success":false,"message":"nope"})", status);
        });
        const HttpResult result =
            http_post_json(server.base_url() + "/api/login", {{"handle_name", "x"}}, 5);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.status, status);
        EXPECT_TRUE(result.body.empty());
        EXPECT_FALSE(result.json.has_value());
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(HttpClient, RefusedConnectionIsAFailureWithoutStatus) {
    const auto port = testing::unused_loopback_port();
    const HttpResult result = http_get("http://127.0.0.1:" + std::to_string(port) + "/", 5);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.error.empty());
}

TEST(HttpClient, ServerThatNeverAnswersEndsAtTheTimeOut) {
    HttpFixtureServer server(echo);
    // Must come before the request, or the echo handler would answer at once and the one-second
    // limit would not be reached.
    server.hold();
    const HttpResult result = http_get(server.base_url() + "/slow", 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.error.empty());
    server.release();
}

TEST(HttpClient, OtherSchemesAreRefused) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // request. A failure then comes from the scheme and not from a missing file.
    std::ofstream(dir.path() / "secret.txt") << "local file";
    const HttpResult result = http_get("file://" + (dir.path() / "secret.txt").string(), 5);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.body.empty());
}

TEST(HttpClient, TlsVerifiesCertificateAndHostName) {
    TempDir dir;
    // A self-signed certificate is its own issuer, so writing it to the bundle below is enough to
    // make it trusted.
    const auto identity = testing::make_self_signed_identity("localhost");
    const fs::path bundle = dir.path() / "ca.pem";
    std::ofstream(bundle) << identity.certificate_pem;
    HttpFixtureServer server([](const FixtureRequest&) { return json_answer(R"({"ok":true})"); },
                             identity);
    const std::string port = std::to_string(server.port());

    HttpRequest trusted;
    trusted.url = "https://localhost:" + port + "/version.json";
    trusted.ca_file = bundle.string();
    trusted.timeout_s = 10;
    const HttpResult good = http_request(trusted);
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.body, R"({"ok":true})");

    // Not in the system store.
    const HttpResult untrusted = http_get("https://localhost:" + port + "/version.json", 10);
    EXPECT_FALSE(untrusted.ok);
    EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

    // Trusted certificate, but issued for another name than the one asked for.
    HttpRequest wrong_name = trusted;
    wrong_name.url = "https://127.0.0.1:" + port + "/version.json";
    const HttpResult mismatch = http_request(wrong_name);
    EXPECT_FALSE(mismatch.ok);
    EXPECT_NE(mismatch.error.find("host name"), std::string::npos) << mismatch.error;

    DownloadRequest download;
    download.url = "https://127.0.0.1:" + port + "/update.zip";
    download.destination = dir.path() / "update.zip";
    download.ca_file = bundle.string();
    EXPECT_FALSE(http_download(download).ok);
    EXPECT_FALSE(fs::exists(download.destination));
}

// The path of the client's log uploads: raw bytes with the caller's headers, unchanged.
TEST(HttpClient, InstalledBaseTransportReachesServer) {
    HttpFixtureServer server(echo);
    install_base_http_transport();
    TransportRequest request;
    request.method = "POST";
    request.url = server.base_url() + "/client-log";
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"X-Jorvo-Handle", "anonymous"}};
    // The length is given because the text holds a zero byte: without it the string would end
    // after "ab" instead of having 5 bytes.
    request.body = std::string("ab\0\xff\n", 5);
    request.timeout_s = 5;
    const TransportReply reply = send_http(request);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(server.requests().at(0).header("x-jorvo-handle"), "anonymous");
    EXPECT_EQ(server.requests().at(0).header("content-type"), "application/octet-stream");
    // Compared at the server, since the echoed answer has the 0xff byte replaced.
    EXPECT_EQ(server.requests().at(0).body, std::string("ab\0\xff\n", 5));

    server.set_handler([](const FixtureRequest&) { return json_answer("{}", 502); });
    const TransportReply failed = send_http(request);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.status, 502);
    EXPECT_TRUE(failed.body.empty());
    // An empty transport makes send_http fail, and setting it also keeps the client from staying
    // installed for later tests in this process.
    set_http_transport({});
    EXPECT_FALSE(send_http(request).ok);
}

// --- downloads ---

std::string pattern_bytes(std::size_t size) {
    std::string data(size, '\0');
    // Gives 7, 138, 18 and so on, repeating only after 251 bytes. As 251 is odd, the pattern does
    // not line up with blocks of a power of two, so a lost or swapped block changes the content.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

TEST(HttpDownload, StreamsWholeBodyToFileFollowingRedirects) {
    const std::string archive = pattern_bytes(3 * 1024 * 1024 + 17);
    HttpFixtureServer server([&](const FixtureRequest& request) {
        FixtureResponse response;
        if (request.path() == "/latest") {
            response.status = 302;
            response.headers = {{"Location", "/files/update.zip"}};
            return response;
        }
        response.content_type = "application/zip";
        response.body = archive;
        return response;
    });
    TempDir dir;
    std::atomic<std::uint64_t> last_received{0};
    std::atomic<std::uint64_t> announced{0};
    DownloadRequest request;
    request.url = server.base_url() + "/latest";
    request.destination = dir.path() / "update.zip";
    request.headers = {{"User-Agent", "JorvoGo-Updater"}};
    request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
        last_received = received;
        // The total can be 0 while the length is unknown, so only a real value is kept.
        if (total) announced = total;
        return true;
    };
    const DownloadResult result = http_download(request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes, archive.size());
    EXPECT_EQ(read_whole_file(request.destination), archive);
    EXPECT_EQ(last_received.load(), archive.size());
    EXPECT_EQ(announced.load(), archive.size());
    // The last request is the one after the redirect, so the header has to be sent again there.
    EXPECT_EQ(server.requests().back().header("user-agent"), "JorvoGo-Updater");
    // One entry means that only the finished file is there, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Three downloads fail in different ways, by status, by cancelling and by a refused connection,
// against the same existing file. The checks at the end cover all three.
TEST(HttpDownload, FailuresLeaveNoPartialFileAndKeepAnOldOne) {
    TempDir dir;
    const fs::path destination = dir.path() / "katago.zip";
    std::ofstream(destination) << "previous";

    HttpFixtureServer error_server(
        [](const FixtureRequest&) { return json_answer("not found", 404); });
    DownloadRequest request;
    request.url = error_server.base_url() + "/katago.zip";
    request.destination = destination;
    DownloadResult result = http_download(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 404);

    const std::string big = pattern_bytes(2 * 1024 * 1024);
    HttpFixtureServer big_server([&](const FixtureRequest&) {
        FixtureResponse response;
        response.body = big;
        return response;
    });
    request.url = big_server.base_url() + "/katago.zip";
    request.on_progress = [](std::uint64_t received, std::uint64_t) {
        // Returning false stops the transfer. With a 2 MiB body this happens once 1 MiB has
        // arrived, so the download is given up in the middle and not before it began.
        return received < 1024 * 1024;
    };
    result = http_download(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "cancelled");

    request.url = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/x";
    request.on_progress = nullptr;
    EXPECT_FALSE(http_download(request).ok);

    EXPECT_EQ(read_whole_file(destination), "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HttpDownload, UnwritableDestinationFailsCleanly) {
    HttpFixtureServer server(echo);
    DownloadRequest request;
    request.url = server.base_url() + "/update.zip";
    // The server would answer with 200, so the failure can only come from the missing folder.
    request.destination = "/nonexistent-folder-for-jorvo-tests/update.zip";
    const DownloadResult result = http_download(request);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace jorvo::net
