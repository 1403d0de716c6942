// The count, the win rate and the referee against the default engine, on finished games of the
// shared records.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>
#include <thread>

#include "core/gtp_vertex.h"
#include "engine/engine_pool.h"
#include "engine/katago_scoring.h"
#include "engine/referee_score.h"
#include "engine/referee_service.h"
#include "engine_test_support.h"
#include "http_fixture_server.h"

namespace jorvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::EngineSandbox;

// "B+13.50" → ("黒", 13.5)
std::pair<std::string, double> recorded_result(const std::string& re) {
    // The first character picks the side, so a result that does not begin with B is reported as
    // White's. substr(2) drops the letter and the plus sign: "B+13.50" leaves "13.50" for stod. A
    // record without a numeric margin, such as "B+R", would make stod throw, so only counted games
    // suit these tests.
    return {re[0] == 'B' ? "黒" : "白", std::stod(re.substr(2))};
}

// The margin of a result text such as "13目半勝ち".
double margin_of(const std::string& text) {
    // stod reads the leading number and stops at the first character that cannot belong to one, so
    // "6目半勝ち" gives 6 and the half-point mark then makes it 6.5. A text that does not start with a
    // number throws.
    const double whole = std::stod(text);
    return text.find("目半") != std::string::npos ? whole + 0.5 : whole;
}

// The explicit json::array matters: the JSON library reads a braced list of pairs whose first
// items are strings as an object, which would turn a list of moves into keys and values.
json move(const char* color, const char* vertex) {
    return json::array({color, vertex});
}

// Sends the moves through the same conversion the scoring code uses, so the referee sees the
// colours and vertices the local count is based on. The size is fixed at 19.
json referee_body(const MoveHistory& moves, double komi) {
    json list = json::array();
    for (const auto& [c, v] : _moves_to_katago(moves)) list.push_back(json::array({c, v}));
    return {{"moves", list}, {"komi", komi}, {"rules", "chinese"}, {"size", 19}};
}

// Games whose dead stones turn the simple count's winner around.
class FinishedGames : public ::testing::TestWithParam<const char*> {};

// The same game is counted in four ways: simply on the board, by the engine's raw score, by the
// client's full count and by the referee. The simple count has to be wrong about the winner for
// the later agreement to prove that dead stones were recognised.
TEST_P(FinishedGames, CountRecognisesDeadStonesAndTheRefereeAgrees) {
    const auto game = testing::load_shared_game(GetParam());
    const Grid board = testing::board_after(game.moves);
    const auto [winner, margin] = recorded_result(game.result);
    EngineSandbox box;
    box.install_default_engine();

    const CountResult simple = simple_area_count(board, game.komi, false);
    EXPECT_NE(simple.winner, winner) << "the fixture needs dead stones that matter";

    // A positive score_lead means Black is ahead, and ownership runs from Black's positive values
    // to White's negative ones. This is why the sign is compared with the recorded winner and only
    // the absolute value with the margin.
    auto score = _katago_score(game.moves, game.komi, 19, "chinese", box.env());
    ASSERT_EQ(score.ownership.size(), 361u);
    EXPECT_EQ(score.score_lead > 0, winner == "黒");
    EXPECT_NEAR(std::abs(score.score_lead), margin, 2.0);  // area and territory counts differ
    // The score is the count of the ownership it comes with.
    EXPECT_EQ(std::accumulate(score.ownership.begin(), score.ownership.end(), 0.0) - game.komi,
              score.score_lead);
    // Dead stones belong to the side that captured them.
    int dead = 0;
    // Ownership is a flat list in row order, while the board is indexed by row and then column: i
    // = 40 is row 2, column 2.
    for (int i = 0; i < 361; ++i) {
        const int stone = board[static_cast<std::size_t>(i / 19)][static_cast<std::size_t>(i % 19)];
        const double own = score.ownership[static_cast<std::size_t>(i)];
        // A stone counts as dead only when its point leans clearly to the other side. Values
        // between -0.5 and 0.5 are left out as unsettled, so they cannot satisfy the check below.
        if ((stone == BLACK && own < -0.5) || (stone == WHITE && own > 0.5)) ++dead;
    }
    EXPECT_GT(dead, 0);

    const CountResult counted =
        calculate_territory_chinese(board, game.komi, game.moves, "chinese", box.env());
    // The text is allowed to differ from the record by two points, but the fallback mark must be
    // absent. Otherwise a count made without the engine could pass for an engine result.
    EXPECT_EQ(counted.winner, winner);
    EXPECT_NEAR(margin_of(counted.result_text), margin, 2.0);
    EXPECT_EQ(counted.result_text.find("（簡易計算）"), std::string::npos);

    // The server's referee, on its own engine, gives both players the same count.
    AnalysisEnginePool pool({1, box.env()});
    // The comparison covers the whole JSON object, so the winner and text must match the client's
    // count exactly and an additional field in the answer would fail as well.
    const json answer = answer_referee_request(pool, referee_body(game.moves, game.komi));
    EXPECT_EQ(
        answer,
        (json{{"ok", true}, {"winner", counted.winner}, {"result_text", counted.result_text}}));
}

INSTANTIATE_TEST_SUITE_P(Shared, FinishedGames,
                         ::testing::Values("gnugo-0073.sgf", "gnugo-0074.sgf", "gnugo-0075.sgf"));

// Covers how the three scoring calls behave when no engine can be found: the full count falls back
// and marks its text, the raw score throws, and the win rate comes back with its fields empty.
TEST(Scoring, WithoutAnEngineTheBoardIsCountedAndTheFallbackNoted) {
    EngineSandbox box;  // an empty engine folder
    const Grid empty{};
    // Nobody owns a point on the empty board, so the komi alone decides: 0 - 7.5 gives White a win
    // by 7.5. The history is empty but present, which is enough to make the function try the
    // engine first.
    const CountResult fallback =
        calculate_territory_chinese(empty, 7.5, MoveHistory{}, "chinese", box.env());
    EXPECT_EQ(fallback, (CountResult{"白", "7目半勝ち（簡易計算）"}));
    const std::string log = testing::read_text(box.home_dir() / "jorvo_katago_log.txt");
    EXPECT_NE(log.find("\n--- KataGo score fallback "), std::string::npos);
    EXPECT_NE(
        log.find(" ---\nError: KataGoが見つかりません: " + (box.engine_dir() / "katago").string() +
                 "\nFalling back to simple counting (dead stones NOT detected)\n"),
        std::string::npos);
    // Without a history no engine is asked and nothing is marked.
    EXPECT_EQ(calculate_territory_chinese(empty, 7.5, std::nullopt, "chinese", box.env()),
              (CountResult{"白", "7目半勝ち"}));
    EXPECT_THROW(_katago_score({}, 7.5, 19, "chinese", box.env()), KataGoScoreError);
    const WinrateResult none = _katago_winrate({}, 7.5, 19, "chinese", box.env());
    EXPECT_FALSE(none.black || none.white || none.best_move);
}

TEST(Scoring, AnEngineThatDiesCountsOnTheBoardWithItsStderrLogged) {
    EngineSandbox box;
    box.install_fake_engine("die 1");
    // A whole-number komi also exercises the text without the half point: 6.0 must read "6目", not
    // "6目半".
    const CountResult counted =
        calculate_territory_chinese(Grid{}, 6.0, MoveHistory{}, "chinese", box.env());
    EXPECT_EQ(counted, (CountResult{"白", "6目勝ち（簡易計算）"}));
    const std::string log = testing::read_text(box.home_dir() / "jorvo_katago_log.txt");
    EXPECT_NE(log.find("Error: KataGoが予期せず終了しました"), std::string::npos);
}

TEST(Scoring, WinRateOfAPositionWithItsBestMove) {
    EngineSandbox box;
    box.install_default_engine();
    const auto game = testing::load_shared_game("gnugo-0002.sgf");
    // The iterator arithmetic needs a record of at least 40 moves; a shorter one would run past
    // its end.
    const MoveHistory opening(game.moves.begin(), game.moves.begin() + 40);
    const WinrateResult result = _katago_winrate(opening, game.komi, 19, "chinese", box.env());
    ASSERT_TRUE(result.black && result.white && result.best_move);
    // Both rates are rounded to one decimal, so each can be off by 0.05 and their sum by 0.1. The
    // extra 0.01 absorbs floating-point error. The next check requires the rounding itself: ten
    // times the rate must be a whole number.
    EXPECT_NEAR(*result.black + *result.white, 100.0, 0.11);
    EXPECT_EQ(std::round(*result.black * 10), *result.black * 10);
    EXPECT_EQ(gtp_vertex_to_coords(*result.best_move).kind, MoveAction::Move) << *result.best_move;
}

TEST(Referee, RefusesRequestsItCannotTrust) {
    EngineSandbox box;
    box.install_default_engine();
    AnalysisEnginePool pool({1, box.env()});
    // Covers bodies of the wrong shape, moves that are not pairs, unknown colours and vertices,
    // and values outside the accepted range. GTP column letters skip I, so "I5" names no point,
    // rows 0 and 20 lie off a 19-line board, and S18 is refused for size 9.
    const json bad[] = {
        json::array(),
        {{"komi", 7.5}},
        {{"moves", "B D4"}},
        {{"moves", json::array({json::array({"B", "D4", "x"})})}},
        {{"moves", json::array({move("X", "D4")})}},
        {{"moves", json::array({move("B", "I5")})}},
        {{"moves", json::array({move("B", "D0")})}},
        {{"moves", json::array({move("B", "D20")})}},
        {{"moves", json::array({move("B", "d4")})}},
        {{"moves", json::array({move("B", "D4\"},{\"id\":\"x")})}},
        {{"moves", json::array()}, {"komi", "7.5"}},
        {{"moves", json::array()}, {"komi", 1e9}},
        {{"moves", json::array()}, {"rules", "tromp-taylor"}},
        {{"moves", json::array()}, {"size", 25}},
        {{"moves", json::array({move("B", "S18")})}, {"size", 9}},
    };
    for (const auto& body : bad) {
        const json answer = answer_referee_request(pool, body);
        // The default of true makes an answer that lacks "ok" fail too, so a refusal must be
        // stated explicitly.
        EXPECT_EQ(answer.value("ok", true), false) << body.dump();
        EXPECT_TRUE(answer.contains("error")) << body.dump();
    }
    json long_game = {{"moves", json::array()}};
    // The loop includes its upper bound and therefore adds REFEREE_MAX_MOVES + 1 moves, the
    // shortest list that is over the limit.
    for (std::size_t i = 0; i <= REFEREE_MAX_MOVES; ++i)
        long_game["moves"].push_back(move("B", "pass"));
    EXPECT_EQ(answer_referee_request(pool, long_game).value("ok", true), false);
}

TEST(Referee, AnEngineBusyPastTheLimitIsAnsweredNotQueued) {
    EngineSandbox box;
    box.install_default_engine();
    AnalysisEnginePool pool({1, box.env()});
    // The pool has a single engine, so holding it here leaves none for the request below. That
    // request must give up after its 300 ms wait; the five-second bound leaves room for a slow
    // machine.
    auto held = pool.acquire(10s);
    ASSERT_TRUE(held);
    const auto start = std::chrono::steady_clock::now();
    RefereeLimits limits;
    limits.engine_wait = 300ms;
    const json answer = answer_referee_request(pool, {{"moves", json::array()}}, limits);
    EXPECT_EQ(answer, (json{{"ok", false}, {"error", "no engine available"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // A dead engine is replaced at the next acquisition.
    held->engine().stop();
    // The engine is stopped while still held and only then given back, so the pool has a dead
    // engine on its hands when the next request arrives. The judge's success shows that it was
    // replaced.
    held.reset();
    const json judged = answer_review_judge(pool, {{"moves", json::array()}, {"komi", 7.5}});
    ASSERT_EQ(judged.value("success", false), true) << judged.dump() << " / " << answer.dump();
    EXPECT_TRUE(judged["black"].is_number());
    EXPECT_GE(judged["black"].get<double>(), 0.0);
    EXPECT_LT(judged["black"].get<double>(), 50.0);  // the empty board: White has the komi
}

TEST(RefereeClient, AsksTheServerAndTakesOnlyACompleteAnswer) {
    using testing::FixtureResponse;
    json answer = {{"ok", true}, {"winner", "黒"}, {"result_text", "6目半勝ち"}};
    int status = 200;
    std::string raw;
    // The handler captures answer, status and raw by reference, so assigning to them changes the
    // next reply without restarting the server. They are declared first and thus outlive it. A
    // non-empty raw takes precedence over answer.
    testing::HttpFixtureServer server([&](const testing::FixtureRequest&) {
        FixtureResponse response;
        response.status = status;
        response.body = raw.empty() ? answer.dump() : raw;
        return response;
    });
    // Column 3, row 15 becomes D4, since rows count from the top: 19 - 15 = 4. The expected body
    // ends with the pass, so neither the resignation nor the stone recorded after it may be sent.
    const MoveHistory moves{MoveRecord::move(BLACK, 3, 15), MoveRecord::pass(WHITE),
                            MoveRecord::resign(BLACK), MoveRecord::move(WHITE, 0, 0)};
    // The base address is given with a trailing slash here and without one below; the path check
    // makes sure the slash is not doubled.
    auto result = server_referee_score(moves, 6.5, "japanese", 19, 10.0, server.base_url() + "/");
    EXPECT_EQ(result, (CountResult{"黒", "6目半勝ち"}));
    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/api/referee-score");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(json::parse(request.body),
              (json{{"moves", json::array({move("B", "D4"), move("W", "pass")})},
                    {"komi", 6.5},
                    {"rules", "japanese"},
                    {"size", 19}}));

    // Each body spoils one part of a good answer: an empty winner, a missing text, a false "ok",
    // or "success" in place of "ok".
    const json incomplete[] = {
        {{"ok", true}, {"winner", ""}, {"result_text", "6目半勝ち"}},
        {{"ok", true}, {"winner", "黒"}},
        {{"ok", false}, {"winner", "黒"}, {"result_text", "6目半勝ち"}},
        {{"success", true}, {"winner", "黒"}, {"result_text", "6目半勝ち"}},
    };
    for (const auto& body : incomplete) {
        answer = body;
        EXPECT_FALSE(server_referee_score(moves, 6.5, "chinese", 19, 10.0, server.base_url()))
            << body.dump();
    }
    raw = "not json";
    EXPECT_FALSE(server_referee_score(moves, 6.5, "chinese", 19, 10.0, server.base_url()));
    raw.clear();
    status = 500;
    EXPECT_FALSE(server_referee_score(moves, 6.5, "chinese", 19, 10.0, server.base_url()));
    EXPECT_FALSE(server_referee_score(moves, 6.5, "chinese", 19, 10.0, ""));
    // Nothing listens on this port, so the connection itself fails, and the client must report
    // that as no result.
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
    EXPECT_FALSE(server_referee_score(moves, 6.5, "chinese", 19, 5.0, nowhere));
}

}  // namespace
}  // namespace jorvo
