// What a screen reader gets from the game screen, read in process through the toolkit's
// accessibility interfaces: the words for points, moves, the position and the clock; the board
// as a table whose cursor cell names its point and stone; the drawn buttons and the panels; and
// the announcements of moves, passes and messages, in the current language.
#include "ui/accessibility/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "base/lang.h"
#include "base/shown_values.h"
#include "board_fixture.h"
#include "recording_host.h"
#include "ui/accessibility/board_narration.h"
#include "ui/accessibility/board_speech.h"
#include "ui/accessibility/live_region.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/outline_button.h"

namespace jorvo {
namespace {

using namespace test;

// The language is one setting for the whole process, so each test switches to English before it
// starts and hands Japanese back afterwards, even when its body changed the language itself, as
// the first test below does.
class English : public ::testing::Test {
  protected:
    void SetUp() override { set_language("en"); }
    void TearDown() override { set_language("ja"); }
};

using SpeechTest = English;

TEST_F(SpeechTest, PointsMovesAndThePositionInWords) {
    EXPECT_EQ(point_name({0, 0}), "A19");
    EXPECT_EQ(point_name({8, 0}), "J19") << "no column I";
    EXPECT_EQ(point_name({18, 18}), "T1");
    EXPECT_EQ(move_speech(BLACK, {3, 15}, 0), "Black D4");
    EXPECT_EQ(move_speech(WHITE, {15, 3}, 2), "White Q16, captures 2");
    EXPECT_EQ(pass_speech(WHITE), "White passes");

    GoGame game;
    EXPECT_EQ(position_summary(game, std::nullopt),
              "Black stones 0, white stones 0. Captures: Black 0, White 0. No move yet. "
              "Black to play.");
    // Black takes White's corner stone at A19.
    ASSERT_TRUE(game.place_stone(1, 0).ok);  // B19
    ASSERT_TRUE(game.place_stone(0, 0).ok);  // A19
    // A19 has two neighbours, B19 and A18. Black already holds B19, so this move takes White's
    // last liberty: the stone leaves the board, Black's captures become 1, and the summary below
    // counts two black stones and no white one.
    ASSERT_TRUE(game.place_stone(0, 1).ok);  // A18 captures
    // The last move is passed in apart from the game, and the words "last move" appear when it
    // equals the described point: A18 gets them, the emptied A19 does not.
    EXPECT_EQ(point_description(game, {0, 1}, Point{0, 1}), "A18 black, last move");
    EXPECT_EQ(point_description(game, {0, 0}, Point{0, 1}), "A19 empty");
    EXPECT_EQ(position_summary(game, Point{0, 1}),
              "Black stones 2, white stones 0. Captures: Black 1, White 0. Last move Black A18. "
              "White to play.");

    set_language("ja");
    EXPECT_EQ(move_speech(BLACK, {3, 15}, 0), QString::fromUtf8("黒 D4"));
}

// A wrongly typed field must not make the wording fail. Text in elo where a number is expected
// drops the rating; an array in place of an object leaves the name empty and the rank as "?",
// hence the two spaces in the last case.
TEST_F(SpeechTest, OffersAndRobotChallenges) {
    EXPECT_EQ(offer_speech({{"name", "aoi"}, {"rank", "1級"}}, false), "Game offer from aoi (1級)");
    EXPECT_EQ(offer_speech({{"name", "aoi"}, {"rank", "1級"}, {"elo", "high"}}, false),
              "Game offer from aoi (1級)")
        << "an unreadable rating is left out";
    EXPECT_EQ(offer_speech({{"name", "AIロボ3"}}, true),
              QString::fromUtf8("Challenge from the robot AIロボ3"));
    EXPECT_EQ(offer_speech(nlohmann::json::array(), false), "Game offer from  (?)");
}

using ClockSpeechTest = English;

TEST_F(ClockSpeechTest, SaysFiveMinutesThePeriodsAndTheLastSecondsWhenTheVoiceIsOff) {
    struct Step {
        int remaining;
        bool in_byoyomi;
        int byo_remaining;
        int periods_left;
        bool own_turn;
        bool voice;
        const char* said;
    };
    // The rows are one continuous run, not separate cases. What is said depends on the rows
    // before: 300 speaks and 299 does not, the second 9 is silent because 9 was just said, and the
    // fall from 3 periods to 2 announces the new period.
    const Step steps[] = {
        {301, false, 30, 3, true, false, ""},
        {300, false, 30, 3, true, false, "5 minutes left"},
        {299, false, 30, 3, true, false, ""},
        {0, true, 30, 3, true, false, "Byoyomi, 3 periods left"},
        {0, true, 11, 3, true, false, ""},
        {0, true, 10, 3, true, false, "10 seconds left"},
        {0, true, 9, 3, true, false, "9"},
        {0, true, 9, 3, true, false, ""},
        {0, true, 30, 2, true, false, "Byoyomi, 2 periods left"},
        {0, true, 8, 2, true, true, ""},    // the voice counts down itself
        {0, true, 7, 2, false, false, ""},  // the opponent's turn
    };
    // One speaker is kept across the loop, since its memory of earlier observations is what the
    // repeated rows check; a new one per row would say the second 9 again.
    ClockSpeech speech;
    ByoyomiTimer clock(600, 30, 3);
    for (const Step& step : steps) {
        clock.remaining = step.remaining;
        clock.in_byoyomi = step.in_byoyomi;
        clock.byo_remaining = step.byo_remaining;
        clock.byo_periods_left = step.periods_left;
        EXPECT_EQ(speech.observe(GameClock(clock), step.own_turn, step.voice), step.said)
            << step.remaining << "/" << step.byo_remaining;
    }
    // A Fischer clock has no periods, so the ten-second warning goes by its main time: silent at
    // 11, spoken at 10.
    ClockSpeech fischer;
    EXPECT_EQ(fischer.observe(GameClock(FischerTimer(11, 5)), true, false), "");
    EXPECT_EQ(fischer.observe(GameClock(FischerTimer(10, 5)), true, false), "10 seconds left");
}

// A board on virtual time with a recording host, and a spy on the live region of its window. Time
// and host are declared ahead of the board because members are destroyed in reverse order and the
// board uses both.
class BoardAccessibilityTest : public English {
  protected:
    void SetUp() override {
        English::SetUp();
        install_accessibility();
        host.local_sim = true;
        board = make_board(time, &host, simple_count_services());
        region = LiveRegion::of(board->window());
        said = std::make_unique<QSignalSpy>(region, &LiveRegion::announced);
    }
    void TearDown() override {
        board->_stop_timer();
        // The spy goes before the board whose window supplied the region, and the language is put
        // back last, once the board is gone.
        said.reset();
        board.reset();
        English::TearDown();
    }
    QStringList announcements() const {
        QStringList all;
        for (const QList<QVariant>& args : *said) all << args.at(0).toString();
        return all;
    }
    QAccessibleInterface* of(QObject* object) const {
        return QAccessible::queryAccessibleInterface(object);
    }

    FakeScheduler time;
    RecordingHost host;
    std::unique_ptr<GoBoard> board;
    LiveRegion* region = nullptr;
    std::unique_ptr<QSignalSpy> said;
};

TEST_F(BoardAccessibilityTest, TheBoardIsATableOfPointsWithTheCursorCellSelected) {
    QAccessibleInterface* table = of(board->canvas);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Board");
    ASSERT_TRUE(table->tableInterface());
    EXPECT_EQ(table->tableInterface()->rowCount(), 19);
    EXPECT_EQ(table->tableInterface()->columnCount(), 19);
    EXPECT_EQ(table->tableInterface()->columnDescription(8), "J");
    EXPECT_EQ(table->tableInterface()->rowDescription(0), "19");

    board->setup_network_game(BLACK, 600, 30, 5);
    board->cursor->set_point({3, 15});
    // cellAt() takes the row first and then the column, the reverse of a board point's (x, y):
    // point {3, 15} is row 15, column 3.
    QAccessibleInterface* d4 = table->tableInterface()->cellAt(15, 3);
    ASSERT_TRUE(d4);
    EXPECT_EQ(d4->text(QAccessible::Name), "D4 empty");
    EXPECT_TRUE(d4->state().selected);
    EXPECT_EQ(table->tableInterface()->selectedCells(), QList<QAccessibleInterface*>{d4});
    // The 361 cells are the table's last children, row by row, so any others come before them. D4
    // lies 15 * 19 + 3 = 288 places into that block; counting back from childCount() keeps the
    // check right when the number of other children changes.
    EXPECT_EQ(table->indexOfChild(d4), table->childCount() - 361 + 15 * 19 + 3);
    EXPECT_EQ(table->child(table->indexOfChild(d4)), d4);

    // Pressing a cell plays there exactly as a click does.
    ASSERT_TRUE(d4->actionInterface());
    d4->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], (nlohmann::json{{"type", "move"}, {"x", 3}, {"y", 15}}));
    EXPECT_EQ(d4->text(QAccessible::Name), "D4 black, last move");
    d4->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(host.sent.size(), 1u) << "an occupied point plays nothing";
}

TEST_F(BoardAccessibilityTest, MovesPassesAndMessagesAreAnnounced) {
    board->setup_network_game(BLACK, 600, 30, 5);
    board->play_point(1, 0);           // Black B19
    board->handle_network_move(0, 0);  // White A19
    board->play_point(0, 1);           // Black A18 takes it
    board->handle_network_pass();
    // The opponent's pass came just before, so this second pass in a row ends the game, and the
    // position summary further down closes with "Game over."
    board->_pass_turn();
    const QStringList heard = announcements();
    ASSERT_GE(heard.size(), 5) << heard.join(" | ").toStdString();
    // The three moves are compared as an exact, ordered list. The passes are merely looked for, so
    // further messages may come between or after them.
    EXPECT_EQ(heard.mid(0, 3), (QStringList{"Black B19", "White A19", "Black A18, captures 1"}));
    EXPECT_TRUE(heard.contains("Player passed")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains("Black passes")) << heard.join(" | ").toStdString();
    EXPECT_EQ(region->text(), heard.back());

    board->_show_centered_msgbox("Score", "White wins by 3.5\nWell played");
    EXPECT_EQ(announcements().back(), "Score: White wins by 3.5 Well played");

    // What is here and the whole position, on request.
    board->cursor->set_point({0, 1});
    say_point_at_cursor(*board);
    EXPECT_EQ(announcements().back(), "A18 black, last move");
    say_position(*board);
    EXPECT_EQ(announcements().back(),
              "Black stones 2, white stones 0. Captures: Black 1, White 0. Last move Black "
              "passes. Game over.");

    // The user's own resignation, which no message box tells.
    board->setup_network_game(WHITE, 600, 30, 5);
    board->_resign_confirmed();
    EXPECT_EQ(announcements().back(), QString::fromStdString(shown_result("黒中押し勝ち")));
    // The line above would also hold if shown_result() handed the Japanese text back unchanged;
    // this one makes sure that it was translated.
    EXPECT_FALSE(announcements().back().contains(QString::fromUtf8("中押し")));
}

TEST_F(BoardAccessibilityTest, TheClockSaysTheByoyomiAndTheLastSecondsWithTheVoiceOff) {
    host.voice = false;
    board->setup_network_game(BLACK, 1, 12, 2);
    // Six virtual seconds use up the one second of main time and carry the 12-second period past
    // 11, 10 and 9. The clock runs here without a call to _start_timer().
    time.advance(6000);
    const QStringList heard = announcements();
    EXPECT_TRUE(heard.contains("Byoyomi, 2 periods left")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains("10 seconds left")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains("9")) << heard.join(" | ").toStdString();
    EXPECT_FALSE(heard.contains("11"));

    // With the voice on, the countdown is the voice's.
    said->clear();
    host.voice = true;
    // The count is at 9 or lower and has not run out, so two more ticks would say numbers if the
    // voice were still off.
    time.advance(2000);
    for (const QString& text : announcements()) {
        bool number = false;
        text.toInt(&number);
        EXPECT_FALSE(number) << text.toStdString();
    }
}

TEST_F(BoardAccessibilityTest, PanelsAndDrawnButtonsHaveNamesRolesAndValues) {
    board->set_players("aoi", "1k", "ren", "2k");
    board->setup_network_game(BLACK, 600, 30, 5);
    QAccessibleInterface* panel = of(board->black_panel);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->role(), QAccessible::Grouping);
    EXPECT_EQ(panel->text(QAccessible::Name), "Black: aoi 1k");
    EXPECT_EQ(panel->text(QAccessible::Description), "To play");
    EXPECT_EQ(of(board->white_panel)->text(QAccessible::Description), "");

    QAccessibleInterface* clock = of(board->white_time_label);
    EXPECT_EQ(clock->role(), QAccessible::StaticText);
    EXPECT_EQ(clock->text(QAccessible::Name), "White's time " + board->white_time_label->text());
    ASSERT_TRUE(clock->valueInterface());
    EXPECT_EQ(clock->valueInterface()->currentValue().toDouble(), 600.0);
    board->_display_winrate(62.5, 37.5);
    QAccessibleInterface* winrate = of(board->black_winrate_label);
    EXPECT_EQ(winrate->text(QAccessible::Name), "Black's win rate 62.5%");
    EXPECT_EQ(winrate->valueInterface()->currentValue().toDouble(), 62.5);
    EXPECT_EQ(of(board->white_cap_label)->text(QAccessible::Name), "White's captures 0");

    int pressed = 0;
    GlossyButton glossy(nullptr, {.text = "Login", .command = [&] { ++pressed; }});
    OutlineButton outline(nullptr, {.text = "Create Account", .command = [&] { ++pressed; }});
    for (QWidget* button : {static_cast<QWidget*>(&glossy), static_cast<QWidget*>(&outline)}) {
        QAccessibleInterface* face = of(button);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Button);
        ASSERT_TRUE(face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The same interface presses each button once enabled and once disabled, so `pressed` ends
        // at 2 and not 4. It was fetched before the button was disabled, so its state has to be
        // read live.
        button->setEnabled(false);
        EXPECT_TRUE(face->state().disabled);
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(of(&glossy)->text(QAccessible::Name), "Login");
    EXPECT_EQ(of(&outline)->text(QAccessible::Name), "Create Account");
    EXPECT_EQ(pressed, 2) << "a disabled button is not pressed";
}

}  // namespace
}  // namespace jorvo
