// How a robot game ends with the default engine started as the client starts the robot's
// engine (KataGoGTP's launch and settings): a robot far behind resigns, and a robot whose
// opponent passes in a finished position passes back.

#include <gtest/gtest.h>

#include <string>

#include "engine/katago_gtp.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using testing::EngineSandbox;

constexpr double kLimit = 60;

void new_game(KataGoGTP& gtp) {
    for (const char* command : {"boardsize 19", "komi 6.5", "clear_board"}) {
        const auto answer = gtp.send_command(command, kLimit);
        ASSERT_TRUE(answer && answer->front() == '=') << command;
    }
}

std::string genmove(KataGoGTP& gtp, const char* colour) {
    return gtp.genmove(colour).value_or("no answer");
}

TEST(RobotEndings, ARobotFarBehindResigns) {
    EngineSandbox box;
    box.install_default_engine();
    KataGoGTP gtp(1, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    ASSERT_NO_FATAL_FAILURE(new_game(gtp));
    // Black takes 25 moves while the robot (White) passes: White is lost by far.
    for (int i = 0; i < 25; ++i) {
        ASSERT_NE(genmove(gtp, "B"), "no answer");
        ASSERT_TRUE(gtp.play("W", "pass"));
    }
    std::string answer;
    for (int turn = 0; turn < 80 && answer != "resign"; ++turn) {
        answer = genmove(gtp, "W");
        ASSERT_NE(answer, "no answer");
        if (answer != "resign") {
            ASSERT_NE(genmove(gtp, "B"), "no answer");
        }
    }
    EXPECT_EQ(answer, "resign") << "the lost robot played on";
    gtp.stop();
}

TEST(RobotEndings, ARobotPassesBackOnceNothingIsLeftToPlay) {
    EngineSandbox box;
    box.install_default_engine();
    KataGoGTP gtp(1, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    ASSERT_NO_FATAL_FAILURE(new_game(gtp));
    // The opponent only passes; the robot plays until the board is settled, then passes too.
    std::string answer;
    int stones = 0;
    for (int turn = 0; turn < 150 && answer != "pass"; ++turn) {
        answer = genmove(gtp, "B");
        ASSERT_NE(answer, "no answer");
        ASSERT_NE(answer, "resign");
        if (answer != "pass") {
            ++stones;
            ASSERT_TRUE(gtp.play("W", "pass"));
        }
    }
    EXPECT_EQ(answer, "pass") << "the robot never passed back";
    EXPECT_GT(stones, 5);
    gtp.stop();
}

}  // namespace
}  // namespace jorvo
