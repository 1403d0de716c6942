// The game screen as a user meets it: mouse clicks on the board and the buttons, the real engine
// behind the count, real game records.

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <regex>

#include "base/background_work.h"
#include "base/lang.h"
#include "core/replay.h"
#include "engine/engine_environment.h"
#include "recording_host.h"
#include "ui/board/go_board.h"
#include "ui/effects/fireworks.h"
#include "ui/post_to_ui.h"
#include "ui_test_env.h"

namespace jorvo {

namespace fs = std::filesystem;
using test::RecordingHost;

namespace {

// The opponent of the user's games: answers every move of the user with the next one of its
// script, and every pass with a pass.
class ScriptedOpponent : public RecordingHost {
  public:
    // The board takes the host in its constructor, so this pointer can only be set afterwards. It
    // must be set before the first move or pass is sent, because the replies use it without a
    // check.
    GoBoard* board = nullptr;
    std::vector<Point> replies;

    void send_net_message(const nlohmann::json& msg) override {
        RecordingHost::send_net_message(msg);
        const std::string type = msg.value("type", "");
        // Once the script is used up a move gets no answer, and the turn stays with the opponent.
        if (type == "move" && next_ < replies.size()) {
            const Point p = replies[next_++];
            // The reply is posted, not called directly, because the message is sent while the
            // board is still handling the user's own move; an immediate reply would re-enter it.
            post_to_ui([this, p] { board->handle_network_move(p.x, p.y); }, 20);
        } else if (type == "pass") {
            post_to_ui([this] { board->handle_network_pass(); }, 20);
        }
    }

  private:
    std::size_t next_ = 0;
};

QString overlay_text(const GoBoard& board) {
    QStringList texts;
    for (CanvasItemId id : board.canvas->find_with_tag(MSG_OVERLAY_TAG)) {
        // Items without text, such as the box itself, are skipped. The separator matters to the
        // caller, whose pattern expects title, result and button label divided by it.
        if (!board.canvas->item_text(id).isEmpty()) texts << board.canvas->item_text(id);
    }
    return texts.join("|");
}

// The pixel position comes from the board's current geometry, so the window must be laid out
// before the first click; the tests wait for that after showing the board.
void click_point(GoBoard& board, int x, int y) {
    QTest::mouseClick(board.canvas, Qt::LeftButton, {},
                      QPoint(board.geometry.px(x), board.geometry.py(y)));
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. Because this Q_OBJECT class
// lives in a source file, its generated moc file has to be included at the end.
class BoardUiTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this once before the other slots, so the language and the engine environment
    // are in place before any board is built. The Japanese results compared below depend on this
    // language.
    void initTestCase() {
        set_language("ja");
        EngineEnvironment env = default_engine_environment();
        env.engine_dir = fs::path(JORVO_STAGE_DIR) / "katago";
        env.home_dir = fs::temp_directory_path() / "jorvo-ui-board-home";
        fs::create_directories(env.home_dir);
        env.api_base_url.clear();  // no game server here: the count is the engine's
        set_engine_environment(env);
    }

    void playsAShortGameByClicksAndTheEngineCountsIt() {
        ScriptedOpponent host;
        GoBoard board(nullptr, &host);
        host.board = &board;
        board.resize(760, 900);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTRY_VERIFY_WITH_TIMEOUT(board._board_tex_size.width() > 0, 10000);
        board.set_players("You", "", "Rival", "");
        // Each side walls off its half of the board, then both pass.
        for (int y = 0; y < BOARD_SIZE; ++y) host.replies.push_back({11, y});
        // Black's wall on column 8 closes off columns 0 to 7 and White's on column 11 closes off
        // 12 to 18, which is 152 points against 133. The checks below still accept either winner,
        // since the engine decides.
        board.setup_network_game(BLACK, 600, 30, 5, 6.5);
        for (int y = 0; y < BOARD_SIZE; ++y) {
            // The reply arrives through the event loop, which this wait keeps running. Clicking
            // before it is Black's turn again would come too early for the move to be placed.
            QTRY_COMPARE_WITH_TIMEOUT(board.game.current_player, BLACK, 10000);
            click_point(board, 8, y);
            QCOMPARE(board.game.at(8, y), BLACK);
        }
        // Nineteen moves of the user and nineteen replies; the last reply may still be on its way
        // when the loop ends.
        QTRY_COMPARE_WITH_TIMEOUT(board.game.move_history.size(), std::size_t{38}, 10000);
        QVERIFY(board.btn_pass->isEnabled());
        QTest::mouseClick(board.btn_pass, Qt::LeftButton);
        // The opponent passes too; the count follows about three seconds later.
        QTRY_VERIFY_WITH_TIMEOUT(board.game.game_over, 10000);
        QVERIFY(!board.net_mode);
        QTRY_VERIFY_WITH_TIMEOUT(board._score_progress, 10000);
        // The engine may need long for the count, hence the limit of five minutes. The wait ends
        // as soon as the box appears.
        QTRY_VERIFY_WITH_TIMEOUT(board._overlay_visible, 300000);
        // The match results below point into this string, so it has to stay alive as long as they
        // are used.
        const std::string text = overlay_text(board).toStdString();
        // The engine's count, not the simple fallback (which would carry "（簡易計算）").
        std::smatch m;
        // Group 1 is the winning colour and group 2 the margin. A margin of only half a point is
        // written without a number, which is why it has an alternative of its own.
        QVERIFY2(
            std::regex_match(text, m,
                             std::regex("^地合計算\\|(黒|白)の([0-9]+目(半)?勝ち|半目勝ち)\\|OK$")),
            text.c_str());
        const std::string winner = m[1].str();
        QCOMPARE(host.saved_results.size(), std::size_t{1});
        // The saved result lacks the particle between colour and margin: 黒の12目半勝ち in the box is
        // saved as 黒12目半勝ち.
        QCOMPARE(host.saved_results[0], winner + m[2].str());
        // The user played Black: a black win is celebrated, a loss is not.
        QCOMPARE(static_cast<bool>(board._fireworks), winner == "黒");
        if (board._fireworks) board._fireworks->stop();
        // OK dismisses the box and applies the rating; the record can be gone through.
        const QRectF ok = [&] {
            for (CanvasItemId id : board.canvas->find_with_tag(MSG_OVERLAY_BUTTON_TAG)) {
                // The button's tag covers both its box and its label. The item without text is the
                // box, and its centre is where the click goes.
                if (board.canvas->item_text(id).isEmpty()) return board.canvas->item_rect(id);
            }
            return QRectF();
        }();
        QTest::mouseClick(board.canvas, Qt::LeftButton, {}, ok.center().toPoint());
        QVERIFY(!board._overlay_visible);
        QCOMPARE(host.rating_updates.size(), std::size_t{1});
        // The rating is told the colour of the winner, not whether the user won.
        QVERIFY(host.rating_updates[0] == std::optional<int>(winner == "黒" ? BLACK : WHITE));
        QVERIFY(board.nav_frame->isVisible());
    }

    void resignsThroughTheQuestion() {
        ScriptedOpponent host;
        GoBoard board(nullptr, &host);
        host.board = &board;
        host.replies = {{15, 15}, {15, 3}};
        board.resize(760, 900);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        board.setup_network_game(BLACK, 600, 30, 5, 6.5);
        QTRY_VERIFY_WITH_TIMEOUT(board.geometry.cell_size > 12, 10000);
        click_point(board, 3, 3);
        QTRY_COMPARE_WITH_TIMEOUT(board.game.current_player, BLACK, 10000);
        QTest::mouseClick(board.btn_resign, Qt::LeftButton);
        // The question's buttons are found by object name below the canvas. The lookup gives null
        // if the question is not up, and the check after it then ends the test.
        auto* no = board.canvas->findChild<QPushButton*>("resignNo");
        QVERIFY(no);
        QTest::mouseClick(no, Qt::LeftButton);
        QVERIFY(!board.game.game_over);
        // Answering no leaves the game running, so the same button must be able to bring the
        // question up again.
        QTest::mouseClick(board.btn_resign, Qt::LeftButton);
        auto* yes = board.canvas->findChild<QPushButton*>("resignYes");
        QVERIFY(yes);
        QTest::mouseClick(yes, Qt::LeftButton);
        QVERIFY(board.game.game_over);
        // The user plays Black, so resigning makes White the winner. Unlike a counted game, this
        // one ends without a result box.
        QCOMPARE(board.game.winner, std::optional<int>(WHITE));
        QVERIFY(host.sent.back() == (nlohmann::json{{"type", "resign"}}));
        QVERIFY(host.saved_results == std::vector<std::string>{"白中押し勝ち"});
        QVERIFY(!board._overlay_visible);
        QVERIFY(!board.btn_resign->isEnabled());
        QVERIFY(board.nav_frame->isVisible());
    }

    void stepsThroughARealRecord() {
        RecordingHost host;
        GoBoard board(nullptr, &host);
        board.resize(760, 900);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTRY_VERIFY_WITH_TIMEOUT(board.geometry.cell_size > 12, 10000);
        const SgfRecord record = test::shared_record("real/yenw-0002.sgf");
        board.load_sgf_to_board(record.moves, record.metadata);
        const int length = static_cast<int>(board._replay_history.size());
        QCOMPARE(length, 275);
        QVERIFY(board.nav_frame->isVisible());
        QCOMPARE(board.black_name_label->text(), QString("Baduki"));

        // The index is the button's place in the row: 0 first, 1 twenty back, 2 one back, 3
        // automatic, 4 next, 5 twenty forward, 6 last. A new order of the buttons has to be
        // carried over here.
        auto press = [&board](int index) {
            QTest::mouseClick(board._nav_buttons[static_cast<std::size_t>(index)], Qt::LeftButton);
        };
        // The position is checked against a board replayed from the start of the record, so an
        // error made while stepping backwards cannot hide behind a correct index.
        auto expect_at = [&](int index) {
            QCOMPARE(board._replay_index, index);
            QVERIFY(board.game.board() ==
                    replay_moves(record.moves, static_cast<std::size_t>(index)).board());
        };
        // The steps go 0, 3, 23, 22, 2, 275 and then twice 20 back to 235.
        press(0);  // first
        expect_at(0);
        for (int i = 0; i < 3; ++i) press(4);  // next
        expect_at(3);
        press(5);  // 20 forward
        expect_at(23);
        press(2);  // back
        expect_at(22);
        press(1);  // 20 back
        expect_at(2);
        press(6);  // last
        expect_at(length);
        press(1);
        press(1);
        expect_at(length - 40);
        // The automatic replay at one step a second, stopped by the same button.
        host.speed = "1";
        press(3);
        QVERIFY(board._auto_playing);
        QVERIFY(!board._nav_buttons[4]->isEnabled());
        // From 235 this asks for at least two automatic steps. The comparison is not for equality,
        // because the replay may move on between two looks.
        QTRY_VERIFY_WITH_TIMEOUT(board._replay_index >= length - 38, 10000);
        press(3);
        QVERIFY(!board._auto_playing);
        QVERIFY(board._nav_buttons[4]->isEnabled());
        const int stopped_at = board._replay_index;
        // The pause is longer than one step of the replay, so a timer still running would have
        // moved the index by now.
        QTest::qWait(1500);
        QCOMPARE(board._replay_index, stopped_at);
        expect_at(stopped_at);
    }
};

}  // namespace jorvo

int main(int argc, char** argv) {
    // This comes before the application object, whose constructor already reads the environment,
    // for example to choose the platform plugin.
    jorvo::test::prepare_ui_test_environment();
    QApplication app(argc, argv);
    jorvo::BoardUiTest test;
    // The test run is an argument, so it has finished completely before the wait for background
    // work begins.
    return jorvo::end_after_background_work(QTest::qExec(&test, argc, argv),
                                            std::chrono::seconds(60));
}

#include "board_ui_test.moc"
