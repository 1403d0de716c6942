// Two game server processes behind one service, sharing one PostgreSQL and one Redis: users on
// different processes see each other, play, watch, and a process that stops hands its games
// over to the other.

#include <fstream>
#include <pqxx/pqxx>
#include <set>
#include <thread>

#include "cluster/cluster_wire.h"
#include "cluster/redis_link.h"
#include "cluster/wire_seal.h"
#include "core/go_game.h"
#include "core/sgf.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "pg_test_cluster.h"
#include "realtime_fixture.h"
#include "redis_test_server.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

class ClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& postgres = PgTestCluster::shared();
        ASSERT_TRUE(postgres.ready()) << "PostgreSQL could not be started: " << postgres.problem();
        database_ = postgres.create_database();
        ASSERT_FALSE(database_.empty()) << postgres.problem();
        auto& redis = redis_server();
        ASSERT_TRUE(redis.ready()) << "Redis could not be started: " << redis.problem();
        redis_ = redis.fresh_url();
        ASSERT_FALSE(redis_.empty()) << redis.problem();
        for (auto* server : {&first_, &second_}) {
            std::ofstream(server->data_dir() / "settings.json") << R"({"offer_timeout_sec": 180})";
            ASSERT_TRUE(start_process(*server))
                << "see " << (server->data_dir() / "server_output.txt");
        }
    }

    bool start_process(ServerProcess& server) {
        return server.start({"--database", database_, "--redis", redis_, "--engine-dir",
                             JORVO_ENGINE_STAGE_DIR, "--engines", "1"});
    }

    virtual RedisTestServer& redis_server() { return RedisTestServer::shared(); }

    // A fresh account in the shared database with a login token (from either process).
    TestUser account(const std::string& handle) {
        // Every account starts at 1500 and has the same mail address. The rating check relies on
        // the first, the password reset test on the second when it looks for its code.
        const auto made = first_.admin({"--database", database_, "create-user", handle, "--elo",
                                        "1500", "--email", "player@example.com"},
                                       std::string(kTestPassword) + "\n");
        EXPECT_EQ(made.exit_code, 0) << made.output;
        // The account is made through the first process's admin command but logs in on the second,
        // so a token also shows that the second process reads the same users.
        auto answer = net::api_login(second_.base_url(), handle, kTestPassword);
        EXPECT_TRUE(answer.success()) << answer.message();
        // value() throws on JSON that is not an object, so a failed login gives an empty token and
        // leaves only the failures already recorded above.
        return {handle, answer.body.is_object() ? answer.body.value("token", "") : ""};
    }

    std::unique_ptr<TestClient> online(const TestUser& user, const ServerProcess& server) {
        // The client is returned even when it could not connect: ASSERT macros cannot be used in a
        // function that returns a value, so the failure is recorded and the test goes on.
        auto client = std::make_unique<TestClient>(
            "ws://127.0.0.1:" + std::to_string(server.port()), user.handle, user.token);
        client->connect();
        EXPECT_TRUE(client->wait_connected()) << user.handle;
        return client;
    }

    // Alice on the first process offers, Bob on the second accepts, and a stone is played: the
    // game runs on the first process.
    void start_game_across(std::unique_ptr<TestClient>& alice, std::unique_ptr<TestClient>& bob);

    // Used as a connection string, both by the servers and by the tests that open their own
    // pqxx::connection.
    std::string database_;
    std::string redis_;
    // Clients are locals of the test bodies, so they are destroyed before these two processes.
    ServerProcess first_;
    ServerProcess second_;
};

// Gives at most the last 4000 bytes, so a log of 10000 bytes is cut at offset 6000. A file that
// cannot be opened gives an empty string.
std::string log_tail(const ServerProcess& server) {
    std::ifstream in(server.data_dir() / "server_output.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

// Follows the client's online list until it holds `handle` (or no longer does, when `present`
// is false).
bool sees_online(TestClient& client, const std::string& handle, bool present = true) {
    // Starts empty on each call and is built only from messages the client has not yet taken;
    // nothing is remembered between calls.
    std::vector<cloud::OnlineUser> list;
    const auto holds = [&] {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& user) { return user.handle == handle; });
    };
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        // A whole list replaces what was gathered so far. The zero timeout takes only one that has
        // already arrived, so the loop never stalls here when nothing but changes come.
        if (auto whole = client.take("online_list", nullptr, 0ms)) {
            list = cloud::read_online_list(*whole);
        }
        // Changes are applied after the whole list they build on. The wait of up to 100 ms also
        // paces the loop.
        if (auto change = client.take("online_change", nullptr, 100ms)) {
            cloud::apply_online_change(list, cloud::read_online_change(*change));
        }
        if (holds() == present) return true;
    }
    return false;
}

// Waits for the opponent to get the move before returning, so consecutive calls cannot overtake
// each other even when the players are on different processes. A move that never arrives gives
// null JSON, on which contains() is simply false.
Json play(TestClient& mover, TestClient& opponent, int x, int y) {
    mover.send(cloud::move(x, y));
    auto relayed = opponent.take("move");
    EXPECT_TRUE(relayed) << mover.handle() << " (" << x << ", " << y << ") was not relayed";
    return relayed.value_or(Json());
}

// Asks again until the game shows up, since a game run by one process may take a moment to be
// listed on the other. Matches the handle on either colour and returns 0 if the deadline passes,
// which callers must check.
int running_game_number(TestClient& watcher, const std::string& black_or_white) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        watcher.send(cloud::list_games());
        auto list = watcher.take("game_list");
        // take() has already waited for the answer, so the pause below is skipped.
        if (!list) continue;
        for (const auto& game : cloud::read_game_list(*list)) {
            if (game.black == black_or_white || game.white == black_or_white) return game.no;
        }
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

// Fills the caller's pointers so that the clients outlive this function. An ASSERT here returns
// only from this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE. On return
// Black has played one stone and White is to move.
void ClusterTest::start_game_across(std::unique_ptr<TestClient>& alice,
                                    std::unique_ptr<TestClient>& bob) {
    alice = online(account("alice"), first_);
    bob = online(account("bob"), second_);
    ASSERT_TRUE(sees_online(*bob, "alice"));
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(pairing.black);
    play(*pairing.black, *pairing.white, 3, 3);
}

// The steps build on each other: the rating query expects exactly one game for each player, so it
// has to come before the second pairing.
TEST_F(ClusterTest, PlayersOnTwoProcessesPlayAWatchedGameWhoseRecordAndRatingsLandInPostgres) {
    const auto alice_account = account("alice");
    const auto bob_account = account("bob");
    const auto carol_account = account("carol");
    auto alice = online(alice_account, first_);
    auto bob = online(bob_account, second_);
    auto carol = online(carol_account, second_);
    ASSERT_TRUE(sees_online(*alice, "bob")) << "a user on the other process is not listed";
    ASSERT_TRUE(sees_online(*bob, "alice"));

    // Alice's offer reaches Bob on the other process; his acceptance pairs them there.
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    // Either player may get Black, so from here on the test goes by colour and not by name.
    ASSERT_TRUE(pairing.black);
    auto& black = *pairing.black;
    auto& white = *pairing.white;
    // Either message tells Carol that the offer is gone. The second is looked for only if the
    // first did not come in time.
    EXPECT_TRUE(carol->take("match_taken") || carol->holds("match_cancelled"))
        << "the third user never heard that the offer went";

    // Carol, on Bob's process, watches the game that Alice's process runs.
    const int no = running_game_number(*carol, "alice");
    ASSERT_NE(no, 0) << "the game is not listed on the other process";
    carol->send(cloud::spectate_join(no));
    auto state = carol->take("spectate_state");
    ASSERT_TRUE(state) << "the watcher got no state of the game";
    EXPECT_EQ(state->value("no", 0), no);

    // A local copy of the game: it tells whose turn it is and later supplies the moves for the
    // record.
    GoGame game;
    for (const auto& stone : std::vector<Point>{{3, 3}, {15, 15}, {15, 3}, {3, 15}, {9, 9}}) {
        // Read before place_stone() passes the turn. Black plays the first, third and fifth
        // stones, so White is to move after the loop.
        const bool black_moves = game.current_player == BLACK;
        auto relayed =
            play(black_moves ? black : white, black_moves ? white : black, stone.x, stone.y);
        ASSERT_TRUE(relayed.contains("clk")) << "the move came without the server's clocks";
        ASSERT_TRUE(game.place_stone(stone.x, stone.y).ok);
        // Carol's copy is taken in every round; otherwise the next round would compare an older
        // move with its stone.
        auto seen = carol->take("move");
        ASSERT_TRUE(seen) << "the watcher did not see the move live";
        EXPECT_EQ(seen->value("x", -1), stone.x);
    }
    // Black passes only after receiving White's pass. The two send through different processes, so
    // without the wait Black's pass could arrive first, out of turn.
    white.send(cloud::pass());
    ASSERT_TRUE(black.take("pass"));
    black.send(cloud::pass());
    ASSERT_TRUE(white.take("pass"));
    // The local game needs both passes as well before its history is turned into the record.
    game.pass_turn();
    game.pass_turn();
    ASSERT_TRUE(black.take("game_end"));
    ASSERT_TRUE(white.take("game_end"));
    EXPECT_TRUE(carol->take("game_end"));

    // Both players report the same game, each naming the other as opponent, yet the query below
    // must find a single row.
    for (auto* player : {&black, &white}) {
        cloud::RecordGame record;
        const bool is_black = player == &black;
        record.opponent = is_black ? white.handle() : black.handle();
        record.my_color = is_black ? "black" : "white";
        record.total_moves = static_cast<int>(game.move_history.size());
        cloud::GameRecordKifu kifu;
        kifu.black_name = black.handle();
        kifu.white_name = white.handle();
        kifu.result = "黒3目半勝ち";
        kifu.komi = 6.5;
        kifu.sgf = build_sgf(game.move_history, kifu.black_name, kifu.white_name, "1級", "1級", 19,
                             6.5, kifu.result);
        record.kifu = kifu;
        player->send(cloud::record_game(record));
    }

    // One record and both players' new ratings in the shared database.
    pqxx::connection db(database_);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    int records = 0;
    int rated = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // A connection allows one transaction object at a time, so this one lives for a single
        // round. Without an enclosing transaction, each query sees what the servers have committed
        // by then.
        pqxx::nontransaction tx(db);
        records = tx.exec1("SELECT count(*) FROM game_records WHERE black_name = '" +
                           black.handle() + "' AND white_name = '" + white.handle() + "'")[0]
                      .as<int>();
        // Counts players, not games: a rating applied twice would leave games = 2, drop that
        // player from the count and keep it below 2.
        rated = tx.exec1(
                      "SELECT count(*) FROM users WHERE handle_name IN ('alice', 'bob') AND "
                      "games = 1 AND elo <> 1500")[0]
                    .as<int>();
        // If this is never reached, the checks below report the counts read last.
        if (records == 1 && rated == 2) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(records, 1);
    EXPECT_EQ(rated, 2) << "the game was not rated for both players; the game's process said:\n"
                        << log_tail(first_);

    // The other way round: Bob's offer, taken by Alice, makes a game on Bob's process, though
    // Bob is still known on Alice's process from the first game.
    auto again = start_game(*bob, *alice, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(again.black) << "a user who played on the other process cannot be challenged";
    again.black->send(cloud::resign());
    ASSERT_TRUE(again.white->take("resign"));

    // A login on one process replaces the session on the other.
    auto second_login = net::api_login(first_.base_url(), "bob", kTestPassword);
    ASSERT_TRUE(second_login.success()) << second_login.message();
    auto bob_again = online({"bob", second_login.body.value("token", "")}, first_);
    EXPECT_TRUE(bob->wait_not_connected()) << "the older connection on the other process stayed";
    // Bob's old connection has closed, but he must still be listed for Carol because he is now
    // connected to the other process.
    EXPECT_TRUE(sees_online(*carol, "bob"));
}

// Messages on one connection are handled in order: once the answer to a later one is in, the
// earlier ones took effect, and what the server sent to `others` because of them has arrived.
void settled(TestClient& sender, std::initializer_list<TestClient*> others) {
    std::vector<TestClient*> clients{&sender};
    clients.insert(clients.end(), others.begin(), others.end());
    for (auto* client : clients) {
        client->send(cloud::list_games());
        ASSERT_TRUE(client->take("game_list")) << client->handle() << " got no answer";
    }
}

TEST_F(ClusterTest, APlayerWhoseGameRunsOnAnotherProcessStartsNoSecondGameThere) {
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    ASSERT_NO_FATAL_FAILURE(start_game_across(alice, bob));
    // Bob's game runs on Alice's process; Carol and Dave share Bob's own process.
    auto carol = online(account("carol"), second_);
    auto dave = online(account("dave"), second_);

    carol->send(cloud::match_offer_broadcast("1級", 1500, MatchSettings{}));
    ASSERT_TRUE(
        dave->take("match_offer", [](const Json& m) { return m.value("from", "") == "carol"; }));
    bob->send(cloud::match_accept("carol", "1級", 1500));
    bob->send(cloud::match_offer_broadcast("1級", 1500, MatchSettings{}));
    ASSERT_NO_FATAL_FAILURE(settled(*bob, {carol.get(), dave.get()}));
    EXPECT_FALSE(carol->holds("match_accepted")) << "a second game of Bob started";
    EXPECT_FALSE(bob->holds("match_started")) << "a second game of Bob started";
    EXPECT_FALSE(dave->take(
        "match_offer", [](const Json& m) { return m.value("from", "") == "bob"; }, 0ms))
        << "Bob offered a second game";

    // The game goes on and is rated once; then Bob is free to play on his own process.
    alice->send(cloud::resign());
    ASSERT_TRUE(bob->take("resign"));
    pqxx::connection db(database_);
    const auto rating_of = [&](const std::string& handle) {
        pqxx::nontransaction tx(db);
        return tx.exec_params1("SELECT elo FROM users WHERE handle_name = $1", handle)[0]
            .as<double>();
    };
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (rating_of("bob") == 1500 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(rating_of("bob"), 1516);
    EXPECT_EQ(rating_of("alice"), 1484);
    const auto next = start_game(*carol, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    EXPECT_TRUE(next.black) << "Bob could not play again after his game elsewhere ended";
}

TEST_F(ClusterTest, APasswordResetOnOneProcessEndsTheConnectionOnTheOther) {
    const auto carol_account = account("carol");
    auto carol = online(carol_account, second_);
    ASSERT_TRUE(net::api_forgot_password(first_.base_url(), "carol").success());
    // The code is looked up by mail address, which all accounts share; it is Carol's because hers
    // is the only account in this test.
    const auto code = first_.newest_code_for("player@example.com");
    ASSERT_TRUE(code);
    ASSERT_TRUE(
        net::api_reset_password(first_.base_url(), "carol", *code, "brand-new-9").success());
    EXPECT_TRUE(carol->wait_not_connected()) << "the connection of the old password lives on";
}

TEST_F(ClusterTest, TheRedisAddressInTheConfigurationNeverShowsItsPassword) {
    ASSERT_EQ(second_.admin({"set-config", "redis", "redis://:s3cret@127.0.0.1:1/2"}).exit_code, 0);
    const auto shown = second_.admin({"show-config"});
    EXPECT_EQ(shown.output.find("s3cret"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("redis://:***@127.0.0.1:1/2"), std::string::npos) << shown.output;
    EXPECT_EQ(shown.output.find("a-test-service-secret"), std::string::npos) << shown.output;
}

// Whatever reaches the service's channels without the service's secret is not heard: here a
// notice that every login of Alice's was revoked, as another service on the same Redis, or
// someone who learned its password, could publish it.
TEST_F(ClusterTest, APublisherWithoutTheServicesSecretIsIgnored) {
    auto alice = online(account("alice"), first_);
    std::string error;
    auto link = server::cluster::RedisLink::connect(redis_, error);
    ASSERT_TRUE(link) << error;
    const std::string channel = "jorvo:" + redis_.substr(redis_.rfind('/') + 1) + ":all";
    const std::string revoked =
        server::cluster::encode_wire(server::cluster::WireKind::Revoked, "p424242", {"alice"});
    server::cluster::WireSeals other_service("a-secret-of-another-service");
    ASSERT_TRUE(link->publish(channel, revoked));
    ASSERT_TRUE(link->publish(channel, other_service.seal(revoked)));
    // Both were read and refused once the process says so (or they closed the connection).
    const auto refused = [&] {
        return log_tail(first_).find("2 message(s) on Redis not taken") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!refused() && alice->disconnect_count() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(alice->disconnect_count(), 0) << "a forged notice closed Alice's connection";
    EXPECT_TRUE(refused()) << log_tail(first_);
    alice->send(cloud::list_games());
    EXPECT_TRUE(alice->take("game_list"));
}

// The time left on White's clock in a `clk`, whole seconds.
int white_remaining(const Json& message) {
    return cloud::read_clock_snapshot(message)
        .w.value_or(ClockStateUpdate{})
        .remaining.value_or(-1);
}

TEST_F(ClusterTest, AGameGoesOnInAnotherProcessWhileTheProcessThatRanItIsRestarted) {
    const auto alice_account = account("alice");
    const auto bob_account = account("bob");
    auto alice = online(alice_account, first_);
    auto bob = online(bob_account, second_);
    ASSERT_TRUE(sees_online(*bob, "alice"));
    // Alice's offer: the game runs on her process.
    const auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(pairing.black);
    const bool alice_black = pairing.black == alice.get();
    play(*pairing.black, *pairing.white, 3, 3);
    play(*pairing.white, *pairing.black, 15, 15);
    const int white_left = white_remaining(play(*pairing.black, *pairing.white, 3, 15));

    // Alice's process stops: Bob's takes the game over and gives it to him at once, clocks
    // standing while Alice is away.
    EXPECT_EQ(first_.stop(), 0);
    auto taken_over = bob->take("game_resume");
    ASSERT_TRUE(taken_over) << "the game was not taken over: " << log_tail(second_);
    EXPECT_EQ(taken_over->at("moves").size(), 3u);
    EXPECT_NEAR(white_remaining(*taken_over), white_left, 1);
    EXPECT_TRUE(bob->take("opponent_disconnected"));
    EXPECT_FALSE(bob->holds("game_aborted"));

    // Alice's process is started again and she logs in there: the game goes on across them.
    alice->disconnect();
    ASSERT_TRUE(start_process(first_)) << "see " << (first_.data_dir() / "server_output.txt");
    alice = online(alice_account, first_);
    auto resumed = alice->take("game_resume");
    ASSERT_TRUE(resumed) << "Alice did not get her game back: " << log_tail(first_);
    EXPECT_EQ(resumed->at("moves").size(), 3u);
    EXPECT_NEAR(white_remaining(*resumed), white_left, 1) << "the restart cost White time";
    EXPECT_TRUE(bob->take("opponent_reconnected"));

    // It ends by two passes, counted, recorded and rated in the shared database.
    TestClient& black = alice_black ? *alice : *bob;
    TestClient& white = alice_black ? *bob : *alice;
    play(white, black, 15, 3);
    black.send(cloud::pass());
    ASSERT_TRUE(white.take("pass"));
    white.send(cloud::pass());
    ASSERT_TRUE(black.take("game_end"));
    for (auto* player : {alice.get(), bob.get()}) {
        EXPECT_TRUE(player->take("rating_update")) << player->handle() << " was not rated";
    }
    pqxx::connection db(database_);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    int records = 0;
    while (records == 0 && std::chrono::steady_clock::now() < deadline) {
        pqxx::nontransaction tx(db);
        records =
            tx.exec1("SELECT count(*) FROM game_records WHERE sgf LIKE '%B[dp]%'")[0].as<int>();
        if (records == 0) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(records, 1) << "the game's record is missing";
    pqxx::nontransaction tx(db);
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM users WHERE games > 0")[0].as<int>(), 2);
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM running_games")[0].as<int>(), 0);
}

TEST_F(ClusterTest, APlayerWhoseProcessStopsGoesOnPlayingFromAnother) {
    const auto alice_account = account("alice");
    const auto bob_account = account("bob");
    auto alice = online(alice_account, first_);
    auto bob = online(bob_account, second_);
    ASSERT_TRUE(sees_online(*bob, "alice"));
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(pairing.black);
    play(*pairing.black, *pairing.white, 3, 3);

    // Bob's process stops; his seat in the game on Alice's process is held for him.
    EXPECT_EQ(second_.stop(), 0);
    // Bob returns only after the server has noticed his absence, so that his new connection counts
    // as a return to a held seat.
    ASSERT_TRUE(alice->take("opponent_disconnected")) << "Alice was not told Bob is away";
    bob->disconnect();
    // The token came from a login on the process that has just stopped, and the first process must
    // accept it all the same.
    auto back = online(bob_account, first_);
    auto resume = back->take("game_resume");
    ASSERT_TRUE(resume) << "the game was not given back on the other process";
    // Exactly the one stone played before the stop.
    EXPECT_EQ(resume->at("moves").size(), 1u);
    EXPECT_TRUE(alice->take("opponent_reconnected"));
    // The pairing still points to Bob's old client, which is disconnected but not destroyed, so
    // the comparison holds. White is to move: if Bob was Black, Alice plays and his new client
    // receives; otherwise his new client plays.
    const bool bob_black = pairing.black == bob.get();
    play(bob_black ? *alice : *back, bob_black ? *back : *alice, 15, 15);
}

TEST_F(ClusterTest, AProcessThatVanishesEndsTheGamesItTookPartInWithoutAResult) {
    // One game runs on each process, each between a user of either.
    std::unique_ptr<TestClient> alice, bob;
    // This game runs on the first process, because Alice offered it there; the one Dave offers
    // below runs on the second.
    ASSERT_NO_FATAL_FAILURE(start_game_across(alice, bob));
    auto dave = online(account("dave"), second_);
    auto erin = online(account("erin"), first_);
    ASSERT_TRUE(sees_online(*erin, "dave"));
    auto second = start_game(*dave, *erin, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(second.black);
    // Dave's stone reaches Erin from the game's process, after the word that the game runs there.
    play(*second.black, *second.white, 3, 3);
    // With a stone from each colour, moves are known to pass both ways between the processes
    // before one is killed.
    play(*second.white, *second.black, 15, 15);

    // No goodbye: the heartbeat stops. It may only have lost Redis and told its users that
    // their games are over; both games end so on the process that is left.
    second_.kill_hard();
    // Erin and Alice are both on the surviving process: Erin's game ran on the killed one, while
    // Alice's ran here and lost its opponent.
    EXPECT_TRUE(erin->take("game_aborted")) << "the game on the vanished process hangs";
    EXPECT_TRUE(alice->take("game_aborted")) << "the game with its user goes on here";
    EXPECT_TRUE(sees_online(*alice, "bob", false));
    EXPECT_TRUE(sees_online(*alice, "dave", false));
    pqxx::connection db(database_);
    pqxx::nontransaction tx(db);
    // Covers all four players, so neither aborted game may have counted towards a rating.
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM users WHERE games > 0")[0].as<int>(), 0);
}

// Redis on another machine is set up to take TLS connections only, with a password: the two
// processes join it ("rediss://", the certificate checked) and a game runs across them.
class SecuredRedisClusterTest : public ClusterTest {
  protected:
    RedisTestServer& redis_server() override { return RedisTestServer::secured(); }
};

TEST_F(SecuredRedisClusterTest, TheServiceRunsOverARedisThatRequiresTlsAndAPassword) {
    ASSERT_EQ(redis_.rfind("rediss://", 0), 0u) << redis_;
    std::unique_ptr<TestClient> alice, bob;
    ASSERT_NO_FATAL_FAILURE(start_game_across(alice, bob));
    // Without TLS, or without the password, nobody gets in.
    std::string error;
    const auto port = std::to_string(RedisTestServer::secured().port());
    EXPECT_FALSE(server::cluster::RedisLink::connect(
        "redis://:" + std::string(RedisTestServer::kSecuredPassword) + "@127.0.0.1:" + port,
        error));
    EXPECT_FALSE(server::cluster::RedisLink::connect(
        "rediss://localhost:" + port + redis_.substr(redis_.find('/', 10)), error));
    EXPECT_FALSE(server::cluster::RedisLink::connect(
        "rediss://:" + std::string(RedisTestServer::kSecuredPassword) + "@localhost:" + port,
        error))
        << "a certificate that no trusted authority signed was taken";
}

}  // namespace
}  // namespace jorvo::test
