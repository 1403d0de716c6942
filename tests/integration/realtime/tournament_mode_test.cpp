// Tournament mode on the WebSocket: a player sees only the drawn opponent, and a declined
// tournament game is recorded as lost.

#include "net/api_tournament.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

// Reduces an online_list message to sorted handles, so that comparisons do not depend on the order
// the server sends. The fixture sets up a running draw through admin commands, and the test then
// follows alice from switching tournament mode on, through the filtered lists, to her decline.
// What she sees is read from the WebSocket, while her place in the tournament is asked for over
// the HTTP API.
std::vector<std::string> handles_in(const Json& online_list) {
    std::vector<std::string> handles;
    for (const auto& entry : net::cloud::read_online_list(online_list)) {
        handles.push_back(entry.handle);
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

class TournamentModeTest : public RealtimeTest {
  protected:
    // A running tournament of two entrants, drawn against each other.
    void start_tournament(const std::string& first, const std::string& second) {
        // The later commands address the tournament as 1, so this must be the first one created on
        // the server. Entrants have to be in before the start.
        ASSERT_EQ(server.admin({"tournament", "create", "春の大会"}).exit_code, 0);
        ASSERT_EQ(server.admin({"tournament", "enter", "1", first, second}).exit_code, 0);
        ASSERT_EQ(server.admin({"tournament", "start", "1"}).exit_code, 0);
    }
};

TEST_F(TournamentModeTest, ThePlayerSeesOnlyTheDrawnOpponentAndADeclineLosesTheGame) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    start_tournament("alice", "bob");

    alice->send(net::cloud::set_tournament());
    // Lists from before the filter may still be queued, so the predicate waits for the one that
    // holds exactly these two; alice herself stays in it.
    auto list = alice->take("online_list", [](const Json& m) {
        return handles_in(m) == std::vector<std::string>{"alice", "bob"};
    });
    EXPECT_TRUE(list) << "alice should see bob and nobody else";
    // Later changes keep the filter; the others still see everyone.
    auto dave = online("dave");
    EXPECT_TRUE(carol->take("online_change", [](const Json& m) {
        const auto users = net::cloud::read_online_change(m).users;
        return users.size() == 1 && users[0].handle == "dave";
    }));
    // Drops what is queued, so that an older list is not taken for the one that follows dave's
    // leaving.
    alice->clear();
    dave->disconnect();
    auto after = alice->take("online_list");
    ASSERT_TRUE(after);
    EXPECT_EQ(handles_in(*after), (std::vector<std::string>{"alice", "bob"}));

    // The starting point: unless alice is a participant now, a later "no" would prove nothing
    // about the decline.
    ASSERT_TRUE(net::api_tournament_participant(server.base_url(), "alice")
                    .body.value("participant", false));
    alice->send(net::cloud::tournament_decline());
    bool out = false;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!out && std::chrono::steady_clock::now() < deadline) {
        auto answer = net::api_tournament_participant(server.base_url(), "alice");
        // The default is true, so an answer without the field, or one that is no object, counts as
        // still taking part and cannot pass for the loss.
        out = answer.body.is_object() && !answer.body.value("participant", true);
        if (!out) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(out) << "the decline should have cost alice the tournament";
}

}  // namespace
}  // namespace jorvo::test
