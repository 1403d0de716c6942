// Play by keys on the game screen: the cursor model, its drawing, Enter playing through the
// click's own path, and the keys of the toolbar and the navigation row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <set>

#include "base/lang.h"
#include "board_fixture.h"
#include "recording_host.h"
#include "ui/board/board_cursor.h"
#include "ui/board/board_keys.h"

namespace jorvo {
namespace {

using namespace test;

// The cursor is driven here without a board around it. The last two table rows start on an edge
// and name the same point as start and target, so they expect the key to be accepted although
// nothing moves.
TEST(BoardCursorTest, KeysMoveItAndItStaysOnTheBoard) {
    struct Case {
        const char* name;
        Point from;
        int key;
        Point to;
    };
    const Case cases[] = {
        {"left", {9, 9}, Qt::Key_Left, {8, 9}},
        {"right", {9, 9}, Qt::Key_Right, {10, 9}},
        {"up", {9, 9}, Qt::Key_Up, {9, 8}},
        {"down", {9, 9}, Qt::Key_Down, {9, 10}},
        {"home", {7, 4}, Qt::Key_Home, {0, 4}},
        {"end", {7, 4}, Qt::Key_End, {18, 4}},
        {"page up", {7, 4}, Qt::Key_PageUp, {7, 0}},
        {"page down", {7, 4}, Qt::Key_PageDown, {7, 18}},
        {"left edge", {0, 5}, Qt::Key_Left, {0, 5}},
        {"bottom edge", {3, 18}, Qt::Key_Down, {3, 18}},
    };
    for (const Case& c : cases) {
        BoardCursor cursor;
        cursor.set_point(c.from);
        int moves = 0;
        // The counter is connected after set_point, so placing the cursor on the start point is
        // not counted as a move of the key.
        QObject::connect(&cursor, &BoardCursor::moved, [&](Point) { ++moves; });
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
        // True means the key was taken, and that holds at an edge too: Left on {0, 5} is consumed
        // without a move, so it is not passed on as an unused key.
        EXPECT_TRUE(cursor.handle_key(key)) << c.name;
        EXPECT_EQ(cursor.point(), c.to) << c.name;
        EXPECT_EQ(moves, c.from == c.to ? 0 : 1) << c.name << ": a signal for each real move only";
    }
    BoardCursor cursor;
    EXPECT_EQ(cursor.point(), (Point{9, 9})) << "starts on the centre point";
    // Each coordinate is clamped to 0..18 by itself: -4 becomes 0 and 40 becomes 18.
    cursor.set_point({-4, 40});
    EXPECT_EQ(cursor.point(), (Point{0, 18}));
    // Ctrl with an arrow belongs to the navigation row, and letters are not the cursor's.
    EXPECT_FALSE(cursor.handle_key(QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier)));
    EXPECT_FALSE(cursor.handle_key(QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier)));
    // Still the clamped corner: the two refused keys must not have moved the cursor on their way
    // out.
    EXPECT_EQ(cursor.point(), (Point{0, 18}));
}

// Adding a command means giving it a key no other command has, and a text for the key list in each
// of the four languages.
TEST(BoardKeysTest, EveryCommandHasItsOwnKeyAndATextInEveryLanguage) {
    std::set<QString> keys;
    for (const BoardKeyBinding& b : board_key_bindings()) {
        // insert() reports false in second when the key is already in the set, so two commands
        // sharing a shortcut fail here, at the later of the two.
        EXPECT_TRUE(keys.insert(board_key(b.command).toString()).second) << b.keys;
        EXPECT_FALSE(board_key(b.command).isEmpty()) << b.keys;
    }
    for (const char* lang : {"ja", "en", "zh", "ko"}) {
        set_language(lang);
        for (const KeyListRow& row : key_list_rows()) {
            EXPECT_FALSE(row.keys.isEmpty()) << lang;
            // A text that still begins with "keys_" is taken for a lookup name shown in place of a
            // translation.
            EXPECT_FALSE(row.action.startsWith("keys_")) << lang << " " << row.action.toStdString();
        }
    }
    // The loop ends in Korean, and the tooltip compared below is the Japanese one with its
    // full-width brackets, so the language has to be set back first.
    set_language("ja");
    EXPECT_EQ(tooltip_with_key("パス", BoardCommand::Pass), QString::fromUtf8("パス（P）"));
    EXPECT_EQ(board_key_text(BoardCommand::Back), QString::fromUtf8("Ctrl+←"));
    EXPECT_EQ(board_key_text(BoardCommand::Forward20), "Ctrl+PgDown");
}

// Runs a whole board with real keyboard focus. Keys go to whichever widget holds the focus, so
// these tests also check who receives a key, not just what the canvas would do with it.
class BoardKeyboardTest : public testing::Test {
  protected:
    void SetUp() override {
        set_language("ja");
        host.dialogs = true;
        board = make_board(time, &host, simple_count_services());
        board->activateWindow();
        // Without an active window QApplication::focusWidget() is null and key() has no target. A
        // failed assertion in SetUp skips the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(board.get()));
    }
    void TearDown() override {
        // The clock is stopped while the board still exists, and the board goes before the host
        // and scheduler it was built with.
        board->_stop_timer();
        board.reset();
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The focus widget is looked up again for each press, so a Tab or a dialog that moves the
        // focus redirects the next key.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), mods);
    }
    // The cursor's ring, when it is drawn.
    std::optional<QRectF> ring() const {
        // An empty result means that no item carries the cursor's tag, which is how the tests tell
        // a hidden cursor from a drawn one.
        const auto items = board->canvas->find_with_tag(CURSOR_TAG);
        if (items.empty()) return std::nullopt;
        return board->canvas->item_rect(items.front());
    }

    FakeScheduler time;
    RecordingHost host;
    std::unique_ptr<GoBoard> board;
};

// Black is the user's colour and moves first, so the first Enter can play at once. The later
// presses go through the refused cases before a second legal move.
TEST_F(BoardKeyboardTest, TabShowsTheCursorAndEnterPlaysThereAsAClickWould) {
    board->setup_network_game(BLACK, 600, 30, 5);
    // A click's focus shows no cursor; focus reached by Tab does.
    board->canvas->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ring());
    // The focus is dropped first because setFocus on a widget that already has it causes no new
    // focus event, and the Tab reason would go unnoticed.
    board->canvas->clearFocus();
    board->canvas->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ring());
    EXPECT_EQ(ring()->center(), pixel_of(*board, 9, 9));

    for (int k : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Left}) key(k);
    // From the centre {9, 9}, two steps up and one left give {8, 7}; y grows downwards.
    EXPECT_EQ(board->cursor->point(), (Point{8, 7}));
    EXPECT_EQ(ring()->center(), pixel_of(*board, 8, 7));
    key(Qt::Key_Return);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], (nlohmann::json{{"type", "move"}, {"x", 8}, {"y", 7}}));
    EXPECT_EQ(board->game.at(8, 7), BLACK);
    // The ring frames the new stone and is not the last-move mark.
    EXPECT_NE(board->canvas->item_rect(board->_last_move_marker), *ring());
    // The position in all_items() stands for the drawing order: an item found later in the list
    // lies on top.
    const auto all = board->canvas->all_items();
    const auto cursor_at =
        std::find(all.begin(), all.end(), board->canvas->find_with_tag(CURSOR_TAG)[0]);
    const auto stone_at = std::find(all.begin(), all.end(), board->_stone_ids.at({8, 7}));
    EXPECT_GT(cursor_at, stone_at) << "the ring is drawn over the stone";

    // The opponent's turn, an occupied point: Space does what a click does there, nothing.
    key(Qt::Key_Space);
    // The opponent's move gives the turn back, but the cursor is still on {8, 7}, where the user's
    // own stone lies. The next Space is therefore refused for the occupied point and no longer for
    // the turn.
    board->handle_network_move(3, 3);
    key(Qt::Key_Space);
    EXPECT_EQ(host.sent.size(), 1u);
    key(Qt::Key_End);
    key(Qt::Key_PageDown);
    // End takes the cursor from {8, 7} to {18, 7} and PageDown on to {18, 18}, an empty point on
    // the user's turn, so this Space does play.
    key(Qt::Key_Space);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[1], (nlohmann::json{{"type", "move"}, {"x", 18}, {"y", 18}}));
    // Losing the focus takes the ring away.
    board->btn_game->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring());
}

TEST_F(BoardKeyboardTest, AGameStartingGivesTheKeysToTheBoard) {
    // The focus is parked on a button first, so that finding it on the canvas afterwards can only
    // be the work of the game's start.
    board->btn_game->setFocus(Qt::TabFocusReason);
    board->setup_network_game(BLACK, 600, 30, 5);
    EXPECT_EQ(QApplication::focusWidget(), board->canvas);
    EXPECT_FALSE(ring()) << "no cursor before a key asks for it";
    key(Qt::Key_Left);
    EXPECT_TRUE(ring());
}

// A mouse focus leaves the cursor hidden. Playing at once would put a stone on a point the user
// has not been shown, so the first Enter is spent on revealing it and the second one plays.
TEST_F(BoardKeyboardTest, EnterBeforeTheCursorIsSeenOnlyShowsIt) {
    board->setup_network_game(BLACK, 600, 30, 5);
    board->canvas->setFocus(Qt::MouseFocusReason);
    key(Qt::Key_Return);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(ring());
    key(Qt::Key_Return);
    EXPECT_EQ(host.sent.size(), 1u);
}

// The user is White, so Black's move has to arrive before the pass key has an enabled button to
// press. The steps then build on each other: a cancelled resignation, a pass, and a confirmed
// resignation.
TEST_F(BoardKeyboardTest, CommandKeysPressTheirButtonsAndOnlyWhenTheyCanBePressed) {
    board->setup_network_game(WHITE, 600, 30, 5);
    board->canvas->setFocus(Qt::TabFocusReason);
    key(Qt::Key_P);  // not the user's turn: the pass button is disabled
    EXPECT_TRUE(host.sent.empty());
    board->handle_network_move(3, 3);
    key(Qt::Key_R);
    EXPECT_TRUE(board->resign_confirm_visible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(board->resign_confirm_visible());
    // Escape closed the question without resigning: the network game is still on.
    EXPECT_TRUE(board->net_mode);
    key(Qt::Key_P);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], (nlohmann::json{{"type", "pass"}}));
    // A pass is a history entry like a stone: Black's move at {3, 3} and this pass make two.
    EXPECT_EQ(board->game.move_history.size(), 2u);
    // The question takes the keys: the focus on "No", Tab to "Yes", Space resigns.
    board->handle_network_move(4, 4);
    key(Qt::Key_R);
    ASSERT_TRUE(board->resign_confirm_visible());
    // The focus starts on the refusing button, so a Space pressed without a Tab would not resign.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "resignNo");
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "resignYes");
    key(Qt::Key_Space);
    EXPECT_FALSE(board->resign_confirm_visible());
    EXPECT_FALSE(board->net_mode);
    EXPECT_EQ(host.sent.back(), (nlohmann::json{{"type", "resign"}}));
    // The buttons say their keys.
    EXPECT_EQ(board->btn_pass->toolTip(), QString::fromUtf8("パス（P）"));
    EXPECT_EQ(board->btn_score->toolTip(), QString::fromUtf8("地合計算（S）"));
}

TEST_F(BoardKeyboardTest, NavigationKeysStepThroughARecord) {
    MoveHistory moves;
    // The 30 moves fall on different points, filling row 0 from the left and then row 1: move 18
    // is at {18, 0} and move 19 at {0, 1}.
    for (int i = 0; i < 30; ++i) {
        moves.push_back({MoveAction::Move, i % 2 ? WHITE : BLACK, i % 19, i / 19});
    }
    board->load_sgf_to_board(moves, {});
    board->canvas->setFocus(Qt::TabFocusReason);
    // Each step starts where the one before it ended, so the order of the rows matters: 0, 1, 1 +
    // 20 = 21, 20, 20 - 20 = 0, and then the end at 30.
    const std::pair<std::pair<int, Qt::KeyboardModifiers>, int> steps[] = {
        {{Qt::Key_Home, Qt::ControlModifier}, 0},      {{Qt::Key_Right, Qt::ControlModifier}, 1},
        {{Qt::Key_PageDown, Qt::ControlModifier}, 21}, {{Qt::Key_Left, Qt::ControlModifier}, 20},
        {{Qt::Key_PageUp, Qt::ControlModifier}, 0},    {{Qt::Key_End, Qt::ControlModifier}, 30},
    };
    for (const auto& [press, index] : steps) {
        key(press.first, press.second);
        EXPECT_EQ(board->_replay_index, index);
    }
    EXPECT_EQ(board->cursor->point(), (Point{9, 9})) << "Ctrl keys never move the cursor";
    key(Qt::Key_A);
    EXPECT_FALSE(board->_auto_playing) << "at the end the replay stops at once";
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_A);
    EXPECT_TRUE(board->_auto_playing);
    key(Qt::Key_Right, Qt::ControlModifier);  // disabled while the replay runs
    // The single step is the replay's own, taken at once when A was pressed at index 0. An
    // accepted Ctrl+Right would have made it 2, and the fake clock has not moved.
    EXPECT_EQ(board->_replay_index, 1);
    key(Qt::Key_A);
    EXPECT_FALSE(board->_auto_playing);
}

// The canvas holds the focus when the box opens, yet the Enter must reach the box, run its
// callback and close it.
TEST_F(BoardKeyboardTest, TheMessageBoxOnTheBoardAnswersToEnter) {
    bool dismissed = false;
    board->canvas->setFocus(Qt::TabFocusReason);
    board->_show_centered_msgbox("t", "m", [&] { dismissed = true; });
    key(Qt::Key_Return);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(board->_overlay_visible);
    EXPECT_TRUE(host.sent.empty()) << "the Enter went to the box, not to the board";
}

}  // namespace
}  // namespace jorvo
