// How long the user waits for the AI robot: from the click on the App's board until the robot's
// stone is on it, in a robot game on the real server with the staged default engine, at each
// strength the engine knows. Beside it, in the same run and on the same positions, GNU Go driven
// directly at the level the adapter maps that strength to, and the ratio of the two: what the
// App, the engine worker and the adapter add to the engine's own thinking.
//
// Usage: robot_move_bench [answers per strength]   (default 10)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/environment.h"
#include "board_fixture.h"
#include "core/gtp_vertex.h"
#include "engine/child_process.h"
#include "engine/engine_environment.h"
#include "gtp_pipe.h"
#include "server_process.h"
#include "test_files.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/resource_paths.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/rounded_entry.h"

namespace {

namespace fs = std::filesystem;
using namespace jorvo;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr const char* kRobot = "AIロボ初段";
constexpr const char* kUser = "bench_user";
constexpr const char* kPassword = "bench-pass-1";
constexpr int kWaitMs = 120000;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "robot_move_bench: %s\n", why.c_str());
    std::exit(1);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One strength: the visits the robot is configured with and the GNU Go level the adapter's
// table maps them to.
struct Strength {
    int visits;
    int level;
};

// Every level of the staged adapter's table, each at the most visits that still map to it.
std::vector<Strength> strengths_of_staged_engine() {
    std::ifstream in(fs::path(JORVO_STAGE_DIR) / "katago" / "model.bin");
    const Json model = Json::parse(in, nullptr, false);
    if (!model.is_object() || !model.contains("levels_by_max_visits")) {
        fail("the staged engine's model.bin has no level table");
    }
    std::vector<Strength> out;
    int last_bound = 0;
    for (const Json& pair : model["levels_by_max_visits"]) {
        last_bound = pair.at(0).get<int>();
        out.push_back({last_bound, pair.at(1).get<int>()});
    }
    out.push_back({last_bound * 2, model.value("top_level", 10)});
    return out;
}

// GNU Go spoken to directly, mirroring the game's moves.
class DirectGnuGo {
  public:
    explicit DirectGnuGo(int level) : pipe_(bench::direct_gnugo_spec(level)) {
        command("boardsize 19");
        command("clear_board");
    }
    std::string command(const std::string& cmd) { return pipe_.command(cmd); }
    void play(const MoveRecord& move) {
        const std::string colour = move.player == BLACK ? "B" : "W";
        const std::string vertex =
            move.action == MoveAction::Move ? coords_to_gtp_vertex(move.x, move.y) : "pass";
        command("play " + colour + " " + vertex);
    }

  private:
    bench::GtpPipe pipe_;
};

struct Samples {
    std::vector<double> robot_s;
    std::vector<double> gnugo_s;
};

GoBoard& board_of(App& app) {
    return *app.go_board;
}

void accept_robot_challenge(App& app) {
    const auto lists_robot = [&] {
        if (!app._current_offer_dialog) return false;
        for (const Json& offer : app._current_offer_dialog->get_offers()) {
            if (offer.value("name", "") == kRobot) return true;
        }
        return false;
    };
    if (!QTest::qWaitFor(lists_robot, kWaitMs)) fail("the robot never challenged the App");
    app._current_offer_dialog->select_key(kRobot);
    app._current_offer_dialog->_on_accept();
    if (!QTest::qWaitFor([&] { return app.go_board->net_mode && app._ai_katago != nullptr; },
                         kWaitMs)) {
        fail("the robot game did not start with a ready engine");
    }
}

bool wait_history(const GoBoard& board, std::size_t size) {
    return QTest::qWaitFor(
        [&] { return board.game.game_over || board.game.move_history.size() >= size; }, kWaitMs);
}

// Clicks the first empty point of a spread that the board takes; false when none does.
bool click_some_point(GoBoard& board) {
    static const Point spread[] = {{3, 3}, {15, 15}, {3, 15},  {15, 3},  {9, 9},  {9, 3},
                                   {3, 9}, {15, 9},  {9, 15},  {5, 12},  {12, 5}, {13, 13},
                                   {5, 5}, {13, 5},  {5, 13},  {7, 16},  {16, 7}, {2, 7},
                                   {7, 2}, {11, 16}, {16, 11}, {2, 11},  {11, 2}, {10, 10},
                                   {8, 8}, {10, 8},  {8, 10},  {17, 17}, {1, 1},  {1, 17}};
    const std::size_t before = board.game.move_history.size();
    for (const Point& p : spread) {
        if (board.game.at(p.x, p.y) != EMPTY) continue;
        QTest::mouseClick(board.canvas, Qt::LeftButton, {},
                          test::pixel_of(board, p.x, p.y).toPoint());
        if (board.game.move_history.size() == before + 1) return true;
    }
    return false;
}

// A loopback port free now. Every strength has a server of its own (the robots are read at the
// start), all on this port, since the App reads the server's address once per process.
unsigned short free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        fail("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

// One robot game at one strength: `answers` robot moves timed from the user's click, and GNU Go
// timed on the very position of each.
void measure(const Strength& strength, unsigned short port, int answers, Samples& samples) {
    test::ServerProcess server;
    const auto made = server.admin(
        {"create-user", kRobot, "--robot", "--elo", "2100", "--email", "robot@example.com"},
        "robot-password\n");
    if (made.exit_code != 0) fail("the robot account was not made: " + made.output);
    if (!test::create_user(server, kUser, kPassword, 2100)) fail("no user account");
    std::ofstream(server.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
    const Json config = {{"robot_challenge_interval_sec", 1},
                         {"robots", {{kRobot, {{"visits", strength.visits}}}}}};
    std::ofstream(server.data_dir() / "server_config.json") << config.dump();
    if (!server.start({"--port", std::to_string(port)})) fail("the game server did not start");

    App app;
    app.login_screen->login_handle->set(kUser);
    app.login_screen->login_password->set(kPassword);
    app.login_screen->_do_login();
    if (!QTest::qWaitFor([&] { return app.go_board && app.cloud_connected(); }, kWaitMs)) {
        fail("the App did not log in");
    }
    accept_robot_challenge(app);
    GoBoard& board = board_of(app);
    DirectGnuGo gnugo(strength.level);
    const int robot = *app._ai_color;
    const std::string robot_colour = robot == BLACK ? "B" : "W";
    std::size_t mirrored = 0;
    const auto mirror = [&] {
        for (; mirrored < board.game.move_history.size(); ++mirrored) {
            gnugo.play(board.game.move_history[mirrored]);
        }
    };
    if (robot == BLACK && !wait_history(board, 1)) fail("the robot never opened");
    for (int i = 0; i < answers && !board.game.game_over; ++i) {
        mirror();
        const std::size_t before = board.game.move_history.size();
        const Clock::time_point clicked = Clock::now();
        if (!click_some_point(board)) break;
        if (!wait_history(board, before + 2)) fail("the robot never answered");
        if (board.game.game_over) break;
        samples.robot_s.push_back(seconds_since(clicked));
        // GNU Go on the position the robot answered.
        gnugo.play(board.game.move_history[before]);
        const Clock::time_point asked = Clock::now();
        gnugo.command("genmove " + robot_colour);
        samples.gnugo_s.push_back(seconds_since(asked));
        gnugo.command("undo");
        mirrored = before + 1;
    }
    app._on_app_close();
    server.stop();
}

double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int answers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    setenv("HOME", data.path().c_str(), 1);
    unsetenv("JORVO_ENV");
    setenv("JORVO_SERVER_HOST", "127.0.0.1", 1);
    const unsigned short port = free_port();
    setenv("JORVO_SERVER_PORT", std::to_string(port).c_str(), 1);
    set_ui_install_dir(JORVO_STAGE_DIR);
    set_engine_environment(EngineEnvironment{fs::path(JORVO_STAGE_DIR) / "katago", data.path(),
                                             APP_DATA_DIR_NAME(), API_BASE_URL()});
    QApplication application(argc, argv);

    std::printf(
        "Robot move latency (user's click -> robot's stone on the App's board), %d answers "
        "per strength,\nbeside GNU Go answering the same positions directly at the same "
        "level\n",
        answers);
    std::printf("  %6s %5s  %-34s %-10s %s\n", "visits", "level", "robot (App + worker + adapter)",
                "gnugo", "ratio of medians");
    for (const Strength& strength : strengths_of_staged_engine()) {
        Samples samples;
        try {
            measure(strength, port, answers, samples);
        } catch (const std::exception& e) {
            fail(std::string("gnugo: ") + e.what());
        }
        const double robot_median = median_of(samples.robot_s);
        const double gnugo_median = median_of(samples.gnugo_s);
        const double robot_max =
            samples.robot_s.empty()
                ? 0
                : *std::max_element(samples.robot_s.begin(), samples.robot_s.end());
        std::printf("  %6d %5d  median %6.3f s max %6.3f s (%2zu)  %6.3f s   %5.2fx\n",
                    strength.visits, strength.level, robot_median, robot_max,
                    samples.robot_s.size(), gnugo_median,
                    gnugo_median > 0 ? robot_median / gnugo_median : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
