// The real screens and controller against the real game server: registration, login with its
// language rule and title, refusals, logout, File commands on real records.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/app.h"
#include "app_test_support.h"
#include "base/config.h"
#include "base/json_file.h"
#include "base/lang.h"
#include "core/ratings.h"
#include "core/replay.h"
#include "core/sgf.h"
#include "language_guard.h"
#include "store/window_settings.h"
#include "test_files.h"
#include "ui/board/go_board.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/register_screen.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/outline_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using apptest::shared_server;

// An upper bound: each wait ends as soon as its condition holds, so only a failing one takes the
// full minute.
constexpr int kWaitMs = 60000;

using jorvo::testing::LanguageGuard;

// Returns the first visible top-level widget of type T, or null. Hidden ones are passed over,
// because a dialog that has been closed can stay in Qt's list until it is deleted.
template <class T>
T* visible_top_level() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
    }
    return nullptr;
}

// Runs the event loop until such a window shows, so replies and timers are handled meanwhile. The
// condition itself stores the pointer; after a timeout it is null, which callers must check before
// using it.
template <class T>
T* wait_for_top_level() {
    T* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = visible_top_level<T>()) != nullptr; }, kWaitMs);
    return found;
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Types handle and password into the login screen and presses Return in the password field.
void type_login(App& app, const std::string& handle, const std::string& password) {
    LoginScreen& screen = *app.login_screen;
    screen.login_handle->set(QString::fromStdString(handle));
    // Emptied first because keyClicks inserts into the text already there; a second login on the
    // same screen would otherwise send both passwords joined.
    screen.login_password->set({});
    QTest::keyClicks(screen.login_password->entry(), QString::fromStdString(password));
    QTest::keyClick(screen.login_password->entry(), Qt::Key_Return);
}

// Waits for the frame and the board together, since the tests use go_board straight after this
// returns true.
bool wait_for_game_screen(App& app) {
    return QTest::qWaitFor(
        [&] { return app._current_frame == app._game_frame && app.go_board != nullptr; }, kWaitMs);
}

// Follows one account through the form, the completion box and the first login. The later steps
// depend on the earlier ones: the duplicate attempt needs the handle to be taken, and the login
// needs the password typed in the form.
TEST(AppWalkTest, NewcomerRegistersThenLogsIn) {
    LanguageGuard guard;
    App app;
    app.root->activateWindow();
    click(app.login_screen->create_account_button);
    ASSERT_EQ(app._current_frame, app._register_frame);

    RegisterScreen& form = *app.register_screen;
    form.realname_entry->setText(QString::fromUtf8("新人 太郎"));
    QTest::keyClicks(form.handle_entry, "newcomer1");
    QTest::keyClicks(form.email_entry, "newcomer1@example.com");
    QTest::keyClicks(form.password_entry, "go-4-it!");
    QTest::keyClicks(form.password2_entry, "go-4-it!");
    form.rank_combo->setCurrentText(QString::fromUtf8("3級"));
    click(form.register_button);

    QMessageBox* done = wait_for_top_level<QMessageBox>();
    // When no box appears, the form's own error text is printed as the reason.
    ASSERT_NE(done, nullptr) << form.error_label->text().toStdString();
    EXPECT_EQ(done->windowTitle(), QString::fromUtf8("完了"));
    EXPECT_EQ(done->text(), QString::fromUtf8("アカウントを作成しました。ログインしてください。"));
    done->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app._current_frame == app._login_frame; }, kWaitMs));
    EXPECT_EQ(app.login_screen->login_handle->get(), "newcomer1");
    EXPECT_EQ(app.last_login_handle(), "newcomer1");

    // The same handle cannot be registered twice: the server's message shows.
    click(app.login_screen->create_account_button);
    RegisterScreen& again = *app.register_screen;
    again.realname_entry->setText("Other");
    again.handle_entry->setText("newcomer1");
    again.email_entry->setText("other@example.com");
    again.password_entry->setText("pass");
    again.password2_entry->setText("pass");
    again._do_register();
    // busy() must already be true when _do_register returns, or this wait would end before the
    // server's reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.busy(); }, kWaitMs));
    EXPECT_FALSE(again.error_label->text().isEmpty());
    // A failed connection would also fill the label, so its text is ruled out.
    EXPECT_NE(again.error_label->text(), QString::fromUtf8("サーバーに接続できません"));
    click(again.back_button);

    type_login(app, "newcomer1", "go-4-it!");
    ASSERT_TRUE(wait_for_game_screen(app)) << app.login_screen->error_label->text().toStdString();
    ASSERT_TRUE(app.current_user.has_value());
    // The rank picked in the form sets the starting rating, so the expected value comes from the
    // same "3級".
    const int elo = rank_to_initial_elo("3級");
    EXPECT_EQ(app.current_user->elo_rating, elo);
    // The title is the program name, an ideographic space, the handle, and the rank in full-width
    // brackets, with the rank worked out from the rating.
    EXPECT_EQ(app.root->windowTitle().toStdString(),
              "瑞盤\u3000newcomer1（" + elo_to_display_rank(elo, "ja") + "）");
    EXPECT_FALSE(app._auth_token.empty());
    EXPECT_EQ(app.last_login_handle(), "newcomer1");
    EXPECT_TRUE(app._menubar->isVisible());
    app._on_app_close();
}

// A refusal must leave the login screen usable: the same App is refused once and then logs in,
// without being built anew.
TEST(AppWalkTest, WrongPasswordShowsTheServersMessage) {
    ASSERT_TRUE(apptest::create_user("refused1", "right-pass"));
    App app;
    type_login(app, "refused1", "wrong-pass");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_screen->busy(); }, kWaitMs));
    const std::string shown = app.login_screen->error_label->text().toStdString();
    EXPECT_EQ(shown, "ハンドルネームまたはパスワードが正しくありません");
    // The refused login must neither change the frame nor leave a user behind.
    EXPECT_EQ(app._current_frame, app._login_frame);
    EXPECT_FALSE(app.current_user.has_value());

    // Blanks around the password are not part of it.
    type_login(app, "refused1", "  right-pass ");
    EXPECT_TRUE(wait_for_game_screen(app));
    app._on_app_close();
}

// The two blocks use one account whose stored language is English. In the first nothing is chosen,
// so the account decides; in the second the choice made on the login screen wins.
TEST(AppWalkTest, LanguageOfTheAccountUnlessChosenOnTheLoginScreen) {
    LanguageGuard guard;
    ASSERT_TRUE(apptest::create_user("english1", "pass-en", "en", 1950));
    {
        // Starts from Japanese, so finding "en" after the login shows that the account changed it.
        set_language("ja");
        App app;
        type_login(app, "english1", "pass-en");
        ASSERT_TRUE(wait_for_game_screen(app));
        EXPECT_EQ(get_language(), "en");
        EXPECT_EQ(app.current_user->language, "en");
        // The language is also written to the configuration file, not just switched in the running
        // program.
        EXPECT_EQ(read_json_object(config_file_path()).value()["language"], "en");
        EXPECT_EQ(app._game_actions.resign->text(), "Resign");
        EXPECT_EQ(app.root->windowTitle(), QString::fromUtf8("瑞盤\u3000english1（1 Kyu(-)）"));
        app._on_app_close();
    }
    {
        App app;
        // Has to come before the login, as this is the choice that overrides the account's "en".
        app.login_screen->_on_language_chosen("ko");
        type_login(app, "english1", "pass-en");
        ASSERT_TRUE(wait_for_game_screen(app));
        EXPECT_EQ(get_language(), "ko");
        // The user held by the App takes the chosen language too, in place of the "en" the account
        // was created with.
        EXPECT_EQ(app.current_user->language, "ko");
        app._on_app_close();
    }
}

TEST(AppWalkTest, LogoutEndsTheProgramAndKeepsTheWindowPlace) {
    ASSERT_TRUE(apptest::create_user("leaver1", "pass-l"));
    App app;
    type_login(app, "leaver1", "pass-l");
    ASSERT_TRUE(wait_for_game_screen(app));
    // Size and place are set before logging out, because the test expects the values the window
    // has at that moment to be stored.
    app.root->resize(640, 820);
    app.root->move(50, 60);
    ASSERT_NE(app.go_board->btn_logout, nullptr);
    click(app.go_board->btn_logout);
    // Logging out closes the whole App; it does not go back to the login screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.closed(); }, kWaitMs));
    EXPECT_FALSE(app.root->isVisible());
    // Opened after the close, so it reads what reached the database. The key is "game_" followed
    // by the handle.
    WindowSettings stored(app._ws->db_path(), "game_leaver1");
    // Width x height, then the left and top position, as set by resize(640, 820) and move(50, 60).
    EXPECT_EQ(stored.load("geometry"), "640x820+50+60");
}

TEST(AppWalkTest, TournamentBoxFollowsTheHandleAndTournamentLoginsSayWhichInTheTitle) {
    // The first two handles are entered in the tournament; the third is left out, to show that the
    // box depends on the handle.
    for (const char* handle : {"tplayer1", "tplayer2", "outsider1"}) {
        ASSERT_TRUE(apptest::create_user(handle, "pass-t"));
    }
    const auto [created, created_text] = shared_server->admin({"tournament", "create", "春季"});
    ASSERT_EQ(created, 0) << created_text;
    // Cuts out the id between the two phrases; "Tournament " is 11 characters long. In "Tournament
    // 7 created" the id starts at 11 and " created" at 12, so one character, "7", is taken.
    const std::string id = created_text.substr(
        created_text.find("Tournament ") + 11,
        created_text.find(" created") - (created_text.find("Tournament ") + 11));
    ASSERT_EQ(shared_server->admin({"tournament", "enter", id, "tplayer1", "tplayer2"}).exit_code,
              0);
    ASSERT_EQ(shared_server->admin({"tournament", "start", id}).exit_code, 0);

    App app;
    LoginScreen& screen = *app.login_screen;
    // The tournament is looked up in the background; the handle checks below start only once it
    // has been found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.found_tournament.has_value(); }, kWaitMs));
    // Puts in a handle and delivers the focus-out event straight to the entry, so the check made
    // on leaving the field runs without a real change of focus.
    auto leave_handle_field = [&](const char* handle) {
        screen.login_handle->set(handle);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(screen.login_handle->entry(), &out);
    };

    leave_handle_field("tplayer1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.tournament_box_shown(); }, kWaitMs));
    EXPECT_EQ(screen.tournament_box->text(), QString::fromUtf8("春季トーナメント対戦"));
    screen.tournament_box->setChecked(true);

    leave_handle_field("outsider1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.tournament_box_shown(); }, kWaitMs));
    // The box was ticked for tplayer1; once it is hidden for another handle, the tick must no
    // longer count.
    EXPECT_FALSE(screen._tournament_var());

    leave_handle_field("tplayer1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.tournament_box_shown(); }, kWaitMs));
    // Ticked again, since the change to the outsider cleared the earlier choice.
    screen.tournament_box->setChecked(true);
    type_login(app, "tplayer1", "pass-t");
    ASSERT_TRUE(wait_for_game_screen(app));
    EXPECT_TRUE(app.tournament_mode_on);
    // Only the end of the title is compared: the tournament's name follows the usual title after a
    // full-width slash.
    EXPECT_TRUE(
        app.root->windowTitle().endsWith(QString::fromUtf8("\u3000／\u3000春季トーナメント")))
        << app.root->windowTitle().toStdString();
    app._on_app_close();
}

// Each test gets a new App, logged in to the same account and showing the game screen, and a
// temporary folder of its own for the files it writes.
class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Being static, this creates the account once per process, although SetUp runs for every
        // test. A failure is remembered too, so the later tests also stop here.
        static const bool created = apptest::create_user(handle_, "pass-f");
        ASSERT_TRUE(created);
        app_ = std::make_unique<App>();
        type_login(*app_, handle_, "pass-f");
        ASSERT_TRUE(wait_for_game_screen(*app_));
    }
    void TearDown() override {
        // Runs even when SetUp stopped early, and app_ is still null if the account could not be
        // created.
        if (app_) app_->_on_app_close();
    }

    // Picks `path` in the file dialog the command opened.
    static void choose_in_dialog(const fs::path& path) {
        QFileDialog* dialog = wait_for_top_level<QFileDialog>();
        // A failed assertion leaves only this helper; the calling test goes on and fails at its
        // own check.
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(path.string()));
        // Through QDialog, as the dialog's own button does.
        static_cast<QDialog*>(dialog)->accept();
    }

    std::string handle_ = "filer1";
    std::unique_ptr<App> app_;
    testing::TempDir files_;
};

TEST_F(FileCommandsTest, OpenARealRecordAndSaveItAsANewFile) {
    const fs::path record = fs::path(JORVO_SHARED_DATA_DIR) / "sgf" / "real" / "gnugo-0001.sgf";
    ASSERT_TRUE(fs::exists(record));
    // The App takes the opened file as its current one, so it is given a copy and not the shared
    // record.
    const fs::path copy = files_.path() / "game.sgf";
    fs::copy_file(record, copy);
    const SgfLoadResult expected = load_sgf(copy);
    ASSERT_TRUE(expected);
    // What the board keeps of a record: its moves replayed by the rules.
    const MoveHistory replayed = replay_moves(expected.record->moves).move_history;
    // Without this, two empty histories would compare equal and the test would show nothing.
    ASSERT_GT(replayed.size(), 100u);

    // The command must return with its dialog still open, because the next line answers it.
    app_->_file_open();
    choose_in_dialog(copy);
    GoBoard& board = *app_->go_board;
    // The record reaches the board after the dialog is accepted, so the test waits for review mode
    // before comparing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board._reviewing; }, kWaitMs));
    EXPECT_EQ(board._replay_history, replayed);
    EXPECT_EQ(app_->_current_file_path, copy);

    const fs::path saved = files_.path() / "saved_copy";  // the dialog adds .sgf
    app_->_file_save_as();
    choose_in_dialog(saved);
    const fs::path written = files_.path() / "saved_copy.sgf";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(written); }, kWaitMs));
    EXPECT_EQ(app_->_current_file_path, written);
    const SgfLoadResult reread = load_sgf(written);
    ASSERT_TRUE(reread) << reread.error;
    // The reread moves are replayed as well, so both sides of the comparison have been through the
    // rules.
    EXPECT_EQ(replay_moves(reread.record->moves).move_history, replayed);
    // The saved record carries the name the board shows for Black.
    EXPECT_EQ(reread.record->metadata.at("PB"), board.black_name);

    // The file opens again onto the board.
    ASSERT_TRUE(app_->_open_sgf_file(written));
    EXPECT_EQ(board._replay_history, replayed);
}

TEST_F(FileCommandsTest, ABrokenFileChangesNothing) {
    const fs::path broken = files_.path() / "broken.sgf";
    // The bytes FF and FE never occur in UTF-8, while the brackets and the move around them are
    // well formed.
    testing::write_whole_file(broken, std::string("(;GM[1]\xff\xfe;B[aa])"));
    GoBoard& board = *app_->go_board;
    // Places a stone first, so that a board cleared by the failed load would differ from `before`.
    board.on_click(QPointF(board.geometry.px(3), board.geometry.py(3)));
    const MoveHistory before = board.game.move_history;

    EXPECT_FALSE(app_->_open_sgf_file(broken));
    QMessageBox* box = wait_for_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("エラー"));
    EXPECT_TRUE(
        box->text().startsWith(QString::fromUtf8("SGFファイルの読み込みに失敗しました。\n")));
    // Longer than the fixed heading, so a reason must follow it.
    EXPECT_GT(box->text().size(),
              QString::fromUtf8("SGFファイルの読み込みに失敗しました。\n").size());
    // Closed before going on, or a later search for a message box could find this one.
    box->accept();
    EXPECT_EQ(board.game.move_history, before);
    // With no path taken over, a later save cannot write to the broken file by itself.
    EXPECT_FALSE(app_->_current_file_path.has_value());
}

// A record written by another program opens as that program shows it: its handicap stones on
// the board before the first move (and kept through navigation and saving), only its main line
// when it carries variations, and another board size refused.
TEST_F(FileCommandsTest, ForeignRecordsOpenAsTheirProgramsShowThem) {
    GoBoard& board = *app_->go_board;
    const fs::path shared = fs::path(JORVO_SHARED_DATA_DIR) / "sgf" / "real";
    ASSERT_TRUE(app_->_open_sgf_file(shared / "yenw-0055.sgf"));  // handicap 2 at Q16 and D4
    EXPECT_EQ(board.game.setup.size(), 2u);
    // Position 0 is before the first move, so any stones found there come from the setup.
    board._replay_to(0);
    // Columns skip the letter I, so Q is the 16th and x is 15; rows count from the bottom, so 16
    // gives y = 19 - 16 = 3. D4 likewise gives x = 3 and y = 15.
    EXPECT_EQ(board.game.at(15, 3), BLACK);
    EXPECT_EQ(board.game.at(3, 15), BLACK);
    board._replay_to(static_cast<int>(board._replay_history.size()));
    // A move the rules refuse would be missing from the game's history, so equality shows that
    // every move fits the handicap position.
    EXPECT_EQ(board.game.move_history, board._replay_history) << "a move the position refused";
    const fs::path saved = files_.path() / "handicap.sgf";
    ASSERT_TRUE(app_->_do_save(saved));
    EXPECT_EQ(load_sgf(saved).record->setup, board.game.setup);

    // 196 moves on the main line, 347 with every variation.
    ASSERT_TRUE(app_->_open_sgf_file(shared / "yenw-0099.sgf"));
    EXPECT_EQ(board._replay_history.size(), 196u);
    // The two handicap stones of the record opened before must not stay on the board.
    EXPECT_TRUE(board.game.setup.empty());

    const fs::path small = files_.path() / "nine.sgf";
    // Both moves would also fit the full board, so the declared size is the only ground for
    // refusal.
    testing::write_whole_file(small, std::string("(;GM[1]SZ[9];B[ee];W[cc])"));
    EXPECT_FALSE(app_->_open_sgf_file(small));
    QMessageBox* box = wait_for_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("board size")) << box->text().toStdString();
    box->accept();
    // Still the count of the record opened before, so the refusal came before anything was
    // replaced.
    EXPECT_EQ(board._replay_history.size(), 196u) << "the refused record changed the board";
}

TEST_F(FileCommandsTest, GamesWonOnTimeAreSavedWithTheirWinner) {
    GoBoard& board = *app_->go_board;
    board.game.place_stone(3, 3);
    // It is White who runs out of time, so Black must be the winner in the saved result.
    board.game.time_out(WHITE);
    const fs::path path = files_.path() / "timed.sgf";
    ASSERT_TRUE(app_->_do_save(path));
    EXPECT_EQ(load_sgf(path).record->metadata.at("RE"), "B+R");

    // Save without a path yet asks for one; with one it writes there.
    app_->_current_file_path = files_.path() / "again.sgf";
    // No dialog is answered here: with a path set, the file must exist as soon as the call
    // returns.
    app_->_file_save();
    EXPECT_TRUE(fs::exists(files_.path() / "again.sgf"));

    // A folder that does not exist fails with the message box.
    EXPECT_FALSE(app_->_do_save(files_.path() / "missing" / "x.sgf"));
    QMessageBox* box = wait_for_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(QString::fromUtf8("保存に失敗しました。\n")));
    box->accept();
}

}  // namespace
}  // namespace jorvo
