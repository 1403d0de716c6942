#include "online_shots.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/theme.h"
#include "core/match_settings.h"
#include "core/move.h"
#include "core/ratings.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "shot_file.h"
#include "test_client.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/effects/promotion_popup.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::shots {

namespace {

namespace cloud = net::cloud;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The longest wait for one step, in milliseconds. The client's login gets twice as long.
constexpr int kStepMs = 30000;

// A short opening, corners first, so that the board shows a real game rather than a line.
constexpr Point kOpening[] = {{3, 3}, {15, 15}, {15, 3}, {3, 15},  {2, 13},  {5, 16},
                              {9, 3}, {16, 9},  {13, 2}, {16, 13}, {10, 16}, {2, 9}};

bool fail(const std::string& lang, const std::string& what) {
    std::fprintf(stderr, "[%s] %s\n", lang.c_str(), what.c_str());
    return false;
}

bool wait_until(const std::function<bool()>& condition, int limit_ms = kStepMs) {
    return QTest::qWaitFor(condition, limit_ms);
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A headless player logged in with its own token, and the rating the server holds for it.
struct Player {
    std::unique_ptr<test::TestClient> client;
    // Stays 0 when the login answer carries no rating. The offers take both rank and rating from
    // it.
    double elo = 0;

    // Takes the first kept message of the type, keeping the UI thread's events running meanwhile
    // (the client under the camera has to go on drawing and answering).
    std::optional<Json> await(const std::string& type,
                              const std::function<bool(const Json&)>& accept = nullptr) {
        std::optional<Json> found;
        // A take with a zero timeout returns at once, so the waiting happens in wait_until,
        // between the polls. The message that ends the wait is kept in `found`, which is still
        // empty if the time runs out.
        wait_until([&] { return (found = client->take(type, accept, 0ms)).has_value(); });
        return found;
    }
};

// Logs in over HTTP for a token, then opens the game connection with it. No token in the answer,
// or no connection within the step limit, gives nullopt, so a returned player is one that has
// connected.
std::optional<Player> log_in(const std::string& handle, const std::string& password) {
    const net::ApiAnswer answer = net::api_login(API_BASE_URL(), handle, password);
    if (!answer.body.is_object() || !answer.body.contains("token")) return std::nullopt;
    Player player;
    player.elo = answer.body.value("user", Json::object()).value("elo", 0.0);
    player.client = std::make_unique<test::TestClient>(CLOUD_SERVER_URL(), handle,
                                                       answer.body["token"].get<std::string>());
    player.client->connect();
    bool connected = false;
    wait_until([&] { return connected = player.client->wait_connected(0ms); });
    if (!connected) return std::nullopt;
    return player;
}

void offer(Player& player, const std::string& lang, const MatchSettings& terms) {
    // The rank text comes from the rating cut to a whole number, while the rating itself is sent
    // uncut: 1499.7 is ranked as 1499 but travels as 1499.7.
    player.client->send(cloud::match_offer_broadcast(
        elo_to_display_rank(static_cast<int>(player.elo), lang), player.elo, terms));
}

// The offerer sends these terms both times, so the game that is accepted later is played under
// them.
MatchSettings byoyomi_terms() {
    MatchSettings terms;
    terms.main_time = 600;
    terms.byo_time = 30;
    terms.byo_periods = 5;
    terms.komi = 6.5;
    return terms;
}

// The byoyomi fields are set to zero explicitly, leaving main time and increment. The offers
// dialog thus shows two different time systems side by side.
MatchSettings fischer_terms() {
    MatchSettings terms;
    terms.time_control = "fischer";
    terms.main_time = 300;
    terms.byo_time = 0;
    terms.byo_periods = 0;
    terms.fischer_increment = 10;
    terms.komi = 6.5;
    return terms;
}

std::string name(const std::string& shot, const std::string& lang) {
    return shot + "_" + lang;
}

// Plays the opening: the user's moves by clicks on the board, the opponent's through the server.
bool play_opening(App& app, Player& opponent, const std::string& lang) {
    for (const Point& p : kOpening) {
        GoBoard& board = *app.go_board;
        // The length before the move is the yardstick for its arrival at the end of the loop.
        const std::size_t before = board.game.move_history.size();
        // Thinking time, so that both clocks have moved.
        QTest::qWait(700);
        // The board decides whose turn it is, so the opening works whichever colour the user was
        // given.
        if (board.my_color == board.game.current_player) {
            QTest::mouseClick(board.canvas, Qt::LeftButton, {},
                              QPoint(board.geometry.px(p.x), board.geometry.py(p.y)));
            // Accepts only the move at this very point. A message from which no point can be read
            // compares unequal and does not end the wait.
            const auto same_point = [&](const Json& m) {
                return cloud::read_board_point(m) == std::optional<Point>(p);
            };
            if (!opponent.await("move", same_point)) {
                return fail(lang, "the opponent never got the user's move");
            }
        } else {
            opponent.client->send(cloud::move(p.x, p.y));
        }
        // Both branches wait for the board itself. Going on earlier would leave `current_player`
        // at the old side, and the next point would be played by the wrong one.
        if (!wait_until([&] { return board.game.move_history.size() > before; })) {
            return fail(lang, "a move of the opening did not reach the board");
        }
    }
    return true;
}

}  // namespace

// The loop collects the parts that end in a colon, and the push after it adds the last one:
// "ja:sakura:takeshi:yuki" gives three in the loop and then "yuki". Too few or too many parts, or
// an empty one as in "ja::takeshi:yuki", gives an empty cast.
OnlineCast parse_cast(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon = text.find(':'); colon != std::string::npos;
         colon = text.find(':', start)) {
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    if (parts.size() != 4) return {};
    for (const std::string& part : parts) {
        if (part.empty()) return {};
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

bool shoot_online_play(const OnlineCast& cast, const std::string& password,
                       const std::filesystem::path& out) {
    const std::string& lang = cast.lang;
    set_theme("light");
    set_language(lang);
    App app;
    app.login_screen->login_handle->set(QString::fromStdString(cast.user));
    app.login_screen->login_password->set(QString::fromStdString(password));
    app.login_screen->_do_login();
    if (!wait_until([&] { return app.go_board != nullptr; }, 60000)) {
        return fail(lang, "login of " + cast.user +
                              " failed: " + app.login_screen->error_label->text().toStdString());
    }
    if (!wait_until([&] { return app.cloud_connected(); })) {
        return fail(lang, "the client never connected to the game server");
    }
    std::optional<Player> offerer = log_in(cast.offerer, password);
    std::optional<Player> second = log_in(cast.second, password);
    if (!offerer || !second) return fail(lang, "a headless player could not log in");
    bool ok = true;

    // The match dialog, opened from the toolbar, with the offer of another player.
    app.go_board->btn_game->click();
    if (!wait_until(
            [&] { return app._current_match_dialog && app._current_match_dialog->isVisible(); })) {
        return fail(lang, "the match dialog did not open");
    }
    MatchDialog* match = app._current_match_dialog;
    offer(*offerer, lang, byoyomi_terms());
    if (!wait_until(
            [&] { return match->get_offers().size() == 1 && match->accept_button->isVisible(); })) {
        return fail(lang, "the offer never reached the match dialog");
    }
    ok &= save(match, out, name("match_dialog", lang));
    // The user's own offer, heard by the others, then withdrawn.
    click(match->host_button);
    if (!wait_until([&] { return match->is_hosting(); }))
        return fail(lang, "hosting did not start");
    const auto from_user = [&](const Json& m) { return m.value("from", "") == cast.user; };
    if (!second->await("match_offer", from_user))
        return fail(lang, "the user's offer was not heard");
    ok &= save(match, out, name("match_dialog_hosting", lang));
    click(match->cancel_button);
    if (!wait_until([&] { return !match->is_hosting(); }))
        return fail(lang, "hosting did not stop");
    click(match->close_button);
    if (!wait_until([&] { return !app._current_match_dialog; })) {
        return fail(lang, "the match dialog did not close");
    }

    // The offers dialog: opened by one offer, joined by the renewed offer of the first player.
    offer(*second, lang, fischer_terms());
    if (!wait_until(
            [&] { return app._current_offer_dialog && app._current_offer_dialog->isVisible(); })) {
        return fail(lang, "the offers dialog did not open");
    }
    MatchOfferDialog* offers = app._current_offer_dialog;
    offer(*offerer, lang, byoyomi_terms());
    if (!wait_until([&] { return offers->get_offers().size() == 2; })) {
        return fail(lang, "the second offer never reached the offers dialog");
    }
    ok &= save(offers, out, name("offers_dialog", lang));
    offers->select_key(cast.offerer);
    click(offers->accept_button);
    if (!offerer->await("match_accepted"))
        return fail(lang, "the offerer never heard the acceptance");
    if (!wait_until([&] { return app.go_board->net_mode && app.go_board->my_color.has_value(); })) {
        return fail(lang, "the game did not start on the board");
    }

    // A running game with the server's clocks.
    if (!play_opening(app, *offerer, lang)) return false;
    QTest::qWait(2000);
    ok &= save(app.root, out, name("game_running", lang));
    // Both clocks in byoyomi beside the win rates, as a long game reads near its end (shot
    // before the server's next clock reading puts them back).
    for (std::optional<GameClock>* timer :
         {&app.go_board->timer_black, &app.go_board->timer_white}) {
        if (*timer && std::holds_alternative<ByoyomiTimer>(**timer)) {
            auto& byoyomi = std::get<ByoyomiTimer>(**timer);
            byoyomi.in_byoyomi = true;
            byoyomi.byo_remaining = 29;
        }
    }
    app.go_board->_display_winrate(88.7, 11.3);
    app.go_board->_update_time_display();
    ok &= save_now(app.root, out, name("game_byoyomi", lang));

    // The opponent drops its connection: the countdown of its seat.
    offerer->client->disconnect();
    if (!wait_until([&] { return app.go_board->persistent_overlay_visible(); })) {
        return fail(lang, "no countdown after the opponent went away");
    }
    QTest::qWait(2500);
    ok &= save(app.root, out, name("opponent_away", lang));

    // The opponent comes back, gets its game and resigns: the user wins and is promoted.
    offerer.reset();
    offerer = log_in(cast.offerer, password);
    if (!offerer) return fail(lang, "the opponent could not come back");
    if (!offerer->await("game_resume")) return fail(lang, "the opponent did not get its game back");
    if (!wait_until([&] { return !app.go_board->persistent_overlay_visible(); })) {
        return fail(lang, "the countdown stayed after the opponent came back");
    }
    // The notice of the opponent's return goes first.
    QTest::qWait(3500);
    offerer->client->send(cloud::resign());
    if (!wait_until([&] { return app.go_board->_overlay_visible; })) {
        return fail(lang, "the resignation was not shown");
    }
    QTest::qWait(1200);
    ok &= save(app.root, out, name("game_won", lang));
    app.go_board->_hide_overlay();  // the message box's OK
    if (!wait_until([&] { return app._promotion_popup != nullptr; })) {
        return fail(lang, "no promotion popup: the rating stayed at " +
                              std::to_string(app.current_user->elo_rating));
    }
    // The petals need a moment to fall into the window.
    QTest::qWait(1500);
    ok &= save(app._promotion_popup, out, name("promotion", lang));
    app._promotion_popup->close();
    QTest::qWait(200);
    ok &= save(app.root, out, name("game_after_promotion", lang));
    app._on_app_close();
    return ok;
}

}  // namespace jorvo::shots
