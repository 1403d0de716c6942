// A robot account logged in through the App: the server pairs it with a user who wants robot
// games, the App plays the account's side by itself with the staged engine through its board,
// and the engine stops with the App.

#include <QTest>
#include <algorithm>
#include <iterator>

#include "engine/katago_analysis.h"
#include "net/cloud_messages.h"
#include "offload_fixture.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

using PersonaTest = ServerRobotTest;

TEST_F(PersonaTest, ARobotAccountLoggedInThroughTheAppPlaysItsGameByItself) {
    keep_engine_speed(500);
    open_app(kRobotAccount);
    ASSERT_TRUE(app->_persona_bot_mode) << "the server's robot account did not play as one";

    test::TestClient& human = open_headless(fresh_handle("human"));
    human.send(cloud::set_ai_preference(true));
    auto offer = await(human, "match_offer",
                       [](const Json& m) { return m.value("from", "") == kRobotAccount; });
    ASSERT_TRUE(offer) << "the robot account was not offered to the user";
    human.send(cloud::match_accept(kRobotAccount, "1級", 1500));
    auto accepted = await(human, "match_accepted");
    ASSERT_TRUE(accepted);
    const bool human_black = cloud::read_match_accepted(*accepted).you_are_black;
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs))
        << "the robot account's game did not start on the App";
    EXPECT_TRUE(app->_persona_solo);
    EXPECT_FALSE(app->_ai_mode);

    // Each of the user's stones is answered by the App's own move.
    const Point candidates[] = {{3, 3}, {15, 15}, {3, 15}, {15, 3}, {9, 9}, {2, 9}, {16, 9}};
    std::size_t next = 0;
    int answers = 0;
    if (!human_black) {
        ASSERT_TRUE(await(human, "move")) << "the robot account did not open the game";
        ++answers;
    }
    while (answers < 3) {
        while (next < std::size(candidates) &&
               board().game.at(candidates[next].x, candidates[next].y) != EMPTY) {
            ++next;
        }
        ASSERT_LT(next, std::size(candidates));
        human.send(cloud::move(candidates[next].x, candidates[next].y));
        ASSERT_TRUE(await(human, "move")) << "the robot account did not answer move " << next;
        ++answers;
    }
    const int own = *board().my_color;
    EXPECT_EQ(std::count_if(board().game.move_history.begin(), board().game.move_history.end(),
                            [own](const MoveRecord& r) { return r.player == own; }),
              answers)
        << "the board does not hold the robot account's own stones";
    // The App's connection drops on the user's turn and the user plays meanwhile: the App gets
    // the game back after its new login and plays on without another move to wake it.
    // (Once the start's second attempt is spent, nothing else would wake it.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->_persona_solo_second_job.pending(); }, kWaitMs));
    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    const std::size_t before_drop = board().game.move_history.size();
    while (next < std::size(candidates) &&
           board().game.at(candidates[next].x, candidates[next].y) != EMPTY) {
        ++next;
    }
    ASSERT_LT(next, std::size(candidates));
    human.send(cloud::move(candidates[next].x, candidates[next].y));
    ASSERT_TRUE(await(human, "move")) << "the robot account did not play on after its new login";
    EXPECT_GT(board().game.move_history.size(), before_drop + 1);
    human.send(cloud::resign());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !board().net_mode; }, kWaitMs));

    // The engine is kept for the program's run and ends with the App.
    const std::shared_ptr<KataGoAnalysisEngine> engine = app->_persona_solo_engine;
    ASSERT_TRUE(engine && engine->alive());
    close_app();
    EXPECT_FALSE(engine->alive()) << "the robot account's engine was not stopped";
    EXPECT_TRUE(QTest::qWaitFor([] { return analysis_engine_children() == 0; }, kWaitMs))
        << "an analysis engine outlived the App";
}

}  // namespace
}  // namespace jorvo::online
