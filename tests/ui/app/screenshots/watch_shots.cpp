/*
 * Photographs watching a game, tournament play and the tournament login, with an App driven beside
 * headless clients on the same server. shoot_watching runs three blocks in order, each with its
 * own App: a user watching one of two headless games, a four-player tournament up to the final's
 * challenge, then the login screen for a finalist and a beaten player. The tournament's id and the
 * beaten handle pass from the second block to the third. A waited-for step that does not happen
 * ends the run through fail, while a failed save only turns the result false.
 */
#include "watch_shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/theme.h"
#include "core/go_game.h"
#include "core/ratings.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "shot_file.h"
#include "test_client.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/offer_table.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/dialogs/tournament_request_dialog.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::shots {

namespace {

namespace cloud = net::cloud;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kStepMs = 60000;

// Returns false so that a caller can report and give up in one statement.
bool fail(const std::string& lang, const std::string& what) {
    std::fprintf(stderr, "[%s watch] %s\n", lang.c_str(), what.c_str());
    return false;
}

// Runs the event loop while it polls, so the App goes on drawing and handling messages; a blocking
// wait would hold up the very change the condition looks for. Returns as soon as the condition
// holds, or false at the limit.
bool wait_until(const std::function<bool()>& condition, int limit_ms = kStepMs) {
    return QTest::qWaitFor(condition, limit_ms);
}

// Gets a token from the accounts API, then opens the game connection with it. Null when the answer
// carries no token or the connection is not up within kStepMs; the client is then destroyed here.
std::unique_ptr<test::TestClient> log_in(const std::string& handle, const std::string& password) {
    const net::ApiAnswer answer = net::api_login(API_BASE_URL(), handle, password);
    if (!answer.body.is_object() || !answer.body.contains("token")) return nullptr;
    auto client = std::make_unique<test::TestClient>(CLOUD_SERVER_URL(), handle,
                                                     answer.body["token"].get<std::string>());
    client->connect();
    bool connected = false;
    // The zero wait makes this a mere poll and leaves the waiting to the event loop in wait_until.
    wait_until([&] { return connected = client->wait_connected(0ms); });
    return connected ? std::move(client) : nullptr;
}

// Polls for a message of the type that also passes accept, when one is given; empty if none comes
// within kStepMs.
std::optional<Json> await(test::TestClient& client, const std::string& type,
                          const std::function<bool(const Json&)>& accept = nullptr) {
    std::optional<Json> found;
    wait_until([&] { return (found = client.take(type, accept, 0ms)).has_value(); });
    return found;
}

// A game between two headless players; its stones played in turn.
struct Game {
    // The players are not owned: the clients must outlive the game. Both pointers stay null until
    // start succeeds, so play may only follow a successful start.
    test::TestClient* black = nullptr;
    test::TestClient* white = nullptr;
    GoGame game;

    // Pairs the two clients by an offer and its acceptance, and waits for each message before
    // taking the next step. False when one of them does not come.
    bool start(test::TestClient& offerer, test::TestClient& accepter) {
        MatchSettings terms;
        terms.main_time = 600;
        terms.byo_time = 30;
        terms.byo_periods = 5;
        terms.komi = 6.5;
        offerer.send(cloud::match_offer_broadcast("1級", 1500, terms));
        // The offer of this offerer: the other players' offers reach the accepter too.
        const std::string from = offerer.handle();
        if (!await(accepter, "match_offer",
                   [&](const Json& offer) { return offer.value("from", "") == from; })) {
            return false;
        }
        accepter.send(cloud::match_accept(offerer.handle(), "1級", 1500));
        const auto accepted = await(offerer, "match_accepted");
        if (!accepted || !await(accepter, "match_started")) return false;
        // The offerer is told its own colour. Any value but "black", or none, makes it White.
        const bool offerer_black = accepted->value("your_color", "") == "black";
        black = offerer_black ? &offerer : &accepter;
        white = offerer_black ? &accepter : &offerer;
        return true;
    }
    // Plays for whichever side is to move on the local board, so the points must come in game
    // order. An illegal point is refused before anything is sent.
    bool play(Point p) {
        // Both sides are picked before place_stone, because placing the stone passes the turn and
        // would swap them.
        test::TestClient& mover = game.current_player == BLACK ? *black : *white;
        test::TestClient& other = game.current_player == BLACK ? *white : *black;
        if (!game.place_stone(p.x, p.y).ok) return false;
        mover.send(cloud::move(p.x, p.y));
        // Waiting until the other side has the stone keeps the order: the next mover has seen it
        // before it answers.
        return await(other, "move").has_value();
    }
};

// Sixteen points, Black's at the even indexes. The first game gets twelve before it is watched and
// the last four while it is watched; the second game gets the first five.
constexpr Point kOpening[] = {{3, 3},   {15, 15}, {15, 3}, {3, 15}, {2, 5},  {16, 13},
                              {13, 2},  {5, 16},  {9, 3},  {15, 9}, {16, 5}, {13, 16},
                              {10, 15}, {3, 10},  {5, 2},  {16, 16}};

// The server's administrator command on its data folder.
bool admin(const std::filesystem::path& data, const QStringList& words, QString* output = nullptr) {
    QProcess process;
    QStringList args{"admin", "--data", QString::fromStdString(data.string())};
    args << words;
    process.start(QString::fromStdString(std::string(JORVO_STAGE_DIR) + "/jorvo_server"), args);
    if (!process.waitForFinished(60000)) return false;
    if (output) *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Puts a new App into the caller's pointer and logs the user in through its login screen. The
// result is null on failure, though the caller's pointer then still holds the App. With tournament
// set, the tournament box is ticked first, which needs the screen to have found a tournament and
// to offer it to this handle.
App* log_in_app(std::unique_ptr<App>& app, const std::string& user, const std::string& password,
                bool tournament) {
    app = std::make_unique<App>();
    LoginScreen& screen = *app->login_screen;
    screen.login_handle->set(QString::fromStdString(user));
    if (tournament) {
        // The handle is filled in and the tournament found before the focus leaves the field, so
        // that the screen has both when it decides whether to show the box.
        if (!wait_until([&] { return screen.found_tournament.has_value(); })) return nullptr;
        // Sent by hand, so the field need not hold the real keyboard focus.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(screen.login_handle->entry(), &out);
        if (!wait_until([&] { return screen.tournament_box_shown(); })) return nullptr;
        screen.tournament_box->setChecked(true);
    }
    screen.login_password->set(QString::fromStdString(password));
    screen._do_login();
    // The board alone is not enough: the steps that follow need the game server, so the connection
    // must be up too.
    if (!wait_until([&] { return app->go_board != nullptr && app->cloud_connected(); })) {
        return nullptr;
    }
    app->root->resize(760, 900);
    return app.get();
}

}  // namespace

// Splits at the colons and wants exactly eight non-empty parts: "ja:u:a:b:c:d:e:f" gives the
// language, the watching user, the four players a to d, then e and f. A trailing colon adds an
// empty part, so it is refused as well, and the result is then an empty cast.
WatchCast parse_watch_cast(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon = text.find(':'); colon != std::string::npos;
         colon = text.find(':', start)) {
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    if (parts.size() != 8) return {};
    for (const std::string& part : parts) {
        if (part.empty()) return {};
    }
    return {parts[0], parts[1], {parts[2], parts[3], parts[4], parts[5]}, parts[6], parts[7]};
}

bool shoot_watching(const WatchCast& cast, const std::string& password,
                    const std::filesystem::path& server_data, const std::filesystem::path& out) {
    const std::string& lang = cast.lang;
    set_theme("light");
    set_language(lang);
    bool ok = true;
    {
        // Two games running before the user logs in (so that no offer reaches the user).
        std::vector<std::unique_ptr<test::TestClient>> players;
        for (const std::string& handle : cast.players) {
            players.push_back(log_in(handle, password));
            if (!players.back()) return fail(lang, handle + " could not log in");
        }
        // Declared after the clients they point to, so the games go first when the block ends.
        Game first;
        Game second;
        if (!first.start(*players[0], *players[1]) || !second.start(*players[2], *players[3])) {
            return fail(lang, "the headless games did not start");
        }
        for (std::size_t i = 0; i < std::size(kOpening) - 4; ++i) {
            if (!first.play(kOpening[i])) return fail(lang, "a stone of the first game failed");
        }
        for (std::size_t i = 0; i < 5; ++i) {
            if (!second.play(kOpening[i])) return fail(lang, "a stone of the second game failed");
        }

        std::unique_ptr<App> app;
        if (!log_in_app(app, cast.user, password, false)) return fail(lang, "login failed");
        QTest::mouseClick(app->go_board->btn_spectate, Qt::LeftButton);
        // At least two rather than exactly two, since other games may be running on the server.
        if (!wait_until([&] {
                return app->_spectator_dialog && app->_spectator_dialog->list().view().size() >= 2;
            })) {
            return fail(lang, "the list of games did not come");
        }
        SpectatorDialog& list = *app->_spectator_dialog;
        list.raise();
        ok &= save(&list, out, "spectator_list_" + lang);

        // The first game, watched: the server's win rates come with the next stones.
        int row = 0;
        // The list's order is not assumed: the row is found by the handle of the first game's
        // Black player, and the view's index serves as the table's row.
        for (std::size_t i = 0; i < list.list().view().size(); ++i) {
            if (list.list().view()[i].black == first.black->handle()) row = static_cast<int>(i);
        }
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the table itself.
        const QRect cell = list.table->visualItemRect(list.table->item(row, 1));
        QTest::mouseClick(list.table->viewport(), Qt::LeftButton, {}, cell.center());
        list._open_selected();
        if (!wait_until([&] { return app->go_board->_spectating; })) {
            return fail(lang, "watching did not start");
        }
        for (std::size_t i = std::size(kOpening) - 4; i < std::size(kOpening); ++i) {
            QTest::qWait(700);
            if (!first.play(kOpening[i])) return fail(lang, "a later stone failed");
        }
        // A percentage may arrive before the last stone, so the picture waits for both the rate
        // and all sixteen moves on the board.
        if (!wait_until([&] {
                return app->go_board->black_winrate_label->text().endsWith("%") &&
                       app->go_board->game.move_history.size() == std::size(kOpening);
            })) {
            return fail(lang, "no win rates came");
        }
        ok &= save(app->root, out, "watching_" + lang);
        // Both games end by resignation rather than being left running when their clients go away.
        first.black->send(cloud::resign());
        second.black->send(cloud::resign());
        QTest::qWait(300);
        app->_on_app_close();
    }

    // A tournament of four (the entrant, the rival and the first two players), shown after its
    // first round: the entrant won and meets the other game's winner in the final.
    QString made;
    if (!admin(server_data,
               {"tournament", "create", lang == "ja" ? "春の" : "Spring", "--main-sec", "900",
                "--byoyomi-sec", "30", "--byoyomi-count", "5", "--komi", "6.5"},
               &made)) {
        return fail(lang, "the tournament was not made: " + made.toStdString());
    }
    // The id stands between two fixed words of the command's answer, and 11 is the length of
    // "Tournament " with its space. For "Tournament 42 created", at is 11, " created" begins at
    // 13, and the two characters between them give "42".
    const qsizetype at = made.indexOf("Tournament ") + 11;
    const QString id = made.mid(at, made.indexOf(" created") - at);
    const std::vector<std::string> others = {cast.rival, cast.players[0], cast.players[1]};
    if (!admin(server_data, {"tournament", "enter", id, QString::fromStdString(cast.entrant),
                             QString::fromStdString(others[0]), QString::fromStdString(others[1]),
                             QString::fromStdString(others[2])}) ||
        !admin(server_data, {"tournament", "start", id, "--at", "2026-12-20T19:30:00"})) {
        return fail(lang, "the tournament did not start");
    }
    // Kept outside the block as a copy, because the login check needs the handle after the client
    // is gone.
    std::string beaten;
    {
        std::vector<std::unique_ptr<test::TestClient>> entrants;
        for (const std::string& handle : others) {
            entrants.push_back(log_in(handle, password));
            if (!entrants.back()) return fail(lang, handle + " could not log in");
            // The headless entrants announce themselves as tournament players by message, where
            // the App does it with the ticked box.
            entrants.back()->send(cloud::set_tournament());
        }
        std::unique_ptr<App> app;
        if (!log_in_app(app, cast.entrant, password, true)) {
            return fail(lang, "the tournament login failed");
        }
        // The draw is the server's, so the script cannot know beforehand which of the three others
        // the entrant meets.
        if (!wait_until([&] { return !app->_drawn_opponent().empty(); })) {
            return fail(lang, "the server named no drawn opponent");
        }
        test::TestClient* opponent = nullptr;
        std::vector<test::TestClient*> other_pair;
        // One of the three others is the entrant's opponent, and the two left over form the other
        // game of round 1.
        for (auto& entrant : entrants) {
            if (entrant->handle() == app->_drawn_opponent()) {
                opponent = entrant.get();
            } else {
                other_pair.push_back(entrant.get());
            }
        }
        // The same time settings and komi as in the create command above.
        MatchSettings terms;
        terms.main_time = 900;
        terms.byo_time = 30;
        terms.byo_periods = 5;
        terms.komi = 6.5;

        // Round 1: the entrant takes its opponent's challenge and wins by resignation.
        opponent->send(cloud::match_offer_broadcast(elo_to_display_rank(1800, lang), 1800, terms));
        if (!wait_until([&] { return app->_tournament_offer_dialog != nullptr; })) {
            return fail(lang, "round 1's challenge window did not open");
        }
        app->_tournament_offer_dialog->_on_accept();
        if (!await(*opponent, "match_accepted")) return fail(lang, "round 1 did not start");
        opponent->send(cloud::resign());
        if (!wait_until([&] { return app->go_board->game.game_over; })) {
            return fail(lang, "round 1 did not end");
        }
        beaten = opponent->handle();
        Game other;
        if (!other.start(*other_pair[0], *other_pair[1])) {
            return fail(lang, "the other game of round 1 did not start");
        }
        // Black resigns, so White of this game goes to the final.
        other.black->send(cloud::resign());
        const std::string finalist = other.white->handle();
        // Compared with the finalist's handle, as a test for a non-empty name could pass on the
        // opponent of round 1.
        if (!wait_until([&] { return app->_drawn_opponent() == finalist; })) {
            return fail(lang, "the final was not drawn");
        }
        QTest::qWait(300);
        app->_reset_to_initial();
        // The final's start, set by the administrator.
        admin(server_data, {"tournament", "schedule", id, "2026-12-21T20:00:00"});

        QTest::mouseClick(app->go_board->btn_game, Qt::LeftButton);
        // The window can exist before its round is known; an empty heading would spoil the
        // picture.
        if (!wait_until([&] {
                return app->_tournament_request_dialog &&
                       !app->_tournament_request_dialog->heading_label->text().isEmpty();
            })) {
            return fail(lang, "the request window did not show its round");
        }
        ok &= save(app->_tournament_request_dialog, out, "tournament_request_" + lang);
        app->_tournament_request_dialog->_close();

        // The finalist's challenge is there to open the window: it is saved and closed without
        // being accepted, so the final is never played.
        other.white->send(
            cloud::match_offer_broadcast(elo_to_display_rank(1800, lang), 1800, terms));
        if (!wait_until([&] {
                return app->_tournament_offer_dialog &&
                       !app->_tournament_offer_dialog->heading_label->text().isEmpty();
            })) {
            return fail(lang, "the final's challenge window did not open");
        }
        ok &= save(app->_tournament_offer_dialog, out, "tournament_offer_" + lang);
        app->_tournament_offer_dialog->_close();
        app->_on_app_close();
    }
    {
        // The login screen after round 1: the finalist is offered the tournament, the beaten
        // player no more.
        App app;
        LoginScreen& screen = *app.login_screen;
        // Imitates a user who types a handle and moves on to the next field, which makes the
        // screen decide again about the tournament box.
        const auto leave_handle = [&](const std::string& handle) {
            screen.login_handle->set(QString::fromStdString(handle));
            QFocusEvent focus_out(QEvent::FocusOut);
            QApplication::sendEvent(screen.login_handle->entry(), &focus_out);
        };
        if (!wait_until([&] { return screen.found_tournament.has_value(); })) {
            return fail(lang, "the login screen found no tournament");
        }
        leave_handle(cast.entrant);
        if (!wait_until([&] { return screen.tournament_box_shown(); })) {
            return fail(lang, "the finalist was offered no tournament login");
        }
        ok &= save(app.root, out, "login_tournament_" + lang);
        // Uses the same screen on purpose: the box shown for the finalist has to disappear when
        // the handle changes to the beaten player's.
        leave_handle(beaten);
        if (!wait_until([&] { return !screen.tournament_box_shown(); })) {
            return fail(lang, "the beaten player was still offered the tournament");
        }
        ok &= save(app.root, out, "login_tournament_out_" + lang);
        app._on_app_close();
    }
    // With its final unplayed the tournament would stay in the server's data, so it is cancelled
    // once the pictures are taken.
    admin(server_data, {"tournament", "cancel", id});
    return ok;
}

}  // namespace jorvo::shots
