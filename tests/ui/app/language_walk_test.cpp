// Every window the controller opens, walked in English, Chinese and Korean: no text of them may
// be Japanese left untranslated: no kana anywhere, no ideographs in English or Korean, and none
// of the glyphs that only Japanese (not simplified Chinese) writes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <set>

#include "app/app.h"
#include "base/lang.h"
#include "drawn_text_check.h"
#include "engine/engine_environment.h"
#include "engine/katago_gtp.h"
#include "language_guard.h"
#include "test_files.h"
#include "ui/board/board_canvas.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/update_windows.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/outline_button.h"
#include "window_tour.h"

namespace jorvo {
namespace {

// Upper bound in milliseconds for the wait after login. qWaitFor returns as soon as its condition
// holds, so the large value costs time only when the login never finishes.
constexpr int kWaitMs = 30000;

// Compares UTF-16 units against hiragana and katakana (3040 to 30FF), the small katakana
// extensions and the halfwidth forms. All three ranges lie below the surrogates, so half of a
// surrogate pair can't match by accident. The middle dot U+30FB falls inside the first range, so a
// translated text using it as a separator is reported too.
bool has_kana(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) ||
            (u >= 0xFF66 && u <= 0xFF9F)) {
            return true;
        }
    }
    return false;
}

// Takes the text by value because it cuts names out before judging the rest. Kana counts in every
// language; after that "zh" is checked against a list of glyphs and any other code against all
// ideographs. So "1級" is reported for "en" and "ko" but passes for "zh", where 級 is not listed,
// while "対局" is reported for all three.
bool looks_japanese(QString text, const std::string& language) {
    // Names, not texts: the program's own and those of the languages, each in its own script.
    for (const char* name : {"瑞盤", "日本語", "中文"}) text.remove(QString::fromUtf8(name));
    if (has_kana(text)) return true;
    if (language == "zh") {
        // Add only glyphs that simplified Chinese does not write: a shared one such as 白 here
        // would report correct Chinese texts.
        static const QString kJapaneseOnly =
            QString::fromUtf8("譜対読勝時間計負戦観覧続録設終開閉");
        for (QChar c : text) {
            if (kJapaneseOnly.contains(c)) return true;
        }
        return false;
    }
    for (QChar c : text) {
        // The basic block of CJK ideographs. Hangul syllables start at AC00, above its end, so
        // Korean text passes.
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    }
    return false;
}

// The texts a player sees in `widget` and everything inside it, each with where it is.
void collect(QWidget* widget, QStringList& out) {
    const QString where =
        QString::fromLatin1(widget->metaObject()->className()) + " " + widget->objectName() + ": ";
    auto add = [&](const QString& text) {
        if (!text.isEmpty()) out << where + text;
    };
    if (widget->isWindow()) add(widget->windowTitle());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
    if (auto* button = qobject_cast<GlossyButton*>(widget)) add(button->text());
    if (auto* button = qobject_cast<OutlineButton*>(widget)) add(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) add(group->title());
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // Every choice is read, not just the current one, since the others show only when the list
        // is dropped down.
        for (int i = 0; i < box->count(); ++i) add(box->itemText(i));
    }
    // A table may have no model yet, and its headings come from the model. A section without a
    // heading gives an empty string, which add drops.
    if (auto* table = qobject_cast<QTableView*>(widget); table && table->model()) {
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            add(table->model()->headerData(c, Qt::Horizontal).toString());
        }
    }
    // Text drawn on the board is held in canvas items, not in child widgets, so the recursion
    // below would not meet it.
    if (auto* canvas = qobject_cast<BoardCanvas*>(widget)) {
        for (CanvasItemId id : canvas->all_items()) add(canvas->item_text(id));
    }
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        for (QAction* action : menu->actions()) add(action->text());
    }
    // Direct children only, because the recursion goes down by itself; a full search here would
    // visit deeper widgets once for each ancestor.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        collect(child, out);
    }
}

// Reads the menus through their actions, so none has to be opened: visible_texts sees only menus
// that are on screen. Separators have empty texts and are left out inside the menus.
void collect_menus(QMenuBar* bar, QStringList& out) {
    // A std::function rather than auto, because the lambda calls itself for submenus.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (!action->text().isEmpty()) out << "menu: " + action->text();
            if (action->menu()) walk(action->menu());
        }
    };
    for (QAction* action : bar->actions()) {
        out << "menu: " + action->text();
        if (action->menu()) walk(action->menu());
    }
}

QStringList visible_texts() {
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) collect(w, out);
    }
    return out;
}

void close_extra_windows(QWidget* keep) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A window with WA_DeleteOnClose is deleted by a posted event, not inside close(), so the
        // pointers still to come in this loop stay valid.
        if (w != keep && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
    }
    // Carries out those deletions now instead of at the next return to the event loop, so a closed
    // window is gone before the next one is opened and read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// For each language a fresh App is logged in, its windows are opened one after another and their
// texts pile up in `seen`; they are judged together at the end, so one run reports every
// untranslated text of that language.
TEST(LanguageWalkTest, NoWindowShowsJapaneseInAnotherLanguage) {
    for (const char* code : {"en", "zh", "ko"}) {
        SCOPED_TRACE(code);
        testing::LanguageGuard guard;
        // Set before the App is built, so that texts made in its constructor are already in this
        // language.
        set_language(code);
        App app;
        app.on_login_success(normalise_login_user(
            {{"handle_name", "walker"}, {"elo", 1500}, {"language", code}}, get_language()));
        // The login goes on after on_login_success has returned, so the board is looked at only
        // once it is no longer in progress.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs));
        ASSERT_NE(app.go_board, nullptr);
        GoBoard& board = *app.go_board;
        QStringList seen;
        collect_menus(app._menubar, seen);

        // A game in byoyomi, then its count.
        board.setup_network_game(BLACK, 0, 30, 5);
        // Puts Black straight into byoyomi without waiting for the clock. std::get throws if the
        // timer is of another kind, so the game set up above must use byoyomi.
        std::get<ByoyomiTimer>(*board.timer_black).in_byoyomi = true;
        board._update_time_display();
        seen << visible_texts();
        // The winner and the result go in as Japanese, so the window passes only if it translates
        // them for display.
        board._show_score_result(ScoreOutcome{std::string("白"), "8目半勝ち"});
        seen << visible_texts();
        close_extra_windows(app.root);
        app._reset_to_initial();

        // Each action must return with its window still open, because the loop below reads the
        // texts afterwards; a call that blocked until closing would hang the test. The lambdas
        // hold references to app and board.
        const std::vector<std::pair<const char*, std::function<void()>>> windows = {
            {"match dialog", [&] { board._open_match_dialog(); }},
            {"records", [&] { board._open_kifu_dialog(); }},
            {"robot conditions", [&] { app._show_ai_bot_settings(); }},
            {"how to play", [&] { app._show_howto(); }},
            {"features", [&] { app._show_features(); }},
            {"password reset", [&] { app.open_password_reset(); }},
            {"e-mail change", [&] { app.open_email_change(); }},
            {"update prompt",
             [&] {
                 auto* prompt = new UpdatePromptWindow(app.root, "1.0.0", "1.1.0", {}, {},
                                                       L("upd_large_note"));
                 prompt->show();
             }},
            {"update progress",
             [&] {
                 auto* progress = new UpdateProgressWindow(app.root);
                 progress->setAttribute(Qt::WA_DeleteOnClose);
                 progress->show();
                 for (const char* step :
                      {"更新を準備しています", "解凍中", "インストール中", "AI基盤をダウンロード中",
                       "AI基盤を展開中", "更新を適用しています"}) {
                     progress->set_status(QString::fromUtf8(step));
                     // Read inside the loop, since each step replaces the line before it. The
                     // steps go in as Japanese and must come out translated.
                     seen << "progress: " + progress->status_line();
                 }
                 progress->hide();
             }},
        };
        for (const auto& [name, open] : windows) {
            SCOPED_TRACE(name);
            open();
            QTest::qWait(50);
            seen << visible_texts();
            close_extra_windows(app.root);
        }
        // The robot's engine failing at each of its steps, the missing engine as the engine
        // itself reports it.
        std::vector<App::EngineFailure> failures = {{"ai_err_no_answer", "boardsize"},
                                                    {"ai_err_name", ""},
                                                    {"ai_err_replay", "action=move resp='?'"},
                                                    {"ai_err_wait", ""},
                                                    {"ai_err_genmove", ""},
                                                    {"ai_err_generation", ""},
                                                    {"ai_err_analysis", ""}};
        {
            testing::TempDir empty;
            // A changed copy handed to this one engine; the environment the App uses stays as it
            // is.
            EngineEnvironment nowhere = engine_environment();
            nowhere.engine_dir = empty.path();
            KataGoGTP engine(50, {}, 100000000.0, std::nullopt, nowhere);
            try {
                engine.start();
                ADD_FAILURE() << "an engine started from an empty folder";
            } catch (const KataGoStartError& e) {
                // The eighth failure, after the seven listed above, with the key and detail the
                // engine really reports.
                failures.push_back({e.text_key(), e.detail()});
            }
        }
        for (const App::EngineFailure& failure : failures) {
            SCOPED_TRACE(failure.key);
            app._ai_init_failed(failure);
            const QStringList texts = visible_texts();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
                return text.contains("KataGo");
            })) << "no error box";
            seen << texts;
            // Without this, the box of one failure could satisfy the "KataGo" search for the next.
            close_extra_windows(app.root);
        }

        // A watched game to each of its ends.
        const nlohmann::json watched = {{"type", "spectate_state"},
                                        {"ok", true},
                                        {"no", 7},
                                        {"black", "kuro"},
                                        {"white", "shiro"},
                                        {"black_elo", 1800},
                                        {"white_elo", 1700},
                                        {"moves", nlohmann::json::array()},
                                        {"tc",
                                         {{"main_time", 300},
                                          {"byo_time", 30},
                                          {"byo_periods", 3},
                                          {"komi", 6.5},
                                          {"time_control", "byoyomi"}}}};
        for (const nlohmann::json& end :
             {nlohmann::json{{"type", "resign"}, {"from", "kuro"}},
              nlohmann::json{{"type", "timeout"}, {"player", "white"}},
              nlohmann::json{{"type", "opponent_timeout_disconnect"}, {"handle", "shiro"}}}) {
            SCOPED_TRACE(end.dump());
            app._handle_cloud_message(watched);
            // Without a watched game the end message would have nothing to finish, so the checks
            // below would prove nothing.
            ASSERT_TRUE(board._spectating);
            app._handle_cloud_message(end);
            auto* overlay = board.canvas->findChild<QPushButton*>("boardOverlayButton");
            ASSERT_NE(overlay, nullptr) << "no result shown";
            EXPECT_FALSE(overlay->text().isEmpty());
            seen << visible_texts();
            app._reset_to_initial();
        }

        app.show_register();
        seen << visible_texts();
        app.show_login();
        app.login_screen->show_tournament_box({{"name_prefix", "2027"}}, "walker");
        seen << visible_texts();

        QStringList japanese;
        for (const QString& text : seen) {
            if (looks_japanese(text, code)) japanese << text;
        }
        // EXPECT rather than ASSERT, so the App is still closed and the remaining languages are
        // still walked.
        EXPECT_TRUE(japanese.isEmpty()) << japanese.join("\n").toStdString();
        app._on_app_close();
    }
}

// The same stops the fit test opens: every window and overlay, each state of the game screen.
// A record's results are stored in Japanese and shown in the player's language.
TEST(LanguageWalkTest, EveryWindowOfTheTourIsInThePlayersLanguage) {
    for (const char* code : {"en", "zh", "ko"}) {
        SCOPED_TRACE(code);
        testing::LanguageGuard guard;
        set_language(code);
        App app;
        ASSERT_TRUE(testing::log_in_offline(app, "walker"));
        QStringList japanese;
        for (const testing::TourStop& stop : testing::window_tour()) {
            stop.open(app);
            testing::settle();
            QStringList seen;
            for (QWidget* window : testing::shown_windows(app))
                testing::collect_texts(window, seen);
            for (const QString& text : seen) {
                if (looks_japanese(text, code)) {
                    // Judged stop by stop, so that the message can name the stop where the text
                    // stood.
                    japanese << QString::fromStdString(stop.name) + ": " + text;
                }
            }
            testing::leave_stop(app);
        }
        EXPECT_TRUE(japanese.isEmpty()) << japanese.join("\n").toStdString();
        app._on_app_close();
    }
}

// A window the user can leave open while choosing another language (a modal one keeps the menu
// from being used) shows the new language at once, and its texts still fit.
TEST(LanguageWalkTest, EveryOpenWindowFollowsALanguageChangeAtOnce) {
    testing::LanguageGuard guard;
    set_language("ja");
    App app;
    ASSERT_TRUE(testing::log_in_offline(app, "switcher"));
    auto close_boxes = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) w->close();
        }
        testing::settle();
    };
    auto japanese_in = [](const QString& where, QStringList& out) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            QStringList seen;
            testing::collect_texts(window, seen);
            for (const QString& text : seen) {
                if (text.startsWith("jorvo::LiveRegion")) continue;  // said before the change
                if (looks_japanese(text, "en")) out << where + ": " + text;
            }
        }
    };
    // The update windows show before the login window or while the program is being replaced,
    // when no language can be chosen.
    const std::set<std::string> before_any_choice = {"update_prompt", "update_progress"};
    QStringList stale;
    int followed = 0;
    for (const testing::TourStop& stop : testing::window_tour()) {
        stop.open(app);
        testing::settle();
        const std::vector<QWidget*> windows = testing::shown_windows(app);
        const bool blocked = std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
            return w->windowModality() != Qt::NonModal;
        });
        // Passes over stops with a modal window, the update windows and those whose last window is
        // a message box. back() needs at least one shown window.
        if (!blocked && !before_any_choice.contains(stop.name) &&
            !qobject_cast<QMessageBox*>(windows.back())) {
            ++followed;
            app._change_language("en");
            close_boxes();
            // Asked for again, as the earlier list may name windows closed since.
            for (QWidget* window : testing::shown_windows(app)) {
                QStringList seen;
                testing::collect_texts(window, seen);
                for (const QString& text : seen) {
                    // What was announced to a screen reader before the change was said in
                    // the language of that moment.
                    if (text.startsWith("jorvo::LiveRegion")) continue;
                    if (looks_japanese(text, "en")) {
                        stale << QString::fromStdString(stop.name) + ": " + text;
                    }
                }
                for (const QString& cut : testing::cut_texts(window)) {
                    stale << QString::fromStdString(stop.name) + " no longer fits: " + cut;
                }
            }
            // The next stop must open in Japanese again; opened in English, it would pass without
            // following any change.
            app._change_language("ja");
            close_boxes();
        }
        testing::leave_stop(app);
    }
    // Keeps the test from passing emptily: if nearly all stops were skipped, `stale` would be
    // empty too.
    EXPECT_GT(followed, 20);

    // On the login screen the language is chosen in its own list: the screen and the
    // registration screen, built long before, follow.
    app.show_login();
    // Goes through the login screen's own handler, not _change_language as above.
    app.login_screen->_on_language_chosen("en");
    testing::settle();
    japanese_in("login", stale);
    app.show_register();
    testing::settle();
    japanese_in("register", stale);
    EXPECT_TRUE(stale.isEmpty()) << stale.join("\n").toStdString();
    app._on_app_close();
}

}  // namespace
}  // namespace jorvo
