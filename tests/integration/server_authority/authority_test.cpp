// The server believes no client about what it saw itself: it rates every game it saw end (a
// loser who reports nothing loses all the same, and a report is only accepted when it is the
// server's own rating), it tells each player the rank and rating it holds for the other, and a
// game ended by two passes has the result its referee counted.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/go_game.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "engine/referee_score.h"
#include "net/api_accounts.h"
#include "net/api_common.h"
#include "net/api_records.h"
#include "net/cloud_messages.h"
#include "net/http_client.h"
#include "net/url_encoding.h"
#include "server_process.h"
#include "test_client.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

constexpr const char* kPassword = "correct-horse-battery-9";

std::string rank_of(int elo) {
    return elo_to_display_rank(elo, "ja");
}

Json byoyomi_terms(double komi) {
    return {{"main_time", 600},          {"byo_time", 30},
            {"byo_periods", 5},          {"komi", komi},
            {"time_control", "byoyomi"}, {"fischer_increment", 0}};
}

struct Player {
    std::string handle;
    std::string token;
    std::unique_ptr<TestClient> client;
};

// Who plays which colour in a started game, with the messages that started it.
struct Game {
    Player* black = nullptr;
    Player* white = nullptr;
    Json offer;     // as the accepter heard it
    Json accepted;  // to the offerer
    Json started;   // to the accepter
};

class AuthorityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new ServerProcess;
        std::ofstream(server_->data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        ASSERT_TRUE(server_->start()) << "the staged server did not start: " << server_binary();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_ && server_->running()); }

    // A new account, logged in over the WebSocket.
    static Player online(const std::string& stem, double elo = 1500) {
        static std::atomic<int> serial{0};
        Player player;
        player.handle = stem + std::to_string(++serial);
        NewAccount account;
        account.handle = player.handle;
        account.password = kPassword;
        account.elo = elo;
        EXPECT_TRUE(create_user(*server_, account)) << player.handle;
        const auto login = net::api_login(server_->base_url(), player.handle, kPassword);
        player.token = login.body.is_object() ? login.body.value("token", "") : "";
        EXPECT_FALSE(player.token.empty()) << "no token for " << player.handle;
        player.client = std::make_unique<TestClient>(
            "ws://127.0.0.1:" + std::to_string(server_->port()), player.handle, player.token);
        player.client->connect();
        EXPECT_TRUE(player.client->wait_connected()) << player.handle << " did not log in";
        return player;
    }

    // `offerer` offers with `terms`, claiming a rank and rating far from its own, and
    // `accepter` accepts, claiming others again.
    static Game start_game(Player& offerer, Player& accepter, const Json& terms) {
        Json offer = terms;
        offer["type"] = "match_offer_broadcast";
        offer["rank"] = "プロ9段";
        offer["elo"] = 4000;
        offerer.client->send(offer);
        const auto heard = accepter.client->take(
            "match_offer", [&](const Json& m) { return m.value("from", "") == offerer.handle; });
        EXPECT_TRUE(heard) << accepter.handle << " never heard the offer";
        if (!heard) return {};
        accepter.client->send(cloud::match_accept(offerer.handle, "9段", 3200));
        const auto accepted = offerer.client->take("match_accepted");
        const auto started = accepter.client->take("match_started");
        EXPECT_TRUE(accepted && started) << "the game did not start";
        if (!accepted || !started) return {};
        const bool offerer_black = accepted->value("your_color", "") == "black";
        return {offerer_black ? &offerer : &accepter, offerer_black ? &accepter : &offerer, *heard,
                *accepted, *started};
    }

    // Sends the move and waits until the opponent has it.
    static void play(Player& mover, Player& opponent, int x, int y) {
        mover.client->send(cloud::move(x, y));
        ASSERT_TRUE(opponent.client->take("move"))
            << mover.handle << " (" << x << ", " << y << ") was not relayed";
    }

    // PUT /api/user/{handle}/elo as the client sends it after a rated game.
    static net::ApiAnswer report_rating(const Player& player, double elo,
                                        const std::string& outcome) {
        return net::to_api_answer(net::http_put_json(
            net::api_url(server_->base_url(),
                         "/api/user/" + net::percent_encode(player.handle) + "/elo"),
            {{"elo", elo}, {"token", player.token}, {"outcome", outcome}, {"count_match", true}},
            10));
    }

    // The rating stored for the handle, read from the server's database.
    static double stored_rating(const std::string& handle) {
        SQLite::Database db((server_->data_dir() / "jorvo_server.db").string(),
                            SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT elo FROM users WHERE handle_name = ?");
        query.bind(1, handle);
        return query.executeStep() ? query.getColumn(0).getDouble() : -1;
    }

    // Waits (generously) for the server to store the rating; the last value seen otherwise.
    static double stored_rating_becomes(const std::string& handle, double expected) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        double seen = stored_rating(handle);
        while (seen != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            seen = stored_rating(handle);
        }
        return seen;
    }

    // Waits (generously) for the server's log to hold `text`.
    static bool logged(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            std::ifstream in(server_->data_dir() / "logs" / "jorvo_server.log");
            std::stringstream log;
            log << in.rdbuf();
            if (log.str().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(100ms);
        }
    }

    static ServerProcess* server_;
};

ServerProcess* AuthorityTest::server_ = nullptr;

TEST_F(AuthorityTest, PlayersLearnTheRanksAndRatingsTheServerHoldsNotTheClaimedOnes) {
    auto alice = online("alice", 1500);
    auto bob = online("bob", 1700);
    const Game game = start_game(alice, bob, byoyomi_terms(6.5));
    ASSERT_TRUE(game.black);

    const auto offer = cloud::read_match_offer(game.offer);
    EXPECT_EQ(offer.rank, rank_of(1500));
    EXPECT_EQ(offer.elo, 1500);
    // Alice hears of Bob, Bob of Alice, each as the server holds them.
    EXPECT_EQ(game.accepted.value("rank", ""), rank_of(1700));
    EXPECT_EQ(game.accepted.value("elo", 0.0), 1700);
    EXPECT_EQ(game.started.value("rank", ""), rank_of(1500));
    EXPECT_EQ(game.started.value("elo", 0.0), 1500);

    // The game is rated from those ratings, not from the claims. White resigns and at once
    // reports its new rating as its client computes it: the report travels by HTTP and may
    // reach the server before the resignation on the WebSocket. It is answered at once either
    // way (no request worker waits for a game), and once the server has rated the game the same
    // report is its own rating.
    Player& loser = *game.white;
    Player& winner = *game.black;
    const double loser_elo = &loser == &alice ? 1500 : 1700;
    const double winner_elo = &loser == &alice ? 1700 : 1500;
    loser.client->send(cloud::resign());
    const int loser_after = calculate_elo_update(loser_elo, winner_elo, 0.0);
    const auto early = report_rating(loser, loser_after, "loss");
    ASSERT_TRUE(early.reached) << early.error;
    EXPECT_EQ(stored_rating_becomes(loser.handle, loser_after), loser_after);
    const int winner_after = calculate_elo_update(winner_elo, loser_elo, 1.0);
    EXPECT_EQ(stored_rating_becomes(winner.handle, winner_after), winner_after);
    const auto settled = report_rating(loser, loser_after, "loss");
    EXPECT_TRUE(settled.success()) << settled.message();
}

TEST_F(AuthorityTest, TheServerRatesBothPlayersAndAcceptsOnlyItsOwnRatingFromAClient) {
    auto alice = online("alice");
    auto bob = online("bob");
    const Game game = start_game(alice, bob, byoyomi_terms(6.5));
    ASSERT_TRUE(game.black);
    Player& winner = *game.black;
    Player& loser = *game.white;
    ASSERT_NO_FATAL_FAILURE(play(winner, loser, 3, 3));
    ASSERT_NO_FATAL_FAILURE(play(loser, winner, 15, 15));
    loser.client->send(cloud::resign());
    ASSERT_TRUE(winner.client->take("resign"));

    // The loser's client reports nothing; the loss counts all the same.
    EXPECT_EQ(stored_rating_becomes(loser.handle, 1484), 1484);
    EXPECT_EQ(stored_rating_becomes(winner.handle, 1516), 1516);

    // The winner's honest report is the server's own rating: accepted, and it changes nothing,
    // however often it comes.
    for (int time = 0; time < 2; ++time) {
        const auto honest = report_rating(winner, 1516, "win");
        ASSERT_TRUE(honest.reached) << honest.error;
        EXPECT_TRUE(honest.success()) << honest.message();
    }
    // A loop of further wins, one game's worth each, is refused, and so is the loser's claim
    // of a win.
    struct Claim {
        const Player* player;
        double elo;
        const char* outcome;
    };
    for (const Claim& claim :
         {Claim{&winner, 1532, "win"}, Claim{&winner, 1548, "win"}, Claim{&winner, 1516, "loss"},
          Claim{&loser, 1516, "win"}, Claim{&loser, 1500, "draw"}}) {
        const auto refused = report_rating(*claim.player, claim.elo, claim.outcome);
        ASSERT_TRUE(refused.reached) << refused.error;
        EXPECT_FALSE(refused.success())
            << claim.player->handle << " " << claim.elo << " " << claim.outcome;
    }
    EXPECT_EQ(stored_rating(winner.handle), 1516);
    EXPECT_EQ(stored_rating(loser.handle), 1484);

    // Someone who played no game at all cannot report one either.
    auto carol = online("carol");
    EXPECT_FALSE(report_rating(carol, 1516, "win").success());
    EXPECT_EQ(stored_rating(carol.handle), 1500);

    // A record the server does not take is said to its sender, who keeps it: the loser's
    // claim of a win, and a record of a game never played.
    const auto record_of = [&](const Player& sender, const Player& opponent, bool black) {
        cloud::RecordGame record;
        record.opponent = opponent.handle;
        record.my_color = black ? "black" : "white";
        record.result_for_me = "中押し勝ち";
        record.total_moves = 2;
        cloud::GameRecordKifu kifu;
        kifu.black_name = black ? sender.handle : opponent.handle;
        kifu.white_name = black ? opponent.handle : sender.handle;
        kifu.result = black ? "黒中押し勝ち" : "白中押し勝ち";
        kifu.komi = 6.5;
        record.kifu = kifu;
        return cloud::record_game(record);
    };
    loser.client->send(record_of(loser, winner, loser.handle == game.black->handle));
    const auto refused = loser.client->take("record_refused");
    ASSERT_TRUE(refused) << "the refused record was not said to its sender";
    EXPECT_NE(cloud::read_record_refused_reason(*refused).find("refused"), std::string::npos);
    carol.client->send(record_of(carol, winner, true));
    EXPECT_TRUE(carol.client->take("record_refused"));
}

TEST_F(AuthorityTest, AGameEndedByPassesHasTheRefereesCountWhateverThePlayersRecord) {
    // With a komi this large White wins whatever the few stones are worth; both players
    // record a win for Black.
    const double komi = 99.5;
    auto fred = online("fred");
    auto gina = online("gina");
    const Game started = start_game(fred, gina, byoyomi_terms(komi));
    ASSERT_TRUE(started.black);
    Player& black = *started.black;
    Player& white = *started.white;
    GoGame game;
    for (const Point stone : {Point{3, 3}, Point{15, 15}, Point{15, 3}, Point{3, 15}}) {
        Player& mover = game.current_player == BLACK ? black : white;
        Player& other = game.current_player == BLACK ? white : black;
        ASSERT_NO_FATAL_FAILURE(play(mover, other, stone.x, stone.y));
        ASSERT_TRUE(game.place_stone(stone.x, stone.y).ok);
    }
    black.client->send(cloud::pass());
    ASSERT_TRUE(white.client->take("pass"));
    game.pass_turn();
    white.client->send(cloud::pass());
    ASSERT_TRUE(black.client->take("pass"));
    game.pass_turn();
    ASSERT_TRUE(black.client->take("game_end"));
    ASSERT_TRUE(white.client->take("game_end"));

    const std::string claimed = "黒3目半勝ち";
    for (Player* sender : {&black, &white}) {
        cloud::RecordGame record;
        const bool is_black = sender == &black;
        record.opponent = is_black ? white.handle : black.handle;
        record.my_color = is_black ? "black" : "white";
        record.result_for_me = is_black ? "3目半勝ち" : "3目半負け";
        record.total_moves = 4;
        cloud::GameRecordKifu kifu;
        kifu.black_name = black.handle;
        kifu.white_name = white.handle;
        kifu.result = claimed;
        kifu.komi = komi;
        kifu.sgf = build_sgf(game.move_history, kifu.black_name, kifu.white_name, "", "", 19, komi,
                             claimed);
        record.kifu = kifu;
        sender->client->send(cloud::record_game(record));
    }

    // The same question the server asked its referee.
    const auto count =
        server_referee_score(game.move_history, komi, "chinese", 19, 60, server_->base_url());
    ASSERT_TRUE(count) << "the referee gave no count";
    ASSERT_EQ(count->winner, "白");
    const std::string counted = count->winner + count->result_text;

    std::vector<net::ServerRecordRow> rows;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (rows.empty() && std::chrono::steady_clock::now() < deadline) {
        rows = net::api_kifu_list(server_->base_url(), black.token, black.handle)
                   .value_or(std::vector<net::ServerRecordRow>{});
        if (rows.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(rows.size(), 1u) << "the game was not recorded once";
    EXPECT_EQ(rows[0].result, counted);
    const auto sgf =
        net::api_kifu_sgf(server_->base_url(), black.token, black.handle, rows[0].game_id);
    ASSERT_TRUE(sgf);
    const auto parsed = _parse_sgf_text(*sgf);
    EXPECT_EQ(parsed.moves, game.move_history);
    const auto result = parsed.metadata.find("RE");
    EXPECT_EQ(result != parsed.metadata.end() ? result->second : "", counted);

    // Rated as the referee counted, and both players' records noted as not matching it.
    EXPECT_EQ(stored_rating_becomes(white.handle, 1516), 1516);
    EXPECT_EQ(stored_rating_becomes(black.handle, 1484), 1484);
    for (const Player* sender : {&black, &white}) {
        EXPECT_TRUE(logged("from " + sender->handle + " does not match the referee's count"))
            << "the record of " << sender->handle << " was not noted as not matching the count";
    }
}

}  // namespace
}  // namespace jorvo::test
