/*
 * Runs the tests against one game server, started once beforehand and reached through
 * `shared_server`; listing tests starts none, and a failed start ends the run with 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app_test_support.h"
#include "server_process.h"
#include "test_files.h"

namespace jorvo::apptest {
test::ServerProcess* shared_server = nullptr;
}  // namespace jorvo::apptest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    unsetenv("JORVO_ENV");
    // Static and built after `data`, so at exit it is destroyed before the folder.
    static jorvo::test::ServerProcess server;
    // Test discovery only lists the tests; it needs no server.
    if (!::testing::GTEST_FLAG(list_tests) && !server.start()) {
        std::fprintf(stderr, "the game server did not start\n");
        return 1;
    }
    jorvo::apptest::shared_server = &server;
    return RUN_ALL_TESTS();
}
