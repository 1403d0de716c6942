#pragma once
// The main of an online test program: an offscreen App with its own data folder, the staged game
// server prepared by the program, and the forwarder the App reaches it through.

#include <functional>

#include "server_process.h"

namespace jorvo::online {

// Writes the server's settings before it starts; false (having said why) stops the program.
using ServerPreparation = std::function<bool(test::ServerProcess& server)>;

int run_online_tests(int argc, char** argv, const ServerPreparation& prepare);

}  // namespace jorvo::online
