// The server serving TLS itself: the API over HTTPS and the game over WSS between two clients
// that trust the server's CA, and clients that cannot verify the server refused before anything
// of theirs is sent.

#include <nlohmann/json.hpp>
#include <thread>

#include "http_fixture_server.h"
#include "net/cloud_messages.h"
#include "net/http_client.h"
#include "realtime_fixture.h"
#include "test_files.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

// Starts a server process with its own certificate for localhost and checks both sides of trust.
// The certificate file serves twice, as the server's identity and as the CA handed to the clients.
// Accounts log in over HTTPS first, because the token from that answer is what a TestClient needs
// for its WSS connection. One test then plays a move and a resignation through the encrypted
// connection; the other lets clients with a wrong trust setup fail and ends with a correct one
// getting in.
class TlsServerTest : public ::testing::Test {
  protected:
    // Both files must be on disk before the start, since the server is given only their paths.
    void SetUp() override {
        const auto identity = testing::make_self_signed_identity("localhost");
        testing::write_whole_file(ca_file(), identity.certificate_pem);
        testing::write_whole_file(files.path() / "key.pem", identity.private_key_pem);
        ASSERT_TRUE(server.start(
            {"--tls-cert", ca_file().string(), "--tls-key", (files.path() / "key.pem").string()}));
    }

    std::filesystem::path ca_file() const { return files.path() / "server.pem"; }
    std::string https_url() const { return "https://localhost:" + std::to_string(server.port()); }
    std::string wss_url() const { return "wss://localhost:" + std::to_string(server.port()); }

    // An account logged in over HTTPS; its token.
    std::string login(const std::string& handle) {
        EXPECT_TRUE(create_user(server, handle, kTestPassword));
        net::HttpRequest request;
        request.method = "POST";
        request.url = https_url() + "/api/login";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = Json{{"handle_name", handle}, {"password", kTestPassword}}.dump();
        // Without this the request would be checked against the system's store, which does not
        // know the certificate, and would fail.
        request.ca_file = ca_file().string();
        const auto answer = net::http_request(request);
        EXPECT_TRUE(answer.ok) << answer.error;
        // Calling value() on JSON that is no object throws, hence the check. Any failure yields an
        // empty token, and as the EXPECTs above do not stop the test, callers must assert that the
        // token is not empty.
        return answer.json && answer.json->is_object() ? answer.json->value("token", "") : "";
    }

    // Declared before the server and so destroyed after it: the certificate and key outlast the
    // process object that uses them.
    testing::TempDir files;
    ServerProcess server;
};

TEST_F(TlsServerTest, TwoClientsPlayAGameOverTls) {
    const std::string alice_token = login("alice");
    const std::string bob_token = login("bob");
    ASSERT_FALSE(alice_token.empty());
    ASSERT_FALSE(bob_token.empty());
    TestClient alice(wss_url(), "alice", alice_token, ca_file().string());
    TestClient bob(wss_url(), "bob", bob_token, ca_file().string());
    alice.connect();
    bob.connect();
    ASSERT_TRUE(alice.wait_connected());
    ASSERT_TRUE(bob.wait_connected());

    // Either client may get black, so everything below addresses the players through the pairing.
    const Pairing pairing = start_game(alice, bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    pairing.black->send(cloud::move(3, 15));
    auto move = pairing.white->take("move");
    ASSERT_TRUE(move);
    // The coordinates differ, so swapped axes would show, and the default of -1 can match neither.
    EXPECT_EQ(move->value("x", -1), 3);
    EXPECT_EQ(move->value("y", -1), 15);
    pairing.white->send(cloud::resign());
    auto resign = pairing.black->take("resign");
    ASSERT_TRUE(resign);
    EXPECT_EQ(cloud::read_resign_from(*resign), pairing.white->handle());
}

TEST_F(TlsServerTest, ClientsThatCannotVerifyTheServerAreRefused) {
    // This login uses the right CA, so the token is valid and the refusals below cannot be blamed
    // on the account.
    const std::string token = login("carol");
    ASSERT_FALSE(token.empty());
    // Same host name but a different key: only the issuer is wrong for a client that trusts this
    // one.
    const auto stranger = testing::make_self_signed_identity("localhost");
    testing::write_whole_file(files.path() / "stranger.pem", stranger.certificate_pem);

    struct Case {
        const char* what;
        std::string url;
        std::string ca_file;
    };
    // The rows differ in what is wrong: the trust store in the first two, the host name in the
    // third, the protocol in the last, which speaks plain WebSocket to the TLS port.
    const std::vector<Case> cases = {
        {"the system's store, which does not know the server's CA", wss_url(), ""},
        {"another CA", wss_url(), (files.path() / "stranger.pem").string()},
        {"the right CA but another host name", "wss://127.0.0.1:" + std::to_string(server.port()),
         ca_file().string()},
        {"no TLS at all", "ws://localhost:" + std::to_string(server.port()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestClient client(c.url, "carol", token, c.ca_file);
        client.connect();
        // Each failed attempt is reported as a loss; the login never happens.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // Waiting for two losses shows that a retry is refused as well, not just the first
        // attempt.
        while (client.disconnect_count() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_GE(client.disconnect_count(), 2);
        EXPECT_FALSE(client.holds("online_list"));
        EXPECT_FALSE(client.wait_connected(0ms));
    }

    const auto untrusted = net::http_get(https_url() + "/api/settings", 10);
    EXPECT_FALSE(untrusted.ok);
    // Status 0 means that no HTTP answer was read at all, as opposed to an error status from the
    // server.
    EXPECT_EQ(untrusted.status, 0) << "an answer came without a verified certificate";

    // The server itself goes on serving those who trust it.
    TestClient trusting(wss_url(), "carol", token, ca_file().string());
    trusting.connect();
    EXPECT_TRUE(trusting.wait_connected());
}

}  // namespace
}  // namespace jorvo::test
