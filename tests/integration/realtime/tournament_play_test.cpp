// Tournaments played on the real server by headless clients: offers and requests only between
// the drawn pair, every game's result moving the bracket without an administrator, the players
// hearing their new place, the title, and a request the server dropped told to its sender.

#include <map>

#include "net/api_accounts.h"
#include "net/api_records.h"
#include "net/api_tournament.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

Json offer_of(const Json& conditions) {
    Json offer = conditions;
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    return offer;
}

// Everything the server sent the client before this call has arrived once the answer to a
// question asked now is in: a connection's messages come in order.
void caught_up(TestClient& client) {
    client.send(cloud::list_games());
    ASSERT_TRUE(client.take("game_list")) << client.handle() << " got no game list";
}

bool holds_offer_from(TestClient& client, const std::string& offerer) {
    for (const auto& message : client.kept()) {
        if (cloud::message_type(message) == "match_offer" && message.value("from", "") == offerer) {
            return true;
        }
    }
    return false;
}

// The next "tournament_status" of the client that `accept` takes.
std::optional<cloud::TournamentStatus> status_of(
    TestClient& client, const std::function<bool(const cloud::TournamentStatus&)>& accept) {
    auto message = client.take("tournament_status", [&](const Json& m) {
        return accept(cloud::read_tournament_status(m));
    });
    if (!message) return std::nullopt;
    return cloud::read_tournament_status(*message);
}

std::string game_type_of(TestClient& watcher, const std::string& player) {
    watcher.send(cloud::list_games());
    auto list = watcher.take("game_list");
    if (!list) return "no list";
    for (const auto& game : cloud::read_game_list(*list)) {
        if (game.black == player || game.white == player) {
            return game.tournament ? "tournament" : "normal";
        }
    }
    return "not listed";
}

class TournamentPlayTest : public RealtimeTest {
  protected:
    // A player who leaves a game comes back within a second or loses it.
    Json server_config() const override { return {{"grace_sec", 1}}; }

    void start_tournament(const std::vector<std::string>& entrants) {
        ASSERT_EQ(server.admin({"tournament", "create", "春の大会"}).exit_code, 0);
        std::vector<std::string> enter = {"tournament", "enter", "1"};
        enter.insert(enter.end(), entrants.begin(), entrants.end());
        ASSERT_EQ(server.admin(enter).exit_code, 0);
        ASSERT_EQ(server.admin({"tournament", "start", "1"}).exit_code, 0);
    }

    // The tournament player's pairing once the server knows it.
    std::string drawn_opponent(TestClient& player, int round, int wins_left) {
        auto status = status_of(player, [](const auto& s) { return !s.opponent.empty(); });
        EXPECT_TRUE(status) << player.handle() << " never heard its drawn opponent";
        if (!status) return {};
        EXPECT_TRUE(status->participant);
        EXPECT_EQ(status->round, round) << player.handle();
        EXPECT_EQ(status->wins_left, wins_left) << player.handle();
        return status->opponent;
    }
};

TEST_F(TournamentPlayTest, FourPlayersPlayToTheTitleAndOffersStayWithinTheDrawnPairs) {
    std::map<std::string, std::unique_ptr<TestClient>> players;
    for (const char* handle : {"anna", "ben", "cleo", "dan"}) players[handle] = online(handle);
    auto stranger = online("sam");
    auto watcher = online("wes");
    ASSERT_NO_FATAL_FAILURE(start_tournament({"anna", "ben", "cleo", "dan"}));
    for (auto& [handle, player] : players) player->send(cloud::set_tournament());

    std::map<std::string, std::string> opponent;
    for (auto& [handle, player] : players) opponent[handle] = drawn_opponent(*player, 1, 2);
    for (auto& [handle, rival] : opponent) {
        ASSERT_EQ(opponent[rival], handle) << "the draw is not one of pairs";
    }
    const std::string first = "anna";
    const std::string second = opponent[first];
    std::string third, fourth;
    for (auto& [handle, rival] : opponent) {
        if (handle != first && handle != second) third = handle;
    }
    fourth = opponent[third];

    // A stranger's offer reaches the watcher and no tournament player.
    stranger->send(offer_of(byoyomi_conditions(600, 30, 5)));
    ASSERT_TRUE(watcher->take("match_offer", [](const Json& m) {
        return m.value("from", "") == "sam";
    })) << "the stranger's offer went nowhere";
    for (auto& [handle, player] : players) {
        ASSERT_NO_FATAL_FAILURE(caught_up(*player));
        EXPECT_FALSE(holds_offer_from(*player, "sam")) << handle << " heard the stranger";
    }
    stranger->send(cloud::match_cancel("user"));

    // A tournament request reaches the drawn opponent and nobody else, and only the drawn
    // opponent may take it.
    TestClient& a = *players[first];
    TestClient& b = *players[second];
    a.send(offer_of(byoyomi_conditions(600, 30, 5)));
    ASSERT_TRUE(b.take("match_offer", [&](const Json& m) { return m.value("from", "") == first; }))
        << "the drawn opponent never heard the request";
    for (TestClient* other :
         {players[third].get(), players[fourth].get(), stranger.get(), watcher.get()}) {
        ASSERT_NO_FATAL_FAILURE(caught_up(*other));
        EXPECT_FALSE(holds_offer_from(*other, first)) << other->handle() << " heard the request";
    }
    stranger->send(cloud::match_accept(first, "1級", 1500));
    EXPECT_TRUE(stranger->take("match_cancelled", [&](const Json& m) {
        return m.value("from", "") == first;
    })) << "the stranger was not told that the request is not for it";
    EXPECT_FALSE(a.holds("match_accepted"));

    // Round 1, game 1: taken by the drawn opponent, a tournament game, won by resignation.
    b.send(cloud::match_accept(first, "1級", 1500));
    ASSERT_TRUE(a.take("match_accepted"));
    ASSERT_TRUE(b.take("match_started"));
    EXPECT_EQ(game_type_of(*watcher, first), "tournament");
    b.send(cloud::resign());
    ASSERT_TRUE(a.take("resign"));

    // Game 2: lost on time (no main time, one period of one second).
    TestClient& c = *players[third];
    TestClient& d = *players[fourth];
    const Pairing short_game = start_game(c, d, byoyomi_conditions(0, 1, 1));
    ASSERT_TRUE(short_game.black);
    ASSERT_TRUE(short_game.black->take("timeout"));
    const std::string timed_out_winner = short_game.white->handle();
    const std::string timed_out_loser = short_game.black->handle();

    // The bracket moved with no administrator: the winners meet in the final, the losers are out.
    EXPECT_EQ(drawn_opponent(a, 2, 1), timed_out_winner);
    EXPECT_EQ(drawn_opponent(*players[timed_out_winner], 2, 1), first);
    for (TestClient* loser : {&b, players[timed_out_loser].get()}) {
        auto out = status_of(*loser, [](const auto& s) { return !s.participant; });
        ASSERT_TRUE(out) << loser->handle() << " was not told it is out";
        EXPECT_FALSE(out->champion);
        // Out of tournament mode: the whole list again.
        EXPECT_TRUE(loser->take("online_list", [](const Json& m) {
            return cloud::read_online_list(m).size() == 6;
        })) << loser->handle();
        EXPECT_FALSE(net::api_tournament_participant(server.base_url(), loser->handle())
                         .body.value("participant", true));
    }
    const auto finalist = net::api_tournament_participant(server.base_url(), first).body;
    EXPECT_EQ(finalist.value("round", 0), 2);
    EXPECT_EQ(finalist.value("wins_left", 0), 1);

    // The final: its winner is the one whose opponent did not come back.
    TestClient& e = *players[timed_out_winner];
    start_game(a, e, byoyomi_conditions(600, 30, 5));
    e.disconnect();
    ASSERT_TRUE(a.take("opponent_timeout_disconnect"));
    auto title = status_of(a, [](const auto& s) { return !s.participant; });
    ASSERT_TRUE(title) << "the champion was not told";
    EXPECT_TRUE(title->champion);
    const auto list = server.admin({"tournament", "list"}).output;
    EXPECT_NE(list.find("finished"), std::string::npos) << list;
    EXPECT_NE(list.find("champion anna"), std::string::npos) << list;

    // The server kept the final's record itself (won by disconnection), as a tournament game.
    const auto login = net::api_login(server.base_url(), first, kTestPassword);
    const std::string token = login.body.is_object() ? login.body.value("token", "") : "";
    std::optional<net::ServerRecordRow> final_record;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!final_record && std::chrono::steady_clock::now() < deadline) {
        for (const auto& row : net::api_kifu_list(server.base_url(), token, first)
                                   .value_or(std::vector<net::ServerRecordRow>{})) {
            if (row.black_name == timed_out_winner || row.white_name == timed_out_winner) {
                final_record = row;
            }
        }
        if (!final_record) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(final_record) << "no record of the final";
    EXPECT_EQ(final_record->kind, "tournament");
}

class LapsingRequestTest : public RealtimeTest {
  protected:
    Json public_settings() const override { return {{"offer_timeout_sec", 1}}; }
};

TEST_F(LapsingRequestTest, ADroppedRequestIsToldToTheRequesterAndTheOthersHearItGo) {
    auto alice = online("alice");
    auto bob = online("bob");
    alice->send(offer_of(byoyomi_conditions(600, 30, 5)));
    ASSERT_TRUE(bob->take("match_offer"));
    EXPECT_TRUE(alice->take("offer_lapsed")) << "the requester was not told";
    EXPECT_TRUE(
        bob->take("match_cancelled", [](const Json& m) { return m.value("from", "") == "alice"; }));
    // Gone for good: taking it now finds nothing.
    bob->send(cloud::match_accept("alice", "1級", 1500));
    EXPECT_TRUE(bob->take("match_cancelled"));
    EXPECT_FALSE(alice->holds("match_accepted"));
}

}  // namespace
}  // namespace jorvo::test
