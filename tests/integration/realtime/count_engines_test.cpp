// The server's own count of a game ended by two passes runs on engines of its own: a stranger
// who keeps the referee endpoint's engine busy past any wait (here a test engine that takes
// 60 s over every long move list) does not keep the game from its count and its ratings.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/go_game.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "net/http_client.h"
#include "realtime_fixture.h"
#include "test_files.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;
namespace fs = std::filesystem;

// A referee request of 200 passes: legal, long, and slow for the test engine below.
Json long_referee_body() {
    Json moves = Json::array();
    for (int i = 0; i < 200; ++i) moves.push_back(Json::array({i % 2 ? "W" : "B", "pass"}));
    return {{"moves", moves}, {"komi", 6.5}, {"rules", "chinese"}, {"size", 19}};
}

double stored_rating(const ServerProcess& server, const std::string& handle) {
    SQLite::Database db((server.data_dir() / "jorvo_server.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT elo FROM users WHERE handle_name = ?");
    query.bind(1, handle);
    return query.executeStep() ? query.getColumn(0).getDouble() : -1;
}

TEST(CountEngines, AGameIsCountedWhileTheRefereeEndpointIsFlooded) {
    jorvo::testing::TempDir engine_dir;
    fs::copy_file(FAKE_KATAGO_PATH, engine_dir.path() / "katago");
    std::ofstream(engine_dir.path() / "model.bin") << "fake\n";
    // Any count is a clear win for White; a long move list keeps the engine for a minute.
    std::ofstream(engine_dir.path() / "fake_mode") << "slow_after 20 60000\n";
    std::ofstream(engine_dir.path() / "canned.jsonl")
        << R"({"rootInfo": {"scoreLead": -20.0, "winrate": 0.05}, "moveInfos": []})"
        << "\n";
    ServerProcess server;
    ASSERT_TRUE(server.start(
        {"--engine-dir", engine_dir.path().string(), "--engines", "1", "--count-engines", "1"}));

    std::vector<std::unique_ptr<TestClient>> players;
    for (const char* handle : {"kuro", "shiro"}) {
        ASSERT_TRUE(create_user(server, handle, kTestPassword));
        const auto login = net::api_login(server.base_url(), handle, kTestPassword);
        ASSERT_TRUE(login.success()) << login.message();
        players.push_back(
            std::make_unique<TestClient>("ws://127.0.0.1:" + std::to_string(server.port()), handle,
                                         login.body.value("token", "")));
        players.back()->connect();
        ASSERT_TRUE(players.back()->wait_connected());
    }

    // The flood: its first request holds the referee's only engine for longer than anyone
    // waits for it, and the others queue behind it. The test stops listening after a moment.
    std::vector<std::thread> flood;
    for (int i = 0; i < 3; ++i) {
        flood.emplace_back([&] {
            net::http_post_json(server.base_url() + "/api/referee-score", long_referee_body(), 3);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const Pairing game = start_game(*players[0], *players[1], byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(game.black);
    GoGame board;
    for (const Point stone : {Point{3, 3}, Point{15, 15}, Point{15, 3}, Point{3, 15}}) {
        TestClient& mover = board.current_player == BLACK ? *game.black : *game.white;
        TestClient& other = board.current_player == BLACK ? *game.white : *game.black;
        mover.send(cloud::move(stone.x, stone.y));
        ASSERT_TRUE(other.take("move"));
        ASSERT_TRUE(board.place_stone(stone.x, stone.y).ok);
    }
    game.black->send(cloud::pass());
    ASSERT_TRUE(game.white->take("pass"));
    game.white->send(cloud::pass());
    ASSERT_TRUE(game.black->take("game_end"));

    // Only a count gives this game a result, and with it the ratings.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (stored_rating(server, game.white->handle()) == 1500 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(stored_rating(server, game.white->handle()), 1516) << "the game was not counted";
    EXPECT_EQ(stored_rating(server, game.black->handle()), 1484);
    for (auto& thread : flood) thread.join();
    // The referee's engine would sleep for a minute more; the test does not wait for it.
    server.kill_hard();
}

}  // namespace
}  // namespace jorvo::test
