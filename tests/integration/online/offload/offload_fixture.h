#pragma once
// What the tests of robots the server hands to the App share.

#include <filesystem>
#include <string>

#include "robot_fixture.h"

namespace jorvo::online {

inline constexpr const char* kRobotAccount = "kata";

class ServerRobotTest : public RobotGameTest {
  protected:
    // The App's engine speed, kept for the engine of `engine_dir` (the staged one by default)
    // so that the App reports it at once (no benchmark).
    static void keep_engine_speed(double kata_vps, const std::filesystem::path& engine_dir = {});
    // Whether the server's log, within the wait, has a line naming `handle` and `text`.
    static bool server_logged(const std::string& handle, const std::string& text);
};

// The running engine processes in analysis mode that this test program started.
int analysis_engine_children();

}  // namespace jorvo::online
