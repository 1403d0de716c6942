// A robot game with an engine as strict as a real KataGo in the engine folder: it refuses to
// start on any command line or setting a real one refuses, and refuses the commands a real one
// refuses. The App must start it, tell it the clock and play the game without a refusal.

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "robot_fixture.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(RobotGameTest, AnEngineAsStrictAsARealKataGoPlaysTheRobotGameWithoutARefusal) {
    const fs::path dir = engines_.path() / "strict";
    fs::create_directories(dir);
    fs::copy_file(STRICT_KATAGO_PATH, dir / "katago");
    std::ofstream(dir / "model.bin") << "network\n";
    use_engine_dir(dir);

    const std::string me = fresh_handle("nagi");
    make_account(me, 1500);
    open_app(me);
    app->show_winrate_on = false;  // only the game engine here; no analysis beside it
    // No main time: the clocks are in byoyomi from the first move, so the remaining time the
    // App tells the engine carries byoyomi stones, which an engine only takes once it knows
    // the time control.
    app->_ws->save("bot_main_time__" + me, "0分");
    app->_ws->save("bot_byo_time__" + me, "60秒");
    app->_ws->save("bot_byo_periods__" + me, "3回");
    app->_send_bot_conditions_to_server();
    accept_robot_challenge();
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    const int robot = *app->_ai_color;

    int robot_stones = 0;
    for (int turn = 0; turn < 40 && !board().game.game_over && (robot_stones < 4 || !app_to_move());
         ++turn) {
        const std::size_t before = board().game.move_history.size();
        if (robot_to_move()) {
            ASSERT_TRUE(wait_past(before)) << "the robot did not answer";
            const MoveRecord& last = board().game.move_history.back();
            if (last.player == robot && last.action == MoveAction::Move) ++robot_stones;
            continue;
        }
        click_free_point();
        ASSERT_EQ(board().game.move_history.size(), before + 1);
    }
    EXPECT_GE(robot_stones, 4);
    ASSERT_TRUE(app_to_move());
    QTest::mouseClick(board().btn_resign, Qt::LeftButton);
    auto* yes = board().canvas->findChild<QPushButton*>("resignYes");
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return gtp_engine_children() == 0; }, kWaitMs));

    const std::string complaints = file_text(dir / "strict_log");
    EXPECT_EQ(complaints.find("refused"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("started in"), std::string::npos) << complaints;
}

}  // namespace
}  // namespace jorvo::online
