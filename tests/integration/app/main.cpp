/*
 * Runs the app tests around one game server and one QApplication that they share. The server must
 * be up before its port is exported and the tests start. The test result then passes through
 * end_after_background_work, which gives the exit code.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_test_support.h"
#include "base/background_work.h"
#include "test_files.h"
#include "ui/resource_paths.h"

namespace jorvo::apptest {
test::ServerProcess* shared_server = nullptr;
}  // namespace jorvo::apptest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Flag 0 keeps a platform the caller has already set, while the 1 for APPDATA replaces the
    // user's own folder.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    unsetenv("JORVO_ENV");

    static jorvo::test::ServerProcess server;
    // Test discovery only lists the tests; it needs no server.
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    if (!listing && !server.start()) {
        std::fprintf(stderr, "the game server did not start\n");
        return 1;
    }
    jorvo::apptest::shared_server = &server;
    setenv("JORVO_SERVER_HOST", "127.0.0.1", 1);
    setenv("JORVO_SERVER_PORT", std::to_string(server.port()).c_str(), 1);
    jorvo::set_ui_install_dir(JORVO_STAGE_DIR);
    QApplication app(argc, argv);
    return jorvo::end_after_background_work(RUN_ALL_TESTS(), std::chrono::seconds(60));
}
