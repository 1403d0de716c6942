// What a hostile or broken client may send: refused and logged, its connection closed when it
// keeps on, and nobody else affected.

#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

// Each test logs raw sockets in as mallory beside a running game, and game_goes_on at its end
// shows that the two players still reach each other.
class HostileInputTest : public RealtimeTest {
  protected:
    // A game between two well-behaved players that must not notice anything.
    void SetUp() override {
        RealtimeTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the clients would be built on a server that may not be up.
        if (HasFatalFailure()) return;
        alice = online("alice");
        bob = online("bob");
        pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
        ASSERT_TRUE(pairing.black);
        mallory = user("mallory");
    }

    void open_mallory(RawWsClient& raw) {
        ASSERT_TRUE(raw.open(server.port(), "/ws/mallory/" + mallory.token));
        // The login answer is read off here, so later reads start after it.
        auto first = raw.read();
        ASSERT_TRUE(first);
        ASSERT_EQ(cloud::message_type(*cloud::parse(*first)), "login_ok");
    }

    // The next answer to a "ping", skipping presence and other notices.
    static bool answers_ping(RawWsClient& raw) {
        if (!raw.send_text(R"({"type":"ping"})")) return false;
        while (auto text = raw.read()) {
            auto message = cloud::parse(*text);
            if (message && cloud::message_type(*message) == "pong") return true;
        }
        return false;
    }

    // Needs Black to move, and leaves it so by playing one move for each side. White answers at
    // the mirrored point: 3, 3 gives 15, 15. The centre 9, 9 would mirror onto itself and be
    // occupied.
    void game_goes_on(int x, int y) {
        pairing.black->send(cloud::move(x, y));
        auto relayed = pairing.white->take("move");
        ASSERT_TRUE(relayed);
        EXPECT_EQ(relayed->value("x", -1), x);
        pairing.white->send(cloud::move(18 - x, 18 - y));
        ASSERT_TRUE(pairing.black->take("move"));
    }

    // The pairing points at these two clients, so they must stay alive while it is used.
    std::unique_ptr<TestClient> alice, bob;
    Pairing pairing;
    TestUser mallory;
};

TEST_F(HostileInputTest, UnreadableMessagesAreRefusedAndTheConnectionLives) {
    RawWsClient raw;
    open_mallory(raw);
    // The cases fail at different depths: no JSON, no object, a missing or non-string type, an
    // unknown type, a move without a game, wrong field types.
    const std::vector<std::string> junk = {
        "not json at all",
        "[1, 2, 3]",
        "42",
        R"({"no_type": true})",
        R"({"type": 7})",
        R"({"type": "no_such_message"})",
        R"({"type": "move", "x": 3, "y": 3})",
        R"({"type": "record_game", "kifu": "nonsense"})",
        "{\"type\": \"set_busy\", \"on\": 1}",
        R"({"type":"set_status","status":"\ud800"})",  // a lone surrogate
        // Nested deep enough to exhaust a stack wherever it were copied or printed.
        R"({"type":"move","x":)" + std::string(30000, '[') + std::string(30000, ']') + R"(,"y":3})",
    };
    for (const auto& text : junk) ASSERT_TRUE(raw.send_text(text));
    // The explicit length matters: the data starts with a zero byte, at which a plain C string
    // would end.
    ASSERT_TRUE(raw.send_binary(std::string("\x00\x01\x02", 3)));
    EXPECT_TRUE(answers_ping(raw));
    game_goes_on(3, 3);
}

TEST_F(HostileInputTest, AnOversizedFrameClosesOnlyThatConnection) {
    RawWsClient raw;
    open_mallory(raw);
    // Well-formed JSON of a known type, so the size is what sets it apart.
    const std::string huge =
        R"({"type":"set_status","status":")" + std::string(200000, 'x') + "\"}";
    raw.send_text(huge);
    EXPECT_TRUE(raw.wait_closed());
    game_goes_on(4, 4);
}

TEST_F(HostileInputTest, ATextFrameThatIsNotUtf8ClosesOnlyThatConnection) {
    RawWsClient raw;
    open_mallory(raw);
    // The bytes ff and fe never occur in UTF-8, whereas the surrogate escape in the junk list is
    // plain ASCII on the wire.
    raw.send_text(std::string("{\"type\":\"set_status\",\"status\":\"\xff\xfe\"}"));
    EXPECT_TRUE(raw.wait_closed());
    game_goes_on(7, 7);
}

TEST_F(HostileInputTest, ManyUnknownTypesCloseTheConnectionButUnsupportedProtocolOnesDoNot) {
    RawWsClient patient;
    open_mallory(patient);
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(patient.send_text(R"({"type":"bot_ready"})"));
    EXPECT_TRUE(answers_ping(patient));

    RawWsClient raw;
    open_mallory(raw);
    for (int i = 0; i < 60; ++i) {
        // The server may close before all 60 are out, so a failed send just ends the loop and
        // wait_closed decides.
        if (!raw.send_text(R"({"type":"no_such_message"})")) break;
    }
    EXPECT_TRUE(raw.wait_closed());
    game_goes_on(8, 8);
}

TEST_F(HostileInputTest, AFloodClosesTheConnection) {
    RawWsClient raw;
    open_mallory(raw);
    // Every message here is valid by itself; only their number can close the connection.
    for (int i = 0; i < 2000; ++i) {
        if (!raw.send_text(R"({"type":"set_busy","on":true})")) break;
    }
    EXPECT_TRUE(raw.wait_closed());
    game_goes_on(5, 5);
}

TEST_F(HostileInputTest, ManyUnreadableFramesCloseTheConnection) {
    RawWsClient raw;
    open_mallory(raw);
    for (int i = 0; i < 60; ++i) {
        if (!raw.send_text("{broken")) break;
    }
    EXPECT_TRUE(raw.wait_closed());
    game_goes_on(6, 6);
}

}  // namespace
}  // namespace jorvo::test
