#include "online_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board_fixture.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::online {

namespace cloud = net::cloud;
using namespace std::chrono_literals;

// One counter serves all stems: first calls with "olivia" and "peter" give olivia1 and peter2. A
// stem should not end in a digit, as "a1" with 2 and "a" with 12 would both give a12.
std::string fresh_handle(const std::string& stem) {
    static std::atomic<int> serial{0};
    return stem + std::to_string(++serial);
}

void make_account(const std::string& handle, double elo) {
    test::NewAccount account;
    account.handle = handle;
    account.password = kPassword;
    account.elo = elo;
    account.rank.clear();
    account.language = "ja";
    account.email = handle + "@example.com";
    ASSERT_TRUE(test::create_user(*shared_server, account)) << handle;
}

// Each call is a new login. An answer without a token gives an empty string, which callers can
// test.
std::string login_token(const std::string& handle) {
    const auto answer = net::api_login(shared_server->base_url(), handle, kPassword);
    return answer.body.is_object() ? answer.body.value("token", std::string()) : std::string();
}

// A failed login or a missing or non-numeric rating gives nullopt, so it cannot be mistaken for a
// rating of 0.
std::optional<double> server_rating(const std::string& handle) {
    const auto answer = net::api_login(shared_server->base_url(), handle, kPassword);
    if (!answer.success() || !answer.body.contains("user")) return std::nullopt;
    const Json& user = answer.body["user"];
    if (!user.contains("elo") || !user["elo"].is_number()) return std::nullopt;
    return user["elo"].get<double>();
}

bool server_rating_becomes(const std::string& handle, double expected) {
    // Every look is a login, and the server keeps only a user's newest tokens: a few looks,
    // spaced out, so that the App's own token stays valid.
    for (int look = 0; look < 12; ++look) {
        // An empty optional equals no number, so a failed look just leads to the next one. The
        // match is exact, which suits whole ratings; twelve pauses of 500 ms make at least six
        // seconds before giving up.
        if (server_rating(handle) == expected) return true;
        QTest::qWait(500);
    }
    return false;
}

// One token serves every poll, so that polling does not push out the App's own.
std::vector<net::ServerRecordRow> wait_for_records(const std::string& handle, std::size_t count) {
    const std::string token = login_token(handle);
    std::vector<net::ServerRecordRow> rows;
    // The caller judges the rows it gets; running out of time is not a failure of its own here.
    (void)QTest::qWaitFor(
        [&] {
            // A failed request counts as no rows. Each look replaces the last, so the caller gets
            // the newest answer, even if it is too short.
            rows = net::api_kifu_list(shared_server->base_url(), token, handle)
                       .value_or(std::vector<net::ServerRecordRow>{});
            if (rows.size() >= count) return true;
            // Spaces the requests at least 200 ms apart while events are still handled.
            QTest::qWait(200);
            return false;
        },
        kWaitMs);
    return rows;
}

std::string record_sgf(const std::string& handle, std::int64_t game_id) {
    return net::api_kifu_sgf(shared_server->base_url(), login_token(handle), handle, game_id)
        .value_or(std::string());
}

// Holds the terms alone; peer_offers adds the type, rank and rating that turn them into an offer.
Json byoyomi_terms(int main_time, int byo_time, int periods, double komi) {
    return {{"main_time", main_time}, {"byo_time", byo_time},      {"byo_periods", periods},
            {"komi", komi},           {"time_control", "byoyomi"}, {"fischer_increment", 0}};
}

std::optional<Json> await(test::TestClient& client, const std::string& type,
                          const std::function<bool(const Json&)>& accept, int limit_ms) {
    // Each take gets 0ms, so limit_ms is spent in the event loop and not in a blocked thread.
    // Running out of time leaves this empty, which callers assert on.
    std::optional<Json> found;
    // The App answers on the UI thread, so the loop keeps running while the peer waits.
    (void)QTest::qWaitFor([&] { return (found = client.take(type, accept, 0ms)).has_value(); },
                          limit_ms);
    return found;
}

QString canvas_texts(const GoBoard& board, const char* tag) {
    return test::texts_with_tag(board, tag);
}

// Counts direct children only, by way of Linux's /proc; a grandchild has another parent id and is
// left out.
int engine_children(const std::string& mode) {
    int found = 0;
    const std::string me = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
        // pid (comm) state ppid ...
        const auto close = stat.rfind(')');
        // A process may end between the listing and the read; its stat is then empty and has no
        // parenthesis.
        if (close == std::string::npos) continue;
        // The name may itself hold spaces and parentheses, hence the search for the last one. From
        // "70 (a (b)) S 42 ..." this leaves "S 42 ...", so the state is S and the parent 42.
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        // A zombie has already ended and only waits to be reaped, so it does not count as running.
        if (ppid != me || state == "Z") continue;
        std::ifstream cmd_file(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(cmd_file)), {});
        // Arguments in cmdline each end in a NUL. Matching it too lets "analysis" find that
        // argument but not "analysis.cfg".
        if (cmdline.find("katago") != std::string::npos &&
            cmdline.find(mode + '\0') != std::string::npos) {
            ++found;
        }
    }
    return found;
}

QMessageBox* message_box_titled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->windowTitle() == title) return box;
    }
    return nullptr;
}

// Goes through the list as it was at the start; a box that opens because another was accepted
// stays up.
void close_message_boxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    }
}

// ---- OnlineTest ----

void OnlineTest::TearDown() {
    // Boxes go first so that none is left open while the App shuts down. The App goes before the
    // peers, so it never sees them leave.
    close_message_boxes();
    close_app();
    peers_.clear();
}

// Call close_app before opening a second App: the assignment alone would drop the old one without
// its close handling. Failures here are EXPECTs because a reference must be returned, so the test
// runs on after them.
App& OnlineTest::open_app(const std::string& handle, std::chrono::milliseconds retry) {
    app = std::make_unique<App>();
    app_handle = handle;
    app->_cloud_timing.first_retry_delay = retry;
    // The cap is never below the first delay: a retry of 200 ms gets a cap of 1000 ms, one of 5000
    // ms a cap of 5000 ms.
    app->_cloud_timing.max_retry_delay = std::max(retry, std::chrono::milliseconds(1000));
    LoginScreen& screen = *app->login_screen;
    screen.login_handle->set(QString::fromStdString(handle));
    // Typed keys add to what the field holds, so it is emptied first.
    screen.login_password->set({});
    QTest::keyClicks(screen.login_password->entry(), kPassword);
    QTest::keyClick(screen.login_password->entry(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app->_current_frame == app->_game_frame && app->go_board != nullptr; },
        kWaitMs))
        << "no game screen: " << screen.error_label->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->cloud_connected(); }, kWaitMs))
        << handle << " never connected to the game server";
    return *app;
}

// The close handling needs a whole App, so it runs before the object is destroyed. With no App
// this does nothing, so a test may close it itself before TearDown.
void OnlineTest::close_app() {
    if (!app) return;
    app->_on_app_close();
    app.reset();
}

// Creates the account as well, so the handle must be new; reopen_headless is for a known one. The
// reference lasts until TearDown, since peers_ holds pointers and may grow without moving the
// clients.
test::TestClient& OnlineTest::open_headless(const std::string& handle, double elo) {
    make_account(handle, elo);
    const std::string token = login_token(handle);
    EXPECT_FALSE(token.empty()) << "no token for " << handle;
    peers_.push_back(std::make_unique<test::TestClient>(
        "ws://127.0.0.1:" + std::to_string(shared_server->port()), handle, token));
    test::TestClient& peer = *peers_.back();
    peer.connect();
    EXPECT_TRUE(peer.wait_connected()) << handle << " did not log in";
    return peer;
}

// The old client is disconnected but stays in peers_, so references to it remain valid; play goes
// on through the returned one.
test::TestClient& OnlineTest::reopen_headless(test::TestClient& old) {
    const std::string handle = old.handle();
    old.disconnect();
    peers_.push_back(std::make_unique<test::TestClient>(
        "ws://127.0.0.1:" + std::to_string(shared_server->port()), handle, login_token(handle)));
    test::TestClient& peer = *peers_.back();
    peer.connect();
    EXPECT_TRUE(peer.wait_connected()) << handle << " did not log in again";
    return peer;
}

// Also false when no game has set my_color, so false alone does not prove that it is the peer's
// turn. Needs the game screen to be up.
bool OnlineTest::app_to_move() const {
    const GoBoard& b = *app->go_board;
    return b.my_color && *b.my_color == b.game.current_player;
}

void OnlineTest::click_point(int x, int y) {
    const QPointF at = test::pixel_of(board(), x, y);
    QTest::mouseClick(board().canvas, Qt::LeftButton, {}, at.toPoint());
}

void OnlineTest::app_offers(test::TestClient& peer, const QString& main_time,
                            const QString& byo_time, const QString& periods, double peer_elo) {
    ASSERT_TRUE(board().btn_game->isEnabled()) << "the Match button is disabled";
    QTest::mouseClick(board().btn_game, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_current_match_dialog != nullptr; }, kWaitMs));
    MatchDialog& dialog = *app->_current_match_dialog;
    dialog.main_time_box->setCurrentText(main_time);
    dialog.byo_time_box->setCurrentText(byo_time);
    dialog.byo_periods_box->setCurrentText(periods);
    // A non-editable combo box ignores a text that is not in its list, and the offer would then go
    // out with other terms.
    ASSERT_EQ(dialog.main_time_box->currentText(), main_time);
    QTest::mouseClick(dialog.host_button, Qt::LeftButton);
    ASSERT_TRUE(dialog.is_hosting()) << "the host button did not offer";

    const auto offer = await(peer, "match_offer",
                             [&](const Json& m) { return m.value("from", "") == app_handle; });
    ASSERT_TRUE(offer) << peer.handle() << " never heard the App's offer";
    peer.send(cloud::match_accept(app_handle, "1級", peer_elo));
    ASSERT_TRUE(await(peer, "match_started"));
    // The peer's message says nothing about how far the App has got. Tests dereference my_color
    // right after this, so the board must have it first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs));
}

// The rank and rating sent are fixed, whatever the peer's account holds.
void OnlineTest::peer_offers(test::TestClient& peer, const Json& terms) {
    Json offer = terms;
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    peer.send(offer);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The dialog can be visible before it lists an offer, and selecting the peer needs an
            // entry.
            return app->_current_offer_dialog && app->_current_offer_dialog->isVisible() &&
                   !app->_current_offer_dialog->get_offers().empty();
        },
        kWaitMs))
        << "the offers dialog did not open";
    MatchOfferDialog& dialog = *app->_current_offer_dialog;
    dialog.select_key(peer.handle());
    // Makes sure that the accept button acts on this peer's offer and not on another one in the
    // list.
    ASSERT_EQ(dialog.selected_key(), peer.handle());
    QTest::mouseClick(dialog.accept_button, Qt::LeftButton);
    ASSERT_TRUE(await(peer, "match_accepted")) << "the App's acceptance never arrived";
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs));
}

void OnlineTest::app_plays(test::TestClient& peer, Point point) {
    ASSERT_TRUE(app_to_move());
    const std::size_t before = board().game.move_history.size();
    click_point(point.x, point.y);
    // There is no wait here: the App puts its own stone down while handling the click, before any
    // word from the server. A refused point leaves the count unchanged.
    ASSERT_EQ(board().game.move_history.size(), before + 1)
        << "the click at (" << point.x << ", " << point.y << ") played nothing";
    const auto heard = await(peer, "move", [&](const Json& m) {
        return m.value("x", -1) == point.x && m.value("y", -1) == point.y;
    });
    ASSERT_TRUE(heard) << "the peer never got (" << point.x << ", " << point.y << ")";
}

void OnlineTest::peer_plays(test::TestClient& peer, Point point) {
    ASSERT_FALSE(app_to_move());
    const std::size_t before = board().game.move_history.size();
    peer.send(cloud::move(point.x, point.y));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return board().game.move_history.size() == before + 1; }, kWaitMs))
        << "the App never got (" << point.x << ", " << point.y << ")";
    // A pass lengthens the history as well, so the count alone would not show that this stone
    // arrived.
    const MoveRecord& last = board().game.move_history.back();
    ASSERT_EQ(last.action, MoveAction::Move);
    ASSERT_EQ(std::make_pair(last.x, last.y), std::make_pair(point.x, point.y));
}

// The turn on the board decides which list is drawn from, so a test need not know its colours.
// Lists of equal length work whoever is to move; otherwise the side to move needs exactly one
// more. With two App stones and one peer stone, a peer to move first plays, the App answers, and
// the peer then has none left, which fails.
void OnlineTest::play_stones(test::TestClient& peer, const std::vector<Point>& app_points,
                             const std::vector<Point>& peer_points) {
    std::size_t mine = 0;
    std::size_t theirs = 0;
    while (mine < app_points.size() || theirs < peer_points.size()) {
        if (app_to_move()) {
            ASSERT_LT(mine, app_points.size()) << "the App has no stone left to play";
            ASSERT_NO_FATAL_FAILURE(app_plays(peer, app_points[mine++]));
        } else {
            ASSERT_LT(theirs, peer_points.size()) << "the peer has no stone left to play";
            ASSERT_NO_FATAL_FAILURE(peer_plays(peer, peer_points[theirs++]));
        }
    }
}

bool OnlineTest::app_rating_becomes(double elo) {
    return QTest::qWaitFor([&] { return app->current_user->elo_rating == elo; }, kWaitMs);
}

void OnlineTest::press_board_message_ok() {
    ASSERT_TRUE(board()._overlay_visible) << "no message box on the board";
    test::click_message_box_ok(board());
    ASSERT_FALSE(board()._overlay_visible) << "the message box did not close";
}

// When no box appears the failure is recorded and the text is still read, so the caller's own
// checks run too.
QString OnlineTest::board_message() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return board()._overlay_visible; }, kWaitMs))
        << "no message box on the board";
    return canvas_texts(board(), MSG_OVERLAY_TAG);
}

// The server is shared, so a changed key outlives the test unless the test puts it back.
void OnlineTest::set_server_config(const std::string& key, const Json& value) {
    const auto path = shared_server->data_dir() / "server_config.json";
    Json config = Json::object();
    {
        std::ifstream in(path);
        // With exceptions off, a missing or malformed file yields a discarded value, which is no
        // object, and the config starts empty. Otherwise the other keys are kept.
        config = Json::parse(in, nullptr, false);
        if (!config.is_object()) config = Json::object();
    }
    config[key] = value;
    // Written beside and renamed, so the server never reads half a file.
    const std::string fresh = path.string() + ".new";
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the rename.
    std::ofstream(fresh, std::ios::trunc) << config.dump(2) << "\n";
    std::filesystem::rename(fresh, path);
}

}  // namespace jorvo::online
