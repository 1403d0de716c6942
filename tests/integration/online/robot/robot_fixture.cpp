/*
 * Runs robot games through the App's own widgets against an engine folder that each test chooses.
 * SetUp keeps the current engine environment and TearDown puts it back, so a test may switch
 * folders freely in between. The folder is chosen before the App opens; then the challenge is
 * accepted, the engine waited for, and turns alternate between robot_to_move with wait_past and
 * click_free_point.
 */
#include "robot_fixture.h"

#include <unistd.h>

#include <QTest>
#include <fstream>
#include <sstream>

#include "base/environment.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/widgets/glossy_pill_button.h"

namespace jorvo::online {

namespace fs = std::filesystem;

void RobotGameTest::SetUp() {
    saved_environment_ = engine_environment();
    use_engine_dir(fs::path(JORVO_STAGE_DIR) / "katago");
}

void RobotGameTest::TearDown() {
    OnlineTest::TearDown();
    set_engine_environment(saved_environment_);
}

void RobotGameTest::use_engine_dir(const fs::path& dir) {
    set_engine_environment(
        EngineEnvironment{dir, home_.path(), APP_DATA_DIR_NAME(), API_BASE_URL()});
}

fs::path RobotGameTest::fake_engine_dir(const std::string& mode, bool with_engine,
                                        bool with_model) {
    // The counter is raised first, giving engine1, engine2 and so on; a fresh folder matters
    // because copy_file throws when its target exists.
    const fs::path dir = engines_.path() / ("engine" + std::to_string(++fake_dirs_));
    fs::create_directories(dir);
    if (with_engine) fs::copy_file(FAKE_KATAGO_PATH, dir / "katago");
    if (with_model) std::ofstream(dir / "model.bin") << "not a network\n";
    std::ofstream(dir / "fake_mode") << mode << "\n";
    return dir;
}

nlohmann::json RobotGameTest::accept_robot_challenge() {
    const auto lists_robot = [&] {
        if (!app->_current_offer_dialog || !app->_current_offer_dialog->isVisible()) return false;
        for (const nlohmann::json& offer : app->_current_offer_dialog->get_offers()) {
            if (offer.value("name", "") == kRobot) return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(lists_robot, kWaitMs)) << "no challenge of the robot";
    // A failed EXPECT does not stop the function, so the dialog is checked again before it is
    // dereferenced; the caller then gets a null record.
    if (!lists_robot()) return nullptr;
    MatchOfferDialog& dialog = *app->_current_offer_dialog;
    nlohmann::json record;
    for (const nlohmann::json& offer : dialog.get_offers()) {
        // Copied before the accept click, so the record does not depend on the dialog afterwards.
        if (offer.value("name", "") == kRobot) record = offer;
    }
    dialog.select_key(kRobot);
    QTest::mouseClick(dialog.accept_button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs))
        << "the robot game did not start";
    return record;
}

void RobotGameTest::wait_engine_ready() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_ai_katago != nullptr; }, kWaitMs))
        << "the robot's engine never became ready";
}

bool RobotGameTest::robot_to_move() const {
    const GoBoard& b = *app->go_board;
    return app->_ai_color && *app->_ai_color == b.game.current_player && !b.game.game_over;
}

void RobotGameTest::click_free_point() {
    const Point candidates[] = {{9, 9}, {3, 15}, {15, 3}, {2, 2}, {16, 16}, {9, 2}, {2, 9}};
    for (const Point& p : candidates) {
        if (board().game.at(p.x, p.y) == EMPTY) return click_point(p.x, p.y);
    }
    ADD_FAILURE() << "no free point left to click";
}

bool RobotGameTest::wait_past(std::size_t moves) {
    return QTest::qWaitFor(
        [&] { return board().game.game_over || board().game.move_history.size() > moves; },
        kWaitMs);
}

int gtp_engine_children() {
    return engine_children("gtp");
}

}  // namespace jorvo::online
