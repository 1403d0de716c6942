// The real client driven by keys alone against the real game server and a headless opponent:
// log in, offer a game, play it to two passes with the board's cursor, count it, open the record
// list and the game's review. No mouse event is sent anywhere; every key goes to the widget that
// has the keyboard focus, as a keyboard's would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app_test_support.h"
#include "base/environment.h"
#include "base/lang.h"
#include "core/ratings.h"
#include "language_guard.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "test_client.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/offer_table.h"
#include "ui/dialogs/review_board_view.h"
#include "ui/dialogs/review_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {
namespace {

namespace cloud = net::cloud;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kWaitMs = 60000;

// Where the keyboard's keys go now.
QWidget* key_target() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = key_target();
    ASSERT_NE(target, nullptr) << "no window takes keys";
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

void type(const QString& text) {
    QWidget* target = key_target();
    ASSERT_NE(target, nullptr) << "no window takes keys";
    QTest::keyClicks(target, text);
}

// Presses Tab until `target` has the focus; false when it never gets it (Tab does not reach it).
bool tab_to(const QWidget* target) {
    for (int i = 0; i < 80; ++i) {
        if (QApplication::focusWidget() == target) return true;
        QWidget* from = key_target();
        if (!from) return false;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

bool wait_until(const std::function<bool()>& condition, int limit_ms = kWaitMs) {
    return QTest::qWaitFor(condition, limit_ms);
}

// The headless opponent: logged in with its own token.
struct Opponent {
    std::unique_ptr<test::TestClient> client;
    double elo = 0;

    std::optional<Json> await(const std::string& type,
                              const std::function<bool(const Json&)>& accept = nullptr) {
        std::optional<Json> found;
        wait_until([&] { return (found = client->take(type, accept, 0ms)).has_value(); });
        return found;
    }
};

std::optional<Opponent> log_in(const std::string& handle, const std::string& password) {
    const net::ApiAnswer answer = net::api_login(API_BASE_URL(), handle, password);
    if (!answer.body.is_object() || !answer.body.contains("token")) return std::nullopt;
    Opponent opponent;
    opponent.elo = answer.body.value("user", Json::object()).value("elo", 0.0);
    opponent.client = std::make_unique<test::TestClient>(CLOUD_SERVER_URL(), handle,
                                                         answer.body["token"].get<std::string>());
    opponent.client->connect();
    if (!opponent.client->wait_connected()) return std::nullopt;
    return opponent;
}

// Walks the board's cursor to `to` with the arrow keys.
void walk_cursor(GoBoard& board, Point to) {
    while (board.cursor->point().x < to.x) press(Qt::Key_Right);
    while (board.cursor->point().x > to.x) press(Qt::Key_Left);
    while (board.cursor->point().y < to.y) press(Qt::Key_Down);
    while (board.cursor->point().y > to.y) press(Qt::Key_Up);
}

// The client's LAN offers on ports of this test alone: an offer another program on this machine
// broadcasts would open the offers window in the middle of the keys.
class PrivateLanPorts {
  public:
    PrivateLanPorts() {
        setenv("JORVO_LAN_UDP_PORT", std::to_string(apptest::free_port()).c_str(), 1);
        setenv("JORVO_LAN_TCP_PORT", std::to_string(apptest::free_port()).c_str(), 1);
    }
    ~PrivateLanPorts() {
        unsetenv("JORVO_LAN_UDP_PORT");
        unsetenv("JORVO_LAN_TCP_PORT");
    }
};

template <class T>
T* visible_top_level() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
    }
    return nullptr;
}

TEST(KeyboardPlayTest, AWholeOnlineGameByKeysAlone) {
    jorvo::testing::LanguageGuard guard;
    PrivateLanPorts lan_ports;
    ASSERT_TRUE(apptest::create_user("keyplayer1", "pass-k", "ja", 1500));
    ASSERT_TRUE(apptest::create_user("keyfoe1", "pass-f", "ja", 1500));
    App app;
    app.root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root));

    // Log in: the handle, Tab to the password, Enter.
    LoginScreen& login = *app.login_screen;
    ASSERT_TRUE(tab_to(login.login_handle->entry())) << "Tab never reaches the handle";
    type("keyplayer1");
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(login.login_password->entry()));
    type("pass-k");
    press(Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return app.go_board != nullptr && app.cloud_connected(); }))
        << login.error_label->text().toStdString();
    GoBoard& board = *app.go_board;
    // The offer of an AI network (there is none here) would come at a moment of its own after
    // the game, in the middle of the keys of the count; it is taken as made.
    app._network_offer_made = true;
    std::optional<Opponent> foe = log_in("keyfoe1", "pass-f");
    ASSERT_TRUE(foe) << "the headless opponent could not log in";

    // Offer a game: the toolbar's Play, then the match dialog's host button.
    ASSERT_TRUE(tab_to(board.btn_game)) << "Tab never reaches the Play button";
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_until(
        [&] { return app._current_match_dialog && app._current_match_dialog->isActiveWindow(); }));
    MatchDialog* match = app._current_match_dialog;
    ASSERT_TRUE(tab_to(match->host_button)) << "Tab never reaches the host button";
    press(Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return match->is_hosting(); }));
    const auto from_user = [](const Json& m) { return m.value("from", "") == "keyplayer1"; };
    ASSERT_TRUE(foe->await("match_offer", from_user)) << "the offer was never heard";
    foe->client->send(cloud::match_accept("keyplayer1", elo_to_display_rank(1500, "ja"), 1500));
    ASSERT_TRUE(wait_until([&] { return board.net_mode && board.my_color.has_value(); }));
    const int mine = *board.my_color;

    // The game: the user's stones by the cursor and Enter, the opponent's through the server.
    ASSERT_TRUE(wait_until([&] { return app.root->isActiveWindow(); }));
    // The board has the keys from the start of the game; the cursor shows at the first arrow.
    EXPECT_EQ(QApplication::focusWidget(), board.canvas);
    ASSERT_TRUE(tab_to(board.canvas)) << "Tab never reaches the board";
    const Point black_moves[] = {{3, 3}, {15, 3}, {2, 13}, {9, 3}};
    const Point white_moves[] = {{15, 15}, {3, 15}, {5, 16}, {16, 9}};
    for (std::size_t i = 0; i < std::size(black_moves); ++i) {
        for (int colour : {BLACK, WHITE}) {
            const Point p = colour == BLACK ? black_moves[i] : white_moves[i];
            const std::size_t before = board.game.move_history.size();
            if (colour == mine) {
                walk_cursor(board, p);
                press(Qt::Key_Return);
                const auto same_point = [&](const Json& m) {
                    return cloud::read_board_point(m) == std::optional<Point>(p);
                };
                ASSERT_TRUE(foe->await("move", same_point)) << "the opponent never got a move";
            } else {
                foe->client->send(cloud::move(p.x, p.y));
            }
            ASSERT_TRUE(wait_until([&] { return board.game.move_history.size() > before; }));
        }
    }
    ASSERT_EQ(board.game.move_history.size(), 8u);

    // Both pass (Black first), the board counts; Enter answers the result.
    if (mine == BLACK) {
        press(Qt::Key_P);
        ASSERT_TRUE(foe->await("pass")) << "the user's pass never arrived";
        foe->client->send(cloud::pass());
    } else {
        foe->client->send(cloud::pass());
        ASSERT_TRUE(wait_until([&] { return board.game.move_history.size() == 9; }));
        press(Qt::Key_P);
        ASSERT_TRUE(foe->await("pass")) << "the user's pass never arrived";
    }
    ASSERT_TRUE(wait_until([&] { return board.game.game_over && board._overlay_visible; }))
        << "the count's result was never shown";
    // The counting window has gone; the keys are back on the board, under the result.
    ASSERT_TRUE(wait_until([&] { return app.root->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), board.canvas) << "the result box has no key";
    press(Qt::Key_Return);
    EXPECT_FALSE(board._overlay_visible);
    // Counting again by its key.
    press(Qt::Key_S);
    ASSERT_TRUE(wait_until([&] { return board._overlay_visible; })) << "S did not count";
    ASSERT_TRUE(wait_until([&] { return app.root->isActiveWindow(); }));
    press(Qt::Key_Return);
    EXPECT_FALSE(board._overlay_visible);

    // Stepping back through the game just played.
    ASSERT_TRUE(board._reviewing);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(board._replay_index, 0);
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(board._replay_index, 1);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(board._replay_index, 10);

    // The record list, the game in it, and its review.
    ASSERT_TRUE(tab_to(board.btn_kifu)) << "Tab never reaches the Records button";
    press(Qt::Key_Space);
    KifuDialog* records = nullptr;
    ASSERT_TRUE(wait_until([&] {
        records = visible_top_level<KifuDialog>();
        return records && !records->busy() && !records->rows().empty() && records->isActiveWindow();
    })) << "the record list did not show the game";
    ASSERT_TRUE(tab_to(records->table)) << "Tab never reaches the list";
    press(Qt::Key_Down);
    if (!records->chosen()) press(Qt::Key_Up);
    ASSERT_TRUE(records->chosen()) << "no record could be chosen by keys";
    ASSERT_TRUE(tab_to(records->review_button)) << "Tab never reaches the review button";
    press(Qt::Key_Return);
    ReviewScreen* review = nullptr;
    ASSERT_TRUE(wait_until([&] {
        review = visible_top_level<ReviewScreen>();
        return review && review->isActiveWindow();
    })) << "the review window did not open";
    ASSERT_EQ(review->line().moves().size(), 10u);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(review->line().index(), 0u);
    press(Qt::Key_Right, Qt::ControlModifier);
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(review->line().index(), 2u);
    ASSERT_TRUE(tab_to(review->board)) << "Tab never reaches the review board";
    // A move tried by the cursor and Enter, as a click tries it.
    while (review->board->cursor->point().x < 10) press(Qt::Key_Right);
    while (review->board->cursor->point().y < 10) press(Qt::Key_Down);
    EXPECT_TRUE(review->board->cursor->shown());
    press(Qt::Key_Return);
    EXPECT_EQ(review->line().index(), 3u);
    EXPECT_NE(review->line().position().at(10, 10), EMPTY);
    press(Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return !visible_top_level<ReviewScreen>(); }))
        << "Escape did not close the review window";
    app._on_app_close();
}

}  // namespace
}  // namespace jorvo
