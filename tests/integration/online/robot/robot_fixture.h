#pragma once
// Robot games on the online fixture: the App accepts the robot's challenge in its offers dialog
// and plays against the engine of a chosen engine folder (the staged default engine, or the
// fake engine for the faults).

#include <filesystem>
#include <string>

#include "engine/engine_environment.h"
#include "online_fixture.h"
#include "test_files.h"

namespace jorvo::online {

inline constexpr const char* kRobot = "AIロボ10級";

class RobotGameTest : public OnlineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The engine folder the App's robot engine is started from.
    void use_engine_dir(const std::filesystem::path& dir);
    // A fresh folder with the fake engine as `katago` (when `with_engine`), a model file (when
    // `with_model`) and its behaviour in `fake_mode`.
    std::filesystem::path fake_engine_dir(const std::string& mode, bool with_engine = true,
                                          bool with_model = true);

    // Waits for the robot's challenge in the App's offers dialog and accepts it there; the
    // game is on the board afterwards. The offer's record is returned.
    nlohmann::json accept_robot_challenge();
    // Waits until the robot's engine passed its start-up checks.
    void wait_engine_ready();
    bool robot_to_move() const;
    // Clicks the first of a few points spread over the board that is still empty.
    void click_free_point();
    // Waits until the position has more than `moves` moves or the game is over.
    bool wait_past(std::size_t moves);

    jorvo::testing::TempDir home_;
    jorvo::testing::TempDir engines_;
    EngineEnvironment saved_environment_;
    int fake_dirs_ = 0;
};

// The running engine processes in GTP mode that this test program started.
int gtp_engine_children();

}  // namespace jorvo::online
