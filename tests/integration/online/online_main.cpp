/*
 * Sets up everything an online test run needs, then runs the tests. The server is prepared and
 * started first, because the forwarder is built on its port, and the host and port variables then
 * name the forwarder. Two globals hand both objects to the tests. A failed step returns 1 before
 * any test runs.
 */
#include "online_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/background_work.h"
#include "online_fixture.h"
#include "tcp_forwarder.h"
#include "test_files.h"
#include "ui/resource_paths.h"

namespace jorvo::online {

test::ServerProcess* shared_server = nullptr;
test::TcpForwarder* forwarder = nullptr;

int run_online_tests(int argc, char** argv, const ServerPreparation& prepare) {
    ::testing::InitGoogleTest(&argc, argv);
    // The last argument 0 keeps a value the caller has already set; the 1 used below replaces it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    unsetenv("JORVO_ENV");

    // Test discovery only lists the tests; it needs no server.
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    // Static, so the shared pointer stays valid after this function returns; the forwarder, built
    // later, is destroyed first.
    static test::ServerProcess server;
    if (!listing) {
        if (!prepare(server)) return 1;
        if (!server.start()) {
            std::fprintf(stderr, "the staged game server did not start (%s)\n",
                         test::server_binary().c_str());
            return 1;
        }
    }
    shared_server = &server;
    // The controller reaches the server (WebSocket and HTTP alike) only through the forwarder.
    static test::TcpForwarder relay(server.port());
    if (!listing && relay.port() == 0) {
        std::fprintf(stderr, "the forwarder could not listen\n");
        return 1;
    }
    forwarder = &relay;
    setenv("JORVO_SERVER_HOST", "127.0.0.1", 1);
    setenv("JORVO_SERVER_PORT", std::to_string(relay.port()).c_str(), 1);
    set_ui_install_dir(JORVO_STAGE_DIR);
    QApplication app(argc, argv);
    return end_after_background_work(RUN_ALL_TESTS(), std::chrono::seconds(60));
}

}  // namespace jorvo::online
