// How long a move takes in a game between the real App (offscreen) and a headless player on the
// real server: from the click on the App's board until the opponent has the stone, and until the
// App has the opponent's answer on its board. Beside it, in the same run and on the same server,
// the bare relay of the same moves between two headless players, and the ratio of the two.
//
// Usage: online_move_bench [games]   (default 3; each game is about 170 moves of each side)

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "board_fixture.h"
#include "latency_summary.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "server_process.h"
#include "test_client.h"
#include "test_files.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/resource_paths.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/rounded_entry.h"

namespace {

using namespace jorvo;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace cloud = net::cloud;

// Every account the run creates gets this password, and both the App and the headless players log
// in with it.
constexpr const char* kPassword = "bench-pass-1";
// Upper limit in milliseconds for each wait on the App. Running into it ends the whole run through
// fail, so it bounds a stall and never enters a sample.
constexpr int kWaitMs = 60000;
// The server closes a connection that sends more than 30 messages a second for a while; a
// round of two stones every 50 ms stays well below that (and far above anyone's play).
constexpr auto kRoundPeriod = std::chrono::milliseconds(50);

// Stones that never capture: one side fills the columns left of the middle one, the other the
// columns right of it; the middle column keeps every group's liberties.
std::vector<Point> side_points(bool left) {
    // With 19 lines each side gets 9 * 19 = 171 points, row by row: x runs from 0 to 8 on the left
    // and from 10 to 18 on the right, so x = 9 stays empty.
    std::vector<Point> points;
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < 9; ++x) points.push_back({left ? x : 10 + x, y});
    }
    return points;
}

// Taken from the steady clock, so a change of the system time during a run cannot distort a
// latency.
double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// std::exit still destroys static objects, among them the server and the data folder in main, but
// not the locals of the callers, such as the App and the clients.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "online_move_bench: %s\n", why.c_str());
    std::exit(1);
}

// Gives an empty token when the answer is no JSON object or has no token in it. The caller
// connects with it all the same, and a refused login then ends the run there.
std::string token_of(const test::ServerProcess& server, const std::string& handle) {
    const auto answer = net::api_login(server.base_url(), handle, kPassword);
    return answer.body.is_object() ? answer.body.value("token", std::string()) : std::string();
}

// Logs in over HTTP for a token first, then opens the WebSocket with it, so the account must exist
// and the server must be running.
std::unique_ptr<test::TestClient> headless(const test::ServerProcess& server,
                                           const std::string& handle) {
    auto client = std::make_unique<test::TestClient>(
        "ws://127.0.0.1:" + std::to_string(server.port()), handle, token_of(server, handle));
    client->connect();
    if (!client->wait_connected()) fail(handle + " did not log in");
    return client;
}

// The App's game and the relay's game both start from this offer, so their terms do not differ.
// The rating matches the 1500 that main gives every account.
Json offer_of(int main_time) {
    return {{"type", "match_offer_broadcast"},
            {"rank", "1級"},
            {"elo", 1500},
            {"main_time", main_time},
            {"byo_time", 30},
            {"byo_periods", 5},
            {"komi", 6.5},
            {"time_control", "byoyomi"},
            {"fischer_increment", 0}};
}

// A message without coordinates reads as -1, which is no board point, so it never matches. The
// point is captured by value because the predicate outlives this call.
auto at_point(Point p) {
    return [p](const Json& m) { return m.value("x", -1) == p.x && m.value("y", -1) == p.y; };
}

// Each round adds one entry to both lists. Both times start at the same instant, so a round trip
// contains its one-way time: 300 us out and 280 us back are stored as 300 and 580.
struct Samples {
    std::vector<double> one_way_us;
    std::vector<double> round_trip_us;
};

// ---- The App against a headless player ----

bool app_to_move(const GoBoard& board) {
    // False as long as the App has no colour yet.
    return board.my_color && *board.my_color == board.game.current_player;
}

void wait_history(const GoBoard& board, std::size_t size) {
    // The App lives on this thread, so its events must be processed here for the stone to arrive.
    // The loop does not sleep between checks, since a pause would be counted in the round trip.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (board.game.move_history.size() < size) {
        if (Clock::now() > deadline) fail("the App never got the opponent's stone");
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void start_app_game(App& app, test::TestClient& peer) {
    peer.send(offer_of(3600));
    // The dialog can exist before it lists anything, so both are checked. qWaitFor keeps the App's
    // events running meanwhile.
    if (!QTest::qWaitFor(
            [&] {
                return app._current_offer_dialog &&
                       !app._current_offer_dialog->get_offers().empty();
            },
            kWaitMs)) {
        fail("the App's offers dialog did not open");
    }
    // Offers are selected by the handle of the player who made them.
    app._current_offer_dialog->select_key(peer.handle());
    app._current_offer_dialog->_on_accept();
    // The colour has to be known before the moves start, because measure_app_game decides from it
    // who opens.
    if (!QTest::qWaitFor([&] { return app.go_board->net_mode && app.go_board->my_color; },
                         kWaitMs)) {
        fail("the App's game did not start");
    }
    peer.take("match_accepted");
}

void measure_app_game(App& app, test::TestClient& peer, Samples& samples) {
    GoBoard& board = *app.go_board;
    const auto mine = side_points(true);
    const auto theirs = side_points(false);
    std::size_t next_mine = 0;
    std::size_t next_theirs = 0;
    // When the App does not open, the peer plays one untimed stone first. Its list is then one
    // ahead, so it runs out after 170 timed rounds on 19 lines instead of 171.
    if (!app_to_move(board)) {
        peer.send(cloud::move(theirs[0].x, theirs[0].y));
        ++next_theirs;
        wait_history(board, 1);
    }
    Clock::time_point round_start = Clock::now();
    while (next_mine < mine.size() && next_theirs < theirs.size()) {
        // The pause between rounds is spent processing the App's events, at most 5 ms at a time,
        // so that work left from the last round is not carried into the next sample.
        while (Clock::now() < round_start + kRoundPeriod) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        round_start = Clock::now();
        const std::size_t before = board.game.move_history.size();
        const Point stone = mine[next_mine++];
        // The pixel is worked out before the clock starts, so only the click and what follows are
        // timed.
        const QPointF at = test::pixel_of(board, stone.x, stone.y);
        const Clock::time_point clicked = Clock::now();
        QTest::mouseClick(board.canvas, Qt::LeftButton, {}, at.toPoint());
        // mouseClick returns after the click is handled, and the App's own stone must be in the
        // history by then. Going from 10 moves to 11 is a played stone; the opponent's answer then
        // makes 12, the before + 2 awaited below.
        if (board.game.move_history.size() != before + 1) fail("a click played nothing");
        if (!peer.take("move", at_point(stone))) fail("the opponent never got a stone");
        samples.one_way_us.push_back(micros_since(clicked));
        const Point answer = theirs[next_theirs++];
        peer.send(cloud::move(answer.x, answer.y));
        wait_history(board, before + 2);
        samples.round_trip_us.push_back(micros_since(clicked));
    }
    peer.send(cloud::resign());
    // The game has to be over in the App before its message box is clicked away and another game
    // can begin.
    if (!QTest::qWaitFor([&] { return board.game.game_over; }, kWaitMs)) {
        fail("the resignation never reached the App");
    }
    test::click_message_box_ok(board);
}

// ---- The same moves between two headless players ----

void measure_relay_game(test::TestClient& a, test::TestClient& b, Samples& samples) {
    a.send(offer_of(3600));
    // Other players on this server make offers too, so only the one from this pair's partner
    // counts.
    if (!b.take("match_offer", [&](const Json& m) { return m.value("from", "") == a.handle(); })) {
        fail("the relay's offer was not heard");
    }
    b.send(cloud::match_accept(a.handle(), "1級", 1500));
    // The player who offered hears match_accepted, which carries the colour; the one who accepted
    // hears match_started.
    const auto accepted = a.take("match_accepted");
    if (!accepted || !b.take("match_started")) fail("the relay's game did not start");
    // Black moves first, so the colours decide which client plays the role the App has in its own
    // rounds.
    const bool a_black = accepted->value("your_color", "") == "black";
    test::TestClient& first = a_black ? a : b;
    test::TestClient& second = a_black ? b : a;
    const auto mine = side_points(true);
    const auto theirs = side_points(false);
    Clock::time_point round_start = Clock::now();
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
        // The same pace as in the App's game. A round that took longer than the period is followed
        // by the next one at once.
        std::this_thread::sleep_until(round_start + kRoundPeriod);
        round_start = Clock::now();
        const Clock::time_point sent = Clock::now();
        first.send(cloud::move(mine[i].x, mine[i].y));
        if (!second.take("move", at_point(mine[i]))) fail("a relayed stone never arrived");
        samples.one_way_us.push_back(micros_since(sent));
        second.send(cloud::move(theirs[i].x, theirs[i].y));
        if (!first.take("move", at_point(theirs[i]))) fail("a relayed answer never arrived");
        samples.round_trip_us.push_back(micros_since(sent));
    }
    first.send(cloud::resign());
    second.take("resign");
    // Every game plays the same points, so a move left over from this one could satisfy a wait in
    // the next.
    a.clear();
    b.clear();
}

void print_row(const char* name, const std::vector<double>& latencies) {
    std::printf("  %-44s %s\n", name, bench::describe(bench::summarize(latencies)).c_str());
}

// Divides median by median and p99 by p99, not round by round: 900 us against 300 us prints 3.00x.
// A relay figure of zero prints 0.00x instead of dividing by it.
void print_ratio(const char* name, const std::vector<double>& app,
                 const std::vector<double>& relay) {
    const auto a = bench::summarize(app);
    const auto r = bench::summarize(relay);
    std::printf("  %-44s median %5.2fx, p99 %5.2fx\n", name,
                r.median_us > 0 ? a.median_us / r.median_us : 0.0,
                r.p99_us > 0 ? a.p99_us / r.p99_us : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, and max lifts that and negative values to one game.
    const int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // These two only fill in a missing value, so a caller can choose another platform; APPDATA
    // below is always replaced. Qt picks its platform when QApplication is constructed, so this
    // must come earlier.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    unsetenv("JORVO_ENV");

    static test::ServerProcess server;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the server starts.
    std::ofstream(server.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
    if (!server.start()) fail("the game server did not start");
    // The port is asked for once the server runs, and the App must find both values set when it is
    // constructed.
    setenv("JORVO_SERVER_HOST", "127.0.0.1", 1);
    setenv("JORVO_SERVER_PORT", std::to_string(server.port()).c_str(), 1);
    set_ui_install_dir(JORVO_STAGE_DIR);
    QApplication application(argc, argv);

    for (const char* handle : {"bench_app", "bench_peer", "relay_a", "relay_b"}) {
        if (!test::create_user(server, handle, kPassword, 1500)) fail("no account");
    }
    Samples app_samples;
    Samples relay_samples;
    {
        // The App lives in this inner block so that it is closed and destroyed while the server
        // still runs; the samples outside outlive it.
        App app;
        LoginScreen& screen = *app.login_screen;
        screen.login_handle->set("bench_app");
        screen.login_password->set(kPassword);
        screen._do_login();
        if (!QTest::qWaitFor([&] { return app.go_board && app.cloud_connected(); }, kWaitMs)) {
            fail("the App did not log in");
        }
        auto peer = headless(server, "bench_peer");
        auto relay_a = headless(server, "relay_a");
        auto relay_b = headless(server, "relay_b");
        // The two kinds take turns, so that both see the same machine and server.
        for (int game = 0; game < games; ++game) {
            start_app_game(app, *peer);
            measure_app_game(app, *peer, app_samples);
            peer->clear();
            measure_relay_game(*relay_a, *relay_b, relay_samples);
        }
        app._on_app_close();
    }

    std::printf("Move latency over the real server on loopback (%d games)\n", games);
    print_row("App click -> opponent has the stone", app_samples.one_way_us);
    print_row("App click -> App has the answer", app_samples.round_trip_us);
    print_row("bare relay, one way", relay_samples.one_way_us);
    print_row("bare relay, there and back", relay_samples.round_trip_us);
    print_ratio("App / bare relay, one way", app_samples.one_way_us, relay_samples.one_way_us);
    print_ratio("App / bare relay, there and back", app_samples.round_trip_us,
                relay_samples.round_trip_us);
    server.stop();
    return 0;
}
