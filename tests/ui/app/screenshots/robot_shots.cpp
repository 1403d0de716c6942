/*
 * Drives the real App through login, the robot conditions window and a live game, and saves two
 * pictures on the way. Waiting goes through wait_until, which keeps Qt's event loop running so
 * that network answers and timers still reach the App. The order is fixed: engine folder and
 * language are set before the App is made, and the board and cloud connection must be there before
 * a window is opened. A step that times out ends the run, while a failed save only clears the
 * result.
 */
#include "robot_shots.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/app.h"
#include "base/lang.h"
#include "base/theme.h"
#include "core/move.h"
#include "engine/engine_environment.h"
#include "shot_file.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/bot_settings_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::shots {

namespace {

constexpr int kStepMs = 60000;
// Tried in this order, one per user turn; a point the robot already holds is dropped, so fewer
// than seven stones may be played.
constexpr Point kUserStones[] = {{3, 3}, {15, 15}, {2, 13}, {13, 2}, {9, 3}, {16, 9}, {10, 16}};

bool fail(const std::string& lang, const std::string& what) {
    std::fprintf(stderr, "[%s robot] %s\n", lang.c_str(), what.c_str());
    return false;
}

bool wait_until(const std::function<bool()>& condition, int limit_ms = kStepMs) {
    return QTest::qWaitFor(condition, limit_ms);
}

// Null when no such window is visible, which the caller reports as a failed step.
BotSettingsDialog* open_conditions_window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<BotSettingsDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

bool robot_offer_listed(const App& app) {
    return app._current_offer_dialog && app._current_offer_dialog->isVisible() &&
           !app._current_offer_dialog->get_offers().empty();
}

}  // namespace

bool shoot_robot_play(const std::string& lang, const std::string& user, const std::string& password,
                      const std::filesystem::path& out) {
    set_theme("light");
    set_language(lang);
    EngineEnvironment engines = engine_environment();
    // Only the engine folder changes; the rest of the current environment is kept.
    engines.engine_dir = std::filesystem::path(JORVO_STAGE_DIR) / "katago";
    set_engine_environment(engines);
    App app;
    app.login_screen->login_handle->set(QString::fromStdString(user));
    app.login_screen->login_password->set(QString::fromStdString(password));
    app.login_screen->_do_login();
    if (!wait_until([&] { return app.go_board != nullptr && app.cloud_connected(); })) {
        return fail(lang, "login of " + user + " failed");
    }
    app.root->resize(760, 900);
    bool ok = true;

    // The conditions window as the Settings menu opens it, the stored values shown.
    app._show_ai_bot_settings();
    BotSettingsDialog* window = open_conditions_window();
    if (!window) return fail(lang, "the robot conditions window did not open");
    window->main_time_box->setCurrentText(QString::fromUtf8("15分"));
    ok &= save(window, out, "robot_conditions_" + lang);
    window->save_button->click();
    // Gives a message box raised by saving time to appear; those visible are accepted so that none
    // stays over the App.
    QTest::qWait(300);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    }

    // The robot's challenge, taken; its engine plays the robot's side here.
    if (!wait_until([&] { return robot_offer_listed(app); })) {
        return fail(lang, "no challenge of a robot");
    }
    MatchOfferDialog& offers = *app._current_offer_dialog;
    // front() needs a non-empty list, which robot_offer_listed has just confirmed.
    offers.select_key(offers.get_offers().front().value("name", ""));
    QTest::mouseClick(offers.accept_button, Qt::LeftButton);
    if (!wait_until([&] { return app._ai_katago != nullptr; })) {
        return fail(lang, "the robot's engine never became ready");
    }
    GoBoard& board = *app.go_board;
    std::size_t next = 0;
    while (next < std::size(kUserStones) && !board.game.game_over) {
        if (!wait_until([&] {
                return board.game.game_over ||
                       (board.my_color && *board.my_color == board.game.current_player);
            })) {
            return fail(lang, "the robot did not answer");
        }
        const Point p = kUserStones[next++];
        // The turn is still the user's, so the next wait ends at once. With a robot stone on
        // (3,3), for example, (15,15) is tried straight away.
        if (board.game.at(p.x, p.y) != EMPTY) continue;
        // A moment per move, so that both clocks show time spent.
        QTest::qWait(1200);
        QTest::mouseClick(board.canvas, Qt::LeftButton, {},
                          QPointF(board.geometry.px(p.x), board.geometry.py(p.y)).toPoint());
    }
    // The result is ignored on purpose: if the robot is slow or the game is over, the picture is
    // still taken.
    wait_until([&] { return board.my_color && *board.my_color == board.game.current_player; });
    QTest::qWait(1500);
    ok &= save(app.root, out, "robot_game_" + lang);
    app._on_app_close();
    return ok;
}

}  // namespace jorvo::shots
