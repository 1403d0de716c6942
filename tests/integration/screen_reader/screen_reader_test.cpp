// The staged client as a screen reader meets it, under Xvfb with AT-SPI on a session bus of the
// test's own: every button and field of the login screen, the game screen and the offers window
// has a role and a name in the player's language (English here), the board is a 19 × 19 table
// whose cursor cell names its point and stone, and the opponent's move, like the offer before
// it, is announced. Logging in, accepting the offer and (as Black) playing go through AT-SPI
// alone; only the cursor keys come from the X keyboard.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app_test_support.h"
#include "at_spi_client.h"
#include "core/move.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "test_client.h"
#include "test_files.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using namespace apptest;
using namespace std::chrono_literals;
using State = AtSpiClient::State;

constexpr const char* kPassword = "reader-pass-7";
constexpr auto kLimit = 60s;

// Polls until `done` holds, for at most `limit`.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

std::string text_of(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first line of a child's output that starts with `prefix` (its warnings come in the same
// file), once it has written it.
std::string line_of(const fs::path& file, const std::string& prefix, std::chrono::seconds limit) {
    std::string found;
    wait_until(
        [&] {
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

// A display number no X server on this machine uses now (no lock file, no socket). Xvfb's own
// choice is not taken: it may settle on a number whose socket another server still holds in the
// abstract namespace, and the client would then open its windows there.
std::string free_display() {
    for (int i = 0; i < 200; ++i) {
        const int n = 150 + (static_cast<int>(getpid()) + i) % 200;
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X" + number + "-lock") && !fs::exists("/tmp/.X11-unix/X" + number)) {
            return number;
        }
    }
    return {};
}

class Child {
  public:
    Child() = default;
    explicit Child(Spawned spawned) : spawned_(spawned) {}
    Child(Child&& other) noexcept : spawned_(std::exchange(other.spawned_, {})) {}
    Child& operator=(Child&& other) noexcept {
        std::swap(spawned_, other.spawned_);
        return *this;
    }
    ~Child() {
        if (spawned_) terminate(spawned_.pid, 5);
    }
    pid_t pid() const { return spawned_.pid; }

  private:
    Spawned spawned_;
};

// Runs a short command to its end; true when it succeeded.
bool run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
         const fs::path& output) {
    const Spawned child = spawn(args, env, output);
    return child && wait_for_exit(child.pid, 30) == 0;
}

// Hiragana, katakana or CJK ideographs: text that is not English.
bool has_japanese(const std::string& text) {
    const QString s = QString::fromStdString(text);
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30ff) || (u >= 0x4e00 && u <= 0x9fff)) return true;
    }
    return false;
}

bool is_control(const std::string& role) {
    static const std::set<std::string> controls = {
        "push button", "toggle button", "check box", "radio button", "text",   "password text",
        "combo box",   "spin button",   "link",      "table",        "slider", "menu item"};
    return controls.count(role) > 0;
}

// Every button and field shown has a role and a name, and the name is in English. Returns the
// faults, one per line.
std::string unnamed_controls(const std::vector<AccessibleNode>& nodes) {
    std::string faults;
    for (const AccessibleNode& node : nodes) {
        if (!is_control(node.role)) continue;
        if (node.name.empty()) {
            faults += "a " + node.role + " without a name\n";
        } else if (has_japanese(node.name)) {
            faults += "a " + node.role + " named in Japanese: \"" + node.name + "\"\n";
        }
    }
    return faults;
}

const AccessibleNode* find(const std::vector<AccessibleNode>& nodes, const std::string& role,
                           const std::string& name) {
    for (const AccessibleNode& node : nodes) {
        if (node.role == role && node.name == name) return &node;
    }
    return nullptr;
}

std::string dump(const std::vector<AccessibleNode>& nodes) {
    std::string text;
    for (const AccessibleNode& node : nodes) text += "  " + node.role + " \"" + node.name + "\"\n";
    return text;
}

TEST(ScreenReaderTest, NamesEveryControlReportsTheCursorAndAnnouncesTheOpponentsMove) {
    const std::string missing = missing_accessibility_tools();
    ASSERT_TRUE(missing.empty()) << "AT-SPI is missing on this machine:" << missing
                                 << " run scripts/bootstrap";
    testing::TempDir work;

    const std::string reader = "reader_a11y";
    const std::string opponent = "peer_a11y";
    ASSERT_TRUE(create_user(reader, kPassword, "en", 1500));
    ASSERT_TRUE(create_user(opponent, kPassword, "en", 1500));

    // An X display and a session bus of the test's own; AT-SPI's bus comes up on demand.
    const std::string display_number = free_display();
    ASSERT_FALSE(display_number.empty()) << "no free X display number";
    Child display(spawn(
        {"/usr/bin/Xvfb", ":" + display_number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        {}, work.path() / "display.txt"));
    ASSERT_TRUE(wait_until([&] { return fs::exists("/tmp/.X11-unix/X" + display_number); }, 30s))
        << "Xvfb did not start: " << text_of(work.path() / "display.txt");
    const std::string display_name = ":" + display_number;
    // The accessibility bus the session bus starts gets its socket in a runtime folder of the
    // test's own, not in the one every session of this user shares.
    const fs::path runtime = work.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    Child bus(spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
                    {{"XDG_RUNTIME_DIR", runtime.string()}, {"DISPLAY", display_name}},
                    work.path() / "bus.txt"));
    const std::string bus_address = line_of(work.path() / "bus.txt", "unix:", 30s);
    ASSERT_FALSE(bus_address.empty()) << "the session bus did not start";

    // The client in English, with its screen-reader bridge on from the start.
    const fs::path appdata = work.path() / "appdata";
    fs::create_directories(appdata / "JorvoGo");
    std::ofstream(appdata / "JorvoGo" / "igo_config.json") << R"({"language": "en"})";
    const std::map<std::string, std::string> client_env = {
        {"APPDATA", appdata.string()},
        {"JORVO_SERVER_HOST", "127.0.0.1"},
        {"JORVO_SERVER_PORT", std::to_string(shared_server->port())},
        {"JORVO_ENV", ""},
        {"DISPLAY", display_name},
        {"DBUS_SESSION_BUS_ADDRESS", bus_address},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
        {"QT_QPA_PLATFORM", "xcb"},
        {"SDL_AUDIODRIVER", "dummy"}};
    // The accessibility bus, started by the session bus on this first call; the test fails here,
    // saying so, when it does not come up (the client library would end the process instead).
    const std::map<std::string, std::string> bus_env = {{"DBUS_SESSION_BUS_ADDRESS", bus_address}};
    std::string a11y_bus;
    wait_until(
        [&] {
            const fs::path answer = work.path() / "a11y_bus.txt";
            fs::remove(answer);
            if (!run({"/usr/bin/dbus-send", "--session", "--print-reply=literal",
                      "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                     bus_env, answer)) {
                return false;
            }
            const std::string text = text_of(answer);
            const auto start = text.find("unix:");
            if (start == std::string::npos) return false;
            a11y_bus = text.substr(start, text.find_first_of(" \n", start) - start);
            return true;
        },
        30s);
    ASSERT_FALSE(a11y_bus.empty()) << "AT-SPI's bus did not come up (at-spi-bus-launcher): "
                                   << text_of(work.path() / "a11y_bus.txt");
    AtSpiClient at(bus_address);
    Child client(spawn({std::string(JORVO_STAGE_DIR) + "/jorvo_go"}, client_env,
                       work.path() / "client.txt"));
    const AccessibleRef app = at.wait_for_application("jorvo_go", kLimit);
    ASSERT_TRUE(app) << "the client never appeared on the accessibility bus; its output:\n"
                     << text_of(work.path() / "client.txt");
    at.listen("object:property-change:accessible-name");

    // ---- The login screen, filled in and sent through AT-SPI ---------------------------------
    ASSERT_TRUE(at.wait_for_tree(
        app, [](const auto& nodes) { return find(nodes, "push button", "Login") != nullptr; },
        kLimit))
        << "no \"Login\" button:\n"
        << dump(at.showing(app));
    std::vector<AccessibleNode> nodes = at.showing(app);
    EXPECT_EQ(unnamed_controls(nodes), "") << "on the login screen";
    const AccessibleNode* handle = find(nodes, "text", "Handle Name");
    const AccessibleNode* password = find(nodes, "password text", "Password");
    ASSERT_TRUE(handle && password) << "the two fields by name:\n" << dump(nodes);
    ASSERT_TRUE(AtSpiClient::set_text(handle->ref, reader));
    ASSERT_TRUE(AtSpiClient::set_text(password->ref, kPassword));
    ASSERT_TRUE(AtSpiClient::do_action(find(nodes, "push button", "Login")->ref, "Press"));

    // ---- The game screen -------------------------------------------------------------------
    ASSERT_TRUE(at.wait_for_tree(
        app,
        [](const auto& n) { return find(n, "table", "Board") && find(n, "push button", "Play"); },
        kLimit))
        << "no game screen after the login:\n"
        << dump(at.showing(app));
    nodes = at.showing(app);
    EXPECT_EQ(unnamed_controls(nodes), "") << "on the game screen:\n" << dump(nodes);
    for (const char* button : {"Resign", "Pass", "Score", "Records", "Reset", "Watch", "Logout"}) {
        EXPECT_TRUE(find(nodes, "push button", button)) << button;
    }
    // The panels and their figures are named by what they are, not by bare numbers.
    const auto named_like = [&](const std::string& role, const std::string& start) {
        for (const AccessibleNode& node : nodes) {
            if (node.role == role && node.name.rfind(start, 0) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(named_like("panel", "Black: ")) << dump(nodes);
    EXPECT_TRUE(named_like("label", "White's time ")) << dump(nodes);
    EXPECT_TRUE(named_like("label", "Black's captures 0")) << dump(nodes);
    const AccessibleRef board = find(nodes, "table", "Board")->ref;
    EXPECT_EQ(AtSpiClient::rows(board), 19);
    EXPECT_EQ(AtSpiClient::columns(board), 19);
    EXPECT_EQ(AtSpiClient::name_of(AtSpiClient::cell(board, 0, 0)), "A19 empty");
    EXPECT_EQ(AtSpiClient::name_of(AtSpiClient::cell(board, 18, 18)), "T1 empty");
    EXPECT_FALSE(AtSpiClient::has_state(AtSpiClient::cell(board, 9, 9), State::Focused))
        << "the cursor cell is focused only while the board has the focus";

    // ---- An offer comes in, announced, and is accepted in the offers window ----------------
    test::TestClient peer(shared_server->base_url().replace(0, 4, "ws"), opponent,
                          net::api_login(shared_server->base_url(), opponent, kPassword)
                              .body.value("token", std::string()));
    peer.connect();
    ASSERT_TRUE(peer.wait_connected());
    peer.send({{"type", "match_offer_broadcast"},
               {"main_time", 600},
               {"byo_time", 30},
               {"byo_periods", 3},
               {"komi", 6.5},
               {"time_control", "byoyomi"},
               {"fischer_increment", 0},
               {"rank", "1k"},
               {"elo", 1500}});
    EXPECT_TRUE(at.wait_for_event(
        [&](const HeardEvent& e) {
            return e.role == "notification" && e.name.find("Game offer from " + opponent) == 0;
        },
        kLimit))
        << "the offer was not announced";
    ASSERT_TRUE(at.wait_for_tree(
        app, [](const auto& n) { return find(n, "push button", "Accept") != nullptr; }, kLimit))
        << "no offers window:\n"
        << dump(at.showing(app));
    nodes = at.showing(app);
    EXPECT_EQ(unnamed_controls(nodes), "") << "with the offers window:\n" << dump(nodes);
    ASSERT_TRUE(AtSpiClient::do_action(find(nodes, "push button", "Accept")->ref, "Press"));
    const auto accepted = peer.take("match_accepted");
    ASSERT_TRUE(accepted) << "the client's acceptance never arrived";
    const bool peer_is_black = accepted->value("your_color", std::string()) == "black";

    if (!peer_is_black) {
        // The reader is Black and plays first, by pressing a point of the board.
        const AccessibleRef d4 = AtSpiClient::cell(board, 15, 3);
        ASSERT_TRUE(AtSpiClient::do_action(d4, "Press"));
        EXPECT_TRUE(at.wait_for_event(
            [&](const HeardEvent& e) { return e.role == "notification" && e.name == "Black D4"; },
            kLimit))
            << "the reader's own move was not announced";
        ASSERT_TRUE(peer.take("move", [](const test::Json& m) { return m.value("x", -1) == 3; }))
            << "the move pressed on the board never reached the opponent";
    }

    // ---- The opponent's move is announced --------------------------------------------------
    // The cursor starts on the centre (K10); pressing D4 put it there. The opponent plays just
    // above it, where the cursor goes next.
    const Point cursor_start = peer_is_black ? Point{9, 9} : Point{3, 15};
    const Point above{cursor_start.x, cursor_start.y - 1};
    const std::string above_name = peer_is_black ? "K11" : "D5";
    const std::string colour = peer_is_black ? "Black" : "White";
    peer.send(net::cloud::move(above.x, above.y));
    EXPECT_TRUE(at.wait_for_event(
        [&](const HeardEvent& e) {
            return e.role == "notification" && e.name == colour + " " + above_name;
        },
        kLimit))
        << "the opponent's move was not announced; heard:\n"
        << [&] {
               std::string all;
               for (const HeardEvent& e : at.heard()) all += "  " + e.role + " " + e.name + "\n";
               return all;
           }();

    // ---- The keyboard cursor: up onto the opponent's stone -------------------------------------
    const std::map<std::string, std::string> x_env = {{"DISPLAY", display_name}};
    const fs::path xdotool_log = work.path() / "xdotool.txt";
    ASSERT_TRUE(run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid",
                     std::to_string(client.pid()), "--name", reader, "windowfocus", "--sync"},
                    x_env, xdotool_log))
        << "could not give the client's window the keyboard";
    ASSERT_TRUE(AtSpiClient::grab_focus(board)) << "the board did not take the focus";
    const AccessibleRef start_cell = AtSpiClient::cell(board, cursor_start.y, cursor_start.x);
    EXPECT_TRUE(wait_until([&] { return AtSpiClient::has_state(start_cell, State::Focused); }, 10s))
        << "with the focus on the board, its cursor cell is the focused one";
    ASSERT_TRUE(run({"/usr/bin/xdotool", "key", "Up"}, x_env, xdotool_log));
    const AccessibleRef above_cell = AtSpiClient::cell(board, above.y, above.x);
    EXPECT_TRUE(wait_until([&] { return AtSpiClient::has_state(above_cell, State::Focused); }, 10s))
        << "the cursor did not move up to " << above_name;
    const std::string stone_there = above_name + (peer_is_black ? " black" : " white");
    EXPECT_EQ(AtSpiClient::name_of(above_cell), stone_there + ", last move");
    EXPECT_TRUE(AtSpiClient::has_state(above_cell, State::Selected));
    EXPECT_FALSE(AtSpiClient::has_state(start_cell, State::Focused));
    EXPECT_FALSE(AtSpiClient::has_state(start_cell, State::Selected));

    // "What is here" on request.
    ASSERT_TRUE(run({"/usr/bin/xdotool", "key", "i"}, x_env, xdotool_log));
    EXPECT_TRUE(at.wait_for_event(
        [&](const HeardEvent& e) {
            return e.role == "notification" && e.name == stone_there + ", last move";
        },
        kLimit))
        << "the point at the cursor was not said on request";
}

}  // namespace
}  // namespace jorvo
