// Logging in over the WebSocket, the online list (with ranks that follow rating changes), and
// one connection per account.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ratings.h"
#include "net/api_accounts.h"
#include "net/api_user_values.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

using net::cloud::message_type;
using net::cloud::parse;

std::vector<std::string> handles_in(const Json& online_list) {
    std::vector<std::string> handles;
    for (const auto& user : net::cloud::read_online_list(online_list))
        handles.push_back(user.handle);
    std::sort(handles.begin(), handles.end());
    return handles;
}

// Keeps the online list from the whole list and the changes (nothing else is sent here) until
// it holds exactly these handles.
bool sees_online(RawWsClient& client, std::vector<net::cloud::OnlineUser>& list,
                 const std::vector<std::string>& handles) {
    while (auto text = client.read()) {
        auto message = parse(*text);
        if (!message) return false;
        if (message_type(*message) == "online_list") {
            list = net::cloud::read_online_list(*message);
        } else if (message_type(*message) == "online_change") {
            net::cloud::apply_online_change(list, net::cloud::read_online_change(*message));
        } else {
            return false;
        }
        if (handles_in(net::cloud::online_list(list)) == handles) return true;
    }
    return false;
}

using LoginTest = RealtimeTest;

TEST_F(LoginTest, LoginOkComesFirstAndEveryChangeOfPresenceReachesEveryone) {
    auto alice = user("alice", 1500);
    RawWsClient raw;
    ASSERT_TRUE(raw.open(server.port(), "/ws/alice/" + alice.token));
    auto first = raw.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(message_type(*parse(*first)), "login_ok");
    auto list_text = raw.read();
    ASSERT_TRUE(list_text);
    auto list = parse(*list_text);
    ASSERT_TRUE(list);
    ASSERT_EQ(message_type(*list), "online_list");
    auto users = net::cloud::read_online_list(*list);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].handle, "alice");
    EXPECT_FALSE(users[0].is_bot);
    EXPECT_FALSE(users[0].rank.empty());

    // A Japanese handle travels percent-encoded and arrives as itself.
    auto kuro = online("黒番");
    EXPECT_TRUE(sees_online(raw, users, {"alice", "黒番"}));
    auto own = kuro->take("online_list", [](const Json& m) { return handles_in(m).size() == 2; });
    EXPECT_TRUE(own) << "the newcomer gets the list too";

    kuro->disconnect();
    EXPECT_TRUE(sees_online(raw, users, {"alice"}));
}

TEST_F(LoginTest, RefusedLoginsGetOneOtherFirstMessageAndAreClosed) {
    auto alice = user("alice");
    const std::vector<std::string> targets = {
        "/ws/alice/not-the-token",          // wrong token
        "/ws/nobody/" + alice.token,        // someone else's token
        "/ws/alice",                        // no token at all
        "/ws/alice/" + alice.token + "/x",  // a path of another shape
        "/ws/%ZZ/" + alice.token,           // a broken escape
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        RawWsClient raw;
        ASSERT_TRUE(raw.open(server.port(), target));
        auto first = raw.read();
        ASSERT_TRUE(first);
        auto message = parse(*first);
        ASSERT_TRUE(message);
        EXPECT_NE(message_type(*message), "login_ok");
        EXPECT_FALSE(message_type(*message).empty());
        EXPECT_TRUE(raw.wait_closed());
    }
    // The account itself still logs in.
    auto client = client_for(alice);
    client->connect();
    EXPECT_TRUE(client->wait_connected());
}

TEST_F(LoginTest, ASecondConnectionReplacesTheFirstAndAnOlderLoginCannotComeBack) {
    auto first_login = user("alice");
    RawWsClient old_connection;
    ASSERT_TRUE(old_connection.open(server.port(), "/ws/alice/" + first_login.token));
    ASSERT_EQ(message_type(*parse(*old_connection.read())), "login_ok");

    // The same login again (a client whose old connection the server still holds): the old
    // connection is closed, the account stays online once.
    auto same = client_for(first_login);
    same->connect();
    ASSERT_TRUE(same->wait_connected());
    EXPECT_TRUE(old_connection.wait_closed());
    auto watcher = online("watcher");
    auto list =
        watcher->take("online_list", [](const Json& m) { return handles_in(m).size() == 2; });
    ASSERT_TRUE(list);
    EXPECT_EQ(handles_in(*list), (std::vector<std::string>{"alice", "watcher"}));

    // A newer login of the account (another client) takes over; the older client's login is
    // then refused instead of taking the account back.
    auto second_login = TestUser{"alice", ""};
    {
        auto answer = net::api_login(server.base_url(), "alice", kTestPassword);
        second_login.token = answer.body.value("token", "");
    }
    ASSERT_FALSE(second_login.token.empty());
    RawWsClient newer;
    ASSERT_TRUE(newer.open(server.port(), "/ws/alice/" + second_login.token));
    ASSERT_EQ(message_type(*parse(*newer.read())), "login_ok");

    RawWsClient older_again;
    ASSERT_TRUE(older_again.open(server.port(), "/ws/alice/" + first_login.token));
    auto answer = older_again.read();
    ASSERT_TRUE(answer);
    EXPECT_NE(message_type(*parse(*answer)), "login_ok");
    EXPECT_TRUE(older_again.wait_closed());
    same->disconnect();
}

}  // namespace
}  // namespace jorvo::test

namespace jorvo::test {
namespace {

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(LoginTest, TokensNeverReachTheServersLog) {
    auto alice = user("alice");
    auto client = client_for(alice);
    client->connect();
    ASSERT_TRUE(client->wait_connected());
    RawWsClient refused;
    ASSERT_TRUE(refused.open(server.port(), "/ws/alice/wrong-token-of-mallory"));
    EXPECT_TRUE(refused.wait_closed());
    // A plain request for the address is turned away.
    auto answer =
        raw_exchange(server.port(), "GET /ws/alice/" + alice.token +
                                        " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(answer), 426);
    client->disconnect();
    ASSERT_EQ(server.stop(), 0);  // the log is complete once the server has stopped

    const auto log = file_text(server.data_dir() / "logs" / "jorvo_server.log");
    EXPECT_NE(log.find("alice"), std::string::npos) << "the log should name the user";
    EXPECT_EQ(log.find(alice.token), std::string::npos);
    EXPECT_EQ(log.find("wrong-token-of-mallory"), std::string::npos);
}

TEST_F(LoginTest, ARatingChangeShowsInEveryonesOnlineListWithoutANewLogin) {
    // A rating one win against an equal opponent away from the next rank.
    int elo = 1000;
    const auto rank_of = [](int rating) { return elo_to_display_rank(rating, "ja"); };
    const auto after_win = [](int rating) { return calculate_elo_update(rating, rating, 1.0); };
    while (rank_of(elo) == rank_of(after_win(elo)) && elo < 3000) ++elo;
    ASSERT_NE(rank_of(elo), rank_of(after_win(elo)));
    const auto alice_account = user("alice", elo);
    auto alice = client_for(alice_account);
    alice->connect();
    ASSERT_TRUE(alice->wait_connected());
    auto bob = online("bob");
    // In the whole list at login, then in a change.
    const auto alice_shown_as = [](const std::string& rank) {
        return [rank](const Json& message) {
            auto entries = message_type(message) == "online_list"
                               ? net::cloud::read_online_list(message)
                               : net::cloud::read_online_change(message).users;
            for (const auto& entry : entries) {
                if (entry.handle == "alice") return entry.rank == rank;
            }
            return false;
        };
    };
    ASSERT_TRUE(bob->take("online_list", alice_shown_as(rank_of(elo))));

    // Alice wins a game: the server rates it, and everyone sees her new rank.
    auto carol = online("carol", elo);
    const auto pairing = start_game(*alice, *carol, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    carol->send(net::cloud::resign());
    EXPECT_TRUE(bob->take("online_change", alice_shown_as(rank_of(after_win(elo)))));
    EXPECT_TRUE(alice->take("online_change", alice_shown_as(rank_of(after_win(elo)))));
}

}  // namespace
}  // namespace jorvo::test
