// Games between people outlive their server: killed at once and started again on the same
// data (a SQLite file, or a PostgreSQL database), the server gives each running game back to
// its players as they log in again, charges nobody for the time it was down, and the game goes
// on to its record and ratings; a player who never comes back loses as after a lost connection,
// and a game neither player comes back to ends without a result. Robot games come back the
// same way, to the user whose client relays or plays the robot.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fstream>
#include <pqxx/pqxx>
#include <thread>

#include "net/api_accounts.h"
#include "net/api_records.h"
#include "net/cloud_messages.h"
#include "pg_test_cluster.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

enum class Backend { SqliteFile, PostgreSql };

constexpr int kGraceSec = 10;
const std::string kRobot = "AIロボ初段";

class KeptGamesTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSql) {
            auto& postgres = PgTestCluster::shared();
            ASSERT_TRUE(postgres.ready())
                << "PostgreSQL could not be started: " << postgres.problem();
            database_ = postgres.create_database();
            ASSERT_FALSE(database_.empty()) << postgres.problem();
        }
        std::ofstream(server_.data_dir() / "settings.json") << R"({"offer_timeout_sec": 180})";
        std::ofstream(server_.data_dir() / "server_config.json") << Json{
            {"grace_sec", kGraceSec},
            {"robots", {{kRobot, {{"visits", 200}}}}},
            {"robot_challenge_interval_sec", 1},
            {"offload_min_kata_vps", 100},
            {"offload_ready_sec", 600},
            {"offload_move_sec", 600}}.dump();
        // The robot's account exists before the server reads its robots.
        auto args = database_args();
        args.insert(args.end(), {"create-user", kRobot, "--robot", "--elo", "1800", "--email",
                                 "robot@example.com"});
        const auto made = server_.admin(args, "robot-password\n");
        ASSERT_EQ(made.exit_code, 0) << made.output;
        ASSERT_TRUE(start()) << "see " << (server_.data_dir() / "server_output.txt");
    }

    bool start() {
        std::vector<std::string> args = {"--engine-dir", JORVO_ENGINE_STAGE_DIR, "--engines", "1"};
        if (!database_.empty()) args.insert(args.end(), {"--database", database_});
        return server_.start(args);
    }

    std::vector<std::string> database_args() const {
        if (database_.empty()) return {};
        return {"--database", database_};
    }

    TestUser account(const std::string& handle) {
        auto args = database_args();
        args.insert(args.end(),
                    {"create-user", handle, "--elo", "1500", "--email", "player@example.com"});
        const auto made = server_.admin(args, std::string(kTestPassword) + "\n");
        EXPECT_EQ(made.exit_code, 0) << made.output;
        auto answer = net::api_login(server_.base_url(), handle, kTestPassword);
        EXPECT_TRUE(answer.success()) << answer.message();
        return {handle, answer.body.is_object() ? answer.body.value("token", "") : ""};
    }

    std::unique_ptr<TestClient> online(const TestUser& user) {
        auto client = std::make_unique<TestClient>(
            "ws://127.0.0.1:" + std::to_string(server_.port()), user.handle, user.token);
        client->connect();
        EXPECT_TRUE(client->wait_connected()) << user.handle;
        return client;
    }

    // Numbers read from the database as the server left it.
    double stored_rating(const std::string& handle) {
        if (database_.empty()) {
            SQLite::Database db((server_.data_dir() / "jorvo_server.db").string(),
                                SQLite::OPEN_READONLY);
            SQLite::Statement query(db, "SELECT elo FROM users WHERE handle_name = ?");
            query.bind(1, handle);
            return query.executeStep() ? query.getColumn(0).getDouble() : -1;
        }
        pqxx::connection db(database_);
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params("SELECT elo FROM users WHERE handle_name = $1", handle);
        return rows.empty() ? -1 : rows[0][0].as<double>();
    }
    int running_games_kept() {
        if (database_.empty()) {
            SQLite::Database db((server_.data_dir() / "jorvo_server.db").string(),
                                SQLite::OPEN_READONLY);
            return db.execAndGet("SELECT count(*) FROM running_games").getInt();
        }
        pqxx::connection db(database_);
        pqxx::nontransaction tx(db);
        return tx.exec1("SELECT count(*) FROM running_games")[0].as<int>();
    }
    // How many moves the storage holds of the game `player` plays in (-1: none).
    int kept_moves(const std::string& player) {
        std::optional<std::string> state;
        if (database_.empty()) {
            SQLite::Database db((server_.data_dir() / "jorvo_server.db").string(),
                                SQLite::OPEN_READONLY);
            SQLite::Statement query(
                db, "SELECT state FROM running_games WHERE black_name = ?1 OR white_name = ?1");
            query.bind(1, player);
            if (query.executeStep()) state = query.getColumn(0).getString();
        } else {
            pqxx::connection db(database_);
            pqxx::nontransaction tx(db);
            const auto rows = tx.exec_params(
                "SELECT state FROM running_games WHERE black_name = $1 OR white_name = $1", player);
            if (!rows.empty()) state = rows[0][0].as<std::string>();
        }
        if (!state) return -1;
        const auto read = Json::parse(*state, nullptr, false);
        return read.is_object() && read.contains("moves") ? static_cast<int>(read["moves"].size())
                                                          : -1;
    }
    // The storage keeps a move just after it is relayed: waits until it holds `moves`.
    bool kept_moves_become(const std::string& player, int moves) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (kept_moves(player) != moves) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Waits for the count to become `expected`; the last count seen.
    int running_games_become(int expected) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        int seen = running_games_kept();
        while (seen != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            seen = running_games_kept();
        }
        return seen;
    }

    std::vector<net::ServerRecordRow> records_of(const TestUser& user) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            auto rows = net::api_kifu_list(server_.base_url(), user.token, user.handle);
            if ((rows && !rows->empty()) || std::chrono::steady_clock::now() > deadline) {
                return rows.value_or(std::vector<net::ServerRecordRow>{});
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    std::string log_file() const { return (server_.data_dir() / "server_output.txt").string(); }

    std::string database_;
    ServerProcess server_;
};

Json play(TestClient& mover, TestClient& opponent, int x, int y) {
    mover.send(cloud::move(x, y));
    auto relayed = opponent.take("move");
    EXPECT_TRUE(relayed) << mover.handle() << " (" << x << ", " << y << ") was not relayed";
    return relayed.value_or(Json());
}

// The time left on White's clock in a `clk`, whole seconds.
int white_remaining(const Json& message) {
    return cloud::read_clock_snapshot(message)
        .w.value_or(ClockStateUpdate{})
        .remaining.value_or(-1);
}

TEST_P(KeptGamesTest, RunningGamesOutliveAServerKilledAndStartedAgainOnTheSameData) {
    const auto alice_account = account("alice");
    const auto bob_account = account("bob");
    const auto carol_account = account("carol");
    const auto dave_account = account("dave");
    const auto frank_account = account("frank");
    const auto gina_account = account("gina");
    auto alice = online(alice_account);
    auto bob = online(bob_account);
    auto carol = online(carol_account);
    auto dave = online(dave_account);
    auto frank = online(frank_account);
    auto gina = online(gina_account);
    // Three games: one whose players both come back, one whose second player never does, one
    // that neither comes back to.
    const auto first = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(first.black);
    const auto second = start_game(*carol, *dave, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(second.black);
    const auto third = start_game(*frank, *gina, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(third.black);
    play(*first.black, *first.white, 3, 3);
    play(*first.white, *first.black, 15, 15);
    // White's turn begins with the clock its own move left it.
    const int white_left = white_remaining(play(*first.black, *first.white, 3, 15));
    ASSERT_GT(white_left, 500);
    play(*second.black, *second.white, 3, 3);
    play(*third.black, *third.white, 3, 3);
    const bool alice_black = first.black == alice.get();
    const bool carol_black = second.black == carol.get();
    // And a robot game, whose robot Erin's client computes and relays with both clocks.
    const auto erin_account = account("erin");
    auto erin = online(erin_account);
    MatchSettings robot_terms;
    robot_terms.main_time = 300;
    robot_terms.byo_time = 20;
    robot_terms.byo_periods = 3;
    erin->send(cloud::set_bot_conditions(robot_terms));
    erin->send(cloud::set_ai_preference(true));
    ASSERT_TRUE(erin->take("match_offer", [](const Json& m) {
        return m.value("from", "") == kRobot;
    })) << "no robot challenge";
    erin->send(cloud::match_accept(kRobot, "1級", 1500));
    auto robot_game = erin->take("match_accepted");
    ASSERT_TRUE(robot_game);
    ASSERT_FALSE(cloud::read_match_accepted(*robot_game).offloaded);
    const auto erin_clocks =
        cloud::clock_snapshot(ClockState{290, 20, 3, false}, ClockState{280, 20, 3, false});
    erin->send(cloud::move(3, 3, erin_clocks));
    erin->send(cloud::move(15, 15, erin_clocks));
    // And one whose robot Hana's fast client plays in a game on the server's clocks.
    const auto hana_account = account("hana");
    auto hana = online(hana_account);
    hana->send(cloud::client_capability(1000));
    hana->send(cloud::set_bot_conditions(robot_terms));
    hana->send(cloud::set_ai_preference(true));
    ASSERT_TRUE(hana->take("match_offer", [](const Json& m) {
        return m.value("from", "") == kRobot;
    })) << "no robot challenge for Hana";
    hana->send(cloud::match_accept(kRobot, "1級", 1500));
    auto offloaded_game = hana->take("match_accepted");
    ASSERT_TRUE(offloaded_game);
    const auto offloaded_terms = cloud::read_match_accepted(*offloaded_game);
    ASSERT_TRUE(offloaded_terms.offloaded);
    const bool hana_black = offloaded_terms.you_are_black;
    hana->send(cloud::bot_ready());
    hana->send(hana_black ? cloud::move(3, 3) : cloud::bot_move(3, 3));
    hana->send(hana_black ? cloud::bot_move(15, 15) : cloud::move(15, 15));

    ASSERT_TRUE(kept_moves_become(first.black->handle(), 3));
    ASSERT_TRUE(kept_moves_become(second.black->handle(), 1));
    ASSERT_TRUE(kept_moves_become(third.black->handle(), 1));
    ASSERT_TRUE(kept_moves_become("erin", 2));
    ASSERT_TRUE(kept_moves_become("hana", 2));

    // Killed without a word; down for a while; started again on the same data.
    server_.kill_hard();
    for (auto* gone : {alice.get(), bob.get(), carol.get(), dave.get(), erin.get(), frank.get(),
                       gina.get(), hana.get()}) {
        gone->disconnect();
    }
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(start()) << "see " << log_file();

    // The first player back gets the game as it stood and hears the opponent is not back yet.
    alice = online(alice_account);
    auto resumed = alice->take("game_resume");
    ASSERT_TRUE(resumed) << "the game was not given back; see " << log_file();
    EXPECT_EQ(resumed->at("moves").size(), 3u);
    EXPECT_EQ(resumed->value("your_color", ""), alice_black ? "black" : "white");
    EXPECT_EQ(resumed->value("to_move", ""), "white");
    EXPECT_NEAR(white_remaining(*resumed), white_left, 1) << "the time the server was down counted";
    EXPECT_TRUE(alice->take("opponent_disconnected"));
    carol = online(carol_account);
    ASSERT_TRUE(carol->take("game_resume"));
    EXPECT_TRUE(carol->take("opponent_disconnected"));

    // The robot game comes back to Erin with the robot's strength and the clocks her client
    // sent; she plays on and it ends by two passes, counted and recorded.
    erin = online(erin_account);
    auto robot_resumed = erin->take("game_resume");
    ASSERT_TRUE(robot_resumed) << "the robot game was not given back; see " << log_file();
    EXPECT_EQ(robot_resumed->at("moves").size(), 2u);
    EXPECT_TRUE(robot_resumed->value("is_bot", false));
    EXPECT_EQ(robot_resumed->value("bot_visits", 0), 200);
    EXPECT_EQ(white_remaining(*robot_resumed), 280);
    erin->send(cloud::move(3, 15, erin_clocks));
    erin->send(cloud::pass(erin_clocks));
    erin->send(cloud::pass(erin_clocks));

    // The offloaded robot game comes back to Hana, whose client plays the robot again once
    // ready; it ends by two passes, counted and recorded.
    hana = online(hana_account);
    auto offloaded_resumed = hana->take("game_resume");
    ASSERT_TRUE(offloaded_resumed) << "the offloaded robot game was not given back";
    EXPECT_EQ(offloaded_resumed->at("moves").size(), 2u);
    EXPECT_TRUE(offloaded_resumed->value("offloaded", false));
    hana->send(cloud::bot_ready());
    if (hana_black) {
        hana->send(cloud::move(3, 15));
        hana->send(cloud::bot_pass());
        hana->send(cloud::pass());
    } else {
        hana->send(cloud::bot_move(3, 15));
        hana->send(cloud::pass());
        hana->send(cloud::bot_pass());
    }
    EXPECT_TRUE(hana->take("game_end")) << "the offloaded robot game did not go on";

    // The clocks stand until both are back.
    std::this_thread::sleep_for(2s);
    bob = online(bob_account);
    auto bobs = bob->take("game_resume");
    ASSERT_TRUE(bobs);
    EXPECT_NEAR(white_remaining(*bobs), white_left, 1) << "White's clock ran with Black away";
    EXPECT_TRUE(alice->take("opponent_reconnected"));
    EXPECT_FALSE(bob->holds("opponent_disconnected"));

    // The game goes on and ends by two passes: counted, recorded and rated as usual.
    TestClient& black = alice_black ? *alice : *bob;
    TestClient& white = alice_black ? *bob : *alice;
    ASSERT_TRUE(black.take("clock")) << "the clocks did not go on";
    play(white, black, 15, 3);
    white.clear();
    black.send(cloud::pass());
    ASSERT_TRUE(white.take("pass"));
    white.send(cloud::pass());
    ASSERT_TRUE(black.take("game_end"));
    for (auto* player : {alice.get(), bob.get()}) {
        auto rating = player->take("rating_update");
        ASSERT_TRUE(rating) << player->handle() << " was not rated; see " << log_file();
        EXPECT_NE(cloud::read_rating_update(*rating).value_or(cloud::StoredRating{}).elo, 1500);
    }
    const auto alices = records_of(alice_account);
    ASSERT_EQ(alices.size(), 1u) << "the game was not recorded";
    const auto sgf =
        net::api_kifu_sgf(server_.base_url(), alice_account.token, "alice", alices[0].game_id);
    ASSERT_TRUE(sgf);
    for (const char* move : {"[dd]", "[pp]", "[dp]", "[pd]"}) {
        EXPECT_NE(sgf->find(move), std::string::npos) << move << " missing from " << *sgf;
    }

    // Dave never comes back: Carol wins as after a lost connection, and the server keeps the
    // record and rates the absent side.
    auto won =
        carol->take("opponent_timeout_disconnect", nullptr, std::chrono::seconds(kGraceSec + 30));
    ASSERT_TRUE(won) << "the absent player's seat was held for good";
    const auto carols = records_of(carol_account);
    ASSERT_EQ(carols.size(), 1u);
    EXPECT_EQ(carols[0].result, carol_black ? "黒接続切れ勝ち" : "白接続切れ勝ち");
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (stored_rating("dave") == 1500 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(stored_rating("dave"), 1500) << "the absent player was not rated";

    const auto erins = records_of(erin_account);
    ASSERT_EQ(erins.size(), 1u) << "the robot game was not recorded";
    const auto robot_sgf =
        net::api_kifu_sgf(server_.base_url(), erin_account.token, "erin", erins[0].game_id);
    ASSERT_TRUE(robot_sgf);
    EXPECT_NE(robot_sgf->find("[dp]"), std::string::npos) << *robot_sgf;

    const auto hanas = records_of(hana_account);
    ASSERT_EQ(hanas.size(), 1u) << "the offloaded robot game was not recorded";
    const auto offloaded_sgf =
        net::api_kifu_sgf(server_.base_url(), hana_account.token, "hana", hanas[0].game_id);
    ASSERT_TRUE(offloaded_sgf);
    EXPECT_NE(offloaded_sgf->find("[dp]"), std::string::npos) << *offloaded_sgf;

    // The games are over for good: nothing of them is left to carry on.
    EXPECT_EQ(running_games_become(0), 0);

    // Nobody came back to Frank and Gina's game: it ended without a result after the grace.
    const auto franks =
        net::api_kifu_list(server_.base_url(), frank_account.token, frank_account.handle);
    ASSERT_TRUE(franks);
    EXPECT_TRUE(franks->empty()) << "a game nobody came back to was recorded";
    EXPECT_EQ(stored_rating("frank"), 1500);
    EXPECT_EQ(stored_rating("gina"), 1500);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeptGamesTest,
                         ::testing::Values(Backend::SqliteFile, Backend::PostgreSql),
                         [](const ::testing::TestParamInfo<Backend>& case_info) {
                             return std::string(case_info.param == Backend::SqliteFile
                                                    ? "SqliteFile"
                                                    : "PostgreSql");
                         });

}  // namespace
}  // namespace jorvo::test
