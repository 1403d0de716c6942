// A newcomer's ./run: on a display (Xvfb here) it sets up, starts a game server on loopback
// with its data in the user's data folder, and brings up the login window; when the run is
// stopped, the server it started stops too.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/boot.h"
#include "app_test_support.h"
#include "test_files.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using namespace apptest;

bool port_answers(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

template <class Predicate>
bool wait_until(Predicate done, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// An X server of its own; its display number comes back through -displayfd.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const fs::path& folder) {
        const fs::path number_file = folder / "display";
        child_ = spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp"},
                       {}, number_file);
        // The file takes the server's complaints too (displays already taken, when other
        // servers run): the number is the line that holds nothing else.
        wait_until(
            [&] {
                std::ifstream in(number_file);
                std::string line;
                while (std::getline(in, line)) {
                    if (!line.empty() &&
                        line.find_first_not_of("0123456789") == std::string::npos) {
                        display_ = ":" + line;
                    }
                }
                return !display_.empty();
            },
            60);
    }
    ~VirtualDisplay() {
        if (child_) terminate(child_.pid);
    }
    const std::string& name() const { return display_; }

  private:
    Spawned child_;
    std::string display_;
};

TEST(RunScriptTest, NewcomerRunReachesTheLoginWindow) {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xdotool")) {
        GTEST_SKIP() << "Xvfb and xdotool come with scripts/bootstrap";
    }
    testing::TempDir work;
    const fs::path appdata = work.path() / "appdata";
    fs::create_directories(appdata);
    VirtualDisplay display(work.path());
    ASSERT_FALSE(display.name().empty());
    const unsigned short port = free_port();

    const Spawned run =
        spawn({std::string(JORVO_SOURCE_DIR) + "/run", "--build-dir", JORVO_BINARY_DIR},
              {{"APPDATA", appdata.string()},
               {"DISPLAY", display.name()},
               {"JORVO_SERVER_PORT", std::to_string(port)},
               {"JORVO_SERVER_HOST", ""},
               {"JORVO_ENV", ""},
               {"QT_QPA_PLATFORM", ""},
               {"SDL_AUDIODRIVER", "dummy"}},
              work.path() / "run_output.txt");
    ASSERT_TRUE(run);
    const fs::path boot_log = appdata / "JorvoGo" / boot::BOOT_LOG_NAME;
    const bool visible = wait_until(
        [&] {
            for (const auto& line : read_lines(boot_log)) {
                if (boot_tag(line) == "app-constructed (login visible)") return true;
            }
            return false;
        },
        800);
    ASSERT_TRUE(visible) << testing::read_whole_file(work.path() / "run_output.txt");

    // The server ./run started answers on the port, with its data in the user's data folder.
    EXPECT_TRUE(port_answers(port));
    EXPECT_TRUE(fs::exists(appdata / "JorvoGo" / "server"));

    // The login window is mapped on the display under the program's title.
    const fs::path found = work.path() / "xdotool.txt";
    const Spawned search =
        spawn({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "瑞盤"},
              {{"DISPLAY", display.name()}}, found);
    const auto searched = wait_for_exit(search.pid, 120);
    if (!searched) terminate(search.pid);
    EXPECT_EQ(searched.value_or(-1), 0) << testing::read_whole_file(found);
    EXPECT_FALSE(testing::read_whole_file(found).empty());

    terminate(run.pid, 60);
    EXPECT_TRUE(wait_until([&] { return !port_answers(port); }, 60))
        << testing::read_whole_file(work.path() / "run_output.txt");
}

}  // namespace
}  // namespace jorvo
