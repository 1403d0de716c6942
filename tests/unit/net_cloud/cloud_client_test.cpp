// CloudClient against a WebSocket server the test scripts: login, delivery, order, retries,
// and what the server's close frames mean to the client.
#include "net/cloud_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "scripted_server.h"

namespace jorvo::net {
namespace {

using namespace cloud_test;

// Runs a live client against a server whose behaviour is a lambda, and compares what the client's
// callbacks recorded with what the script saw. Scripts and callbacks run alongside the test body,
// so the data they share is atomic or guarded by a mutex, and checks follow a bounded wait for an
// event that proves the earlier steps are over. A script also gets the connection's index, from 0,
// which lets it drop the first connection and keep the next. Sends made before a login are lost,
// so the tests wait for the login before they send anything that must arrive.
TEST(CloudClient, LogsInDeliversMessagesAndSendsInOrder) {
    std::mutex mutex;
    std::string seen_target;
    std::vector<std::string> received;
    std::atomic<bool> done{false};
    ScriptedServer server([&](ServerSocket& ws, const std::string& target, int) {
        {
            std::lock_guard lock(mutex);
            seen_target = target;
        }
        send_text(ws, R"({"type":"login_ok"})");
        send_text(ws, R"({"type":"pong"})");
        send_text(ws, "not json");
        send_text(ws, R"({"type":"online_list","users":[]})");
        for (int i = 0; i < 50; ++i) {
            // The read blocks until the client sends, so it comes before the lock; the mutex is
            // then held only for the push.
            auto text = read_text(ws);
            std::lock_guard lock(mutex);
            received.push_back(text);
        }
        done = true;
        read_text(ws);  // until the client closes
    });
    Observed observed;
    auto client = observed.make(server.port());
    client.connect("碁 a/b", "tok");
    // The list follows login_ok on the same connection, so once it is here the client is logged in
    // and the sends below are not dropped.
    ASSERT_TRUE(observed.wait_for([&] { return !observed.messages.empty(); }));
    EXPECT_TRUE(client.connected());
    for (int i = 0; i < 50; ++i) client.send({{"type", "move"}, {"n", i}});
    ASSERT_TRUE(observed.wait_for([&] { return done.load(); }));
    {
        std::lock_guard lock(mutex);
        // The name is percent-encoded as UTF-8 bytes: 碁 gives E7 A2 81, the space %20. The slash
        // must become %2F, or the name would split into two path segments.
        EXPECT_EQ(seen_target, "/ws/%E7%A2%81%20a%2Fb/tok");
        // Stops the test on a wrong count, since the loop below indexes up to 49.
        ASSERT_EQ(received.size(), 50u);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(nlohmann::json::parse(received[i])["n"], i);
        }
    }
    std::lock_guard lock(observed.mutex);
    ASSERT_EQ(observed.messages.size(), 1u);  // pong dropped, bad JSON skipped
    EXPECT_EQ(observed.messages[0]["type"], "online_list");
    EXPECT_EQ(observed.disconnects, 0);
    EXPECT_EQ(observed.reconnects, 0);
}

TEST(CloudClient, AnyOtherFirstMessageEndsTheClientForGoodAndTellsItsOwner) {
    ScriptedServer server([&](ServerSocket& ws, const std::string&, int) {
        send_text(ws, R"({"type":"error","message":"bad token"})");
        boost::system::error_code ignored;
        beast::flat_buffer buffer;
        // The script does not close the connection itself, so ending it is left to the client. The
        // error code overload keeps the client's departure from throwing here.
        ws.read(buffer, ignored);
    });
    Observed observed;
    auto client = observed.make(server.port());
    std::vector<nlohmann::json> refusals;
    // Set before connect, so the server's answer cannot arrive ahead of its handler.
    client.set_on_refused(
        [&](const nlohmann::json& answer) { observed.note([&] { refusals.push_back(answer); }); });
    client.connect("alice", "wrong");
    ASSERT_TRUE(observed.wait_for([&] { return server.connections() == 1; }));
    ASSERT_TRUE(observed.wait_for([&] { return refusals.size() == 1; }))
        << "the owner was not told of the refusal";
    ASSERT_TRUE(observed.wait_for([&] { return !client.connected(); }));
    // Many retry delays' worth of time: no second attempt may come.
    std::this_thread::sleep_for(1s);
    client.send({{"type", "list_games"}});
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(client.connected());
    std::lock_guard lock(observed.mutex);
    // A refusal reaches the refusal handler alone: it is neither a loss nor a message.
    EXPECT_EQ(observed.disconnects, 0);
    EXPECT_TRUE(observed.messages.empty());
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0]["message"], "bad token");
}

TEST(CloudClient, RetriesWhileDownReconnectsAfterNormalCloseAndDropsEarlySends) {
    // Nothing listens here at first; the server started later takes the same port, so the client's
    // retries find it.
    const unsigned short port = unused_port();
    Observed observed;
    auto client = observed.make(port);
    client.connect("alice", "tok");
    // Must be dropped, not queued: a queued copy would be the first text after the login and take
    // the place of the hello with n = 1.
    client.send({{"type", "early"}});
    ASSERT_TRUE(observed.wait_for([&] { return observed.disconnects >= 3; }));
    EXPECT_FALSE(client.connected());

    std::mutex mutex;
    std::vector<std::string> first_after_login;
    ScriptedServer server(
        [&](ServerSocket& ws, const std::string&, int index) {
            send_text(ws, R"({"type":"login_ok"})");
            auto text = read_text(ws);
            {
                std::lock_guard lock(mutex);
                first_after_login.push_back(text);
            }
            if (index == 0) {
                ws.close(websocket::close_code::normal);
                return;
            }
            send_text(ws, R"({"type":"done"})");
            read_text(ws);
        },
        port);
    for (int i = 0; i < 3000 && !client.connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.connected());
    // How many attempts fail before the server is up depends on timing (at least 3), so the final
    // check compares with this snapshot instead of a fixed number. It is taken once connected,
    // when those failures are over.
    const int disconnects_before = [&] {
        std::lock_guard lock(observed.mutex);
        return observed.disconnects;
    }();
    // The script reads one text and then closes normally, so this send is what triggers the
    // reconnect.
    client.send({{"type", "hello"}, {"n", 1}});
    // The second hello has to wait for the new login. Sent in the gap it would be dropped, and the
    // script would wait for its text in vain.
    ASSERT_TRUE(observed.wait_for([&] { return observed.reconnects == 1; }));
    client.send({{"type", "hello"}, {"n", 2}});
    // The script records the second text before it sends "done", so both entries are there when
    // this wait ends.
    ASSERT_TRUE(observed.wait_for([&] { return !observed.messages.empty(); }));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(first_after_login.size(), 2u);
        EXPECT_EQ(nlohmann::json::parse(first_after_login[0])["n"], 1);
        EXPECT_EQ(nlohmann::json::parse(first_after_login[1])["n"], 2);
    }
    client.disconnect();
    std::lock_guard lock(observed.mutex);
    // The server's normal close is not a loss.
    EXPECT_EQ(observed.disconnects, disconnects_before);
}

TEST(CloudClient, DisconnectEndsTheWorker) {
    ScriptedServer server([&](ServerSocket& ws, const std::string&, int) {
        send_text(ws, R"({"type":"login_ok"})");
        boost::system::error_code ec;
        beast::flat_buffer buffer;
        while (!ec) ws.read(buffer, ec);
    });
    Observed observed;
    auto client = observed.make(server.port());
    client.connect("alice", "tok");
    for (int i = 0; i < 3000 && !client.connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.connected());
    client.disconnect();
    // The disconnect need not show at once, so the state is polled, for at most 3000 x 10 ms = 30
    // s.
    for (int i = 0; i < 3000 && client.connected(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(client.connected());
    // Leaves time for an unwanted new attempt to show up in the connection count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.connections(), 1);
}

TEST(CloudClient, AfterALoginTheNextLossWaitsTheFirstDelayAgain) {
    const unsigned short port = unused_port();
    CloudTiming timing;
    timing.first_retry_delay = 100ms;
    // Far above any delay reached here, so the ceiling never cuts the doubling short.
    timing.max_retry_delay = 1h;
    std::atomic<int> accepted{0};
    // Pairs the delay with the number of connections accepted at that moment; 0 marks a loss from
    // the time the server was down.
    struct Loss {
        std::chrono::milliseconds wait;
        int accepted;
    };
    std::mutex mutex;
    std::vector<Loss> losses;
    std::atomic<int> reconnects{0};
    std::optional<ScriptedServer> server;  // outlives the client, which holds its connection
    // Lets the loss callback query the client; it is set before connect starts the attempts that
    // can fail.
    CloudClient* self = nullptr;
    CloudClient client(
        "ws://127.0.0.1:" + std::to_string(port), [](const nlohmann::json&) {},
        [&] {
            std::lock_guard lock(mutex);
            // The first loss must read 100 ms, so this is the delay about to be waited, not yet
            // doubled.
            losses.push_back({self->retry_delay(), accepted.load()});
        },
        [&] { ++reconnects; }, timing);
    self = &client;
    client.connect("alice", "tok");
    auto wait_for = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(10ms);
        return done();
    };
    // Four losses read 100, 200, 400 and 800 ms. Without a reset the next would be 1600 ms or
    // more, which cannot be mistaken for the first delay.
    ASSERT_TRUE(wait_for([&] {
        std::lock_guard lock(mutex);
        return losses.size() >= 4;
    }));

    // The first login ends in a dropped connection; the second one stays.
    server.emplace(
        [&](ServerSocket& ws, const std::string&, int index) {
            // Counted before login_ok goes out, so a loss after the login cannot be recorded with
            // 0.
            ++accepted;
            send_text(ws, R"({"type":"login_ok"})");
            if (index == 0) {
                // Closes the socket without a WebSocket close frame; a normal close would not
                // count as a loss.
                beast::get_lowest_layer(ws).close();
                return;
            }
            read_until_gone(ws);
        },
        port);
    // A first login is not a reconnect, however many attempts failed before it, so 1 means the
    // second login.
    ASSERT_TRUE(wait_for([&] { return reconnects.load() == 1; }));
    std::lock_guard lock(mutex);
    auto expected = timing.first_retry_delay;
    // Walks the losses from before the server was up, however many there were, and stops at the
    // one after the login. With four of them, i ends at 4 and the size must be 5.
    std::size_t i = 0;
    for (; i < losses.size() && losses[i].accepted == 0; ++i) {
        EXPECT_EQ(losses[i].wait, expected) << "loss " << i << " while the server was down";
        expected *= 2;
    }
    ASSERT_EQ(losses.size(), i + 1) << "exactly one loss after the login";
    EXPECT_EQ(losses[i].wait, timing.first_retry_delay);
}

TEST(CloudClient, TheServersCloseFrameDecidesBetweenRestartAndLoss) {
    struct Case {
        const char* name;
        websocket::close_code code;
        std::string reason;
        // Whether the first connection is closed without having received login_ok.
        bool before_login;
        // Whether the client must report the close as a loss; otherwise it reconnects without
        // telling its owner of one.
        bool loss;
    };
    const std::vector<Case> cases = {
        {"normal close after login", websocket::close_code::normal, "", false, false},
        {"policy close after login", websocket::close_code::policy_error, "too many messages",
         false, true},
        {"server going away", websocket::close_code::going_away, "restart", false, true},
        // Restarting at once would hammer a server that turns every login away like this.
        {"normal close before the login answer", websocket::close_code::normal, "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](ServerSocket& ws, const std::string&, int index) {
            if (index == 0) {
                if (!c.before_login) send_text(ws, R"({"type":"login_ok"})");
                ws.close({c.code, c.reason});
                read_until_gone(ws);
                return;
            }
            send_text(ws, R"({"type":"login_ok"})");
            send_text(ws, R"({"type":"welcome_back"})");
            read_until_gone(ws);
        });
        Observed observed;
        auto client = observed.make(server.port());
        client.connect("alice", "tok");
        // Only the second connection sends a message, so its arrival means the first close has
        // been dealt with and the counters are settled.
        ASSERT_TRUE(observed.wait_for([&] { return !observed.messages.empty(); }));
        EXPECT_TRUE(client.connected());
        ASSERT_TRUE(client.last_close().has_value());
        // The close of the first connection must still be readable after the new login, with both
        // its code and its reason.
        EXPECT_EQ(*client.last_close(), (CloudClose{static_cast<int>(c.code), c.reason}));
        std::lock_guard lock(observed.mutex);
        EXPECT_EQ(observed.disconnects, c.loss ? 1 : 0);
        // A reconnect needs an earlier login. When the close came before the answer, the second
        // connection brings the first login, so the count stays 0.
        EXPECT_EQ(observed.reconnects, c.before_login ? 0 : 1);
    }
}

}  // namespace
}  // namespace jorvo::net
