// The watching window: the order of the running games (typed keys per column, the same header
// reversing, a missing win rate as -1), the chosen game kept across refreshes by its number, the
// list asked for every five seconds, opening a game, and the window's place per user.

#include "ui/dialogs/watch_list_dialog.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "dialog_fixture.h"
#include "language_guard.h"
#include "ui/dialogs/offer_table.h"
#include "ui/widgets/glossy_pill_button.h"

namespace jorvo::test {
namespace {

using Game = SpectatorList::Game;

Game game(int no, std::string black, std::string white, std::optional<double> bform, int moves = 10,
          bool tournament = false, double black_elo = 0) {
    Game g;
    g.no = no;
    g.black = std::move(black);
    g.white = std::move(white);
    g.black_elo = black_elo;
    g.black_form = bform;
    g.white_form = bform ? std::optional<double>(100 - *bform) : std::nullopt;
    g.moves = moves;
    g.tournament = tournament;
    return g;
}

std::vector<int> numbers(const SpectatorList& list) {
    std::vector<int> out;
    for (const Game& g : list.view()) out.push_back(g.no);
    return out;
}

TEST(SpectatorListTest, EachColumnSortsByItsOwnKindOfKeyAndTheSameColumnReverses) {
    SpectatorList list;
    list.set_games({game(7, "carol", "dave", 61.5, 40), game(3, "alice", "zed", std::nullopt, 12),
                    game(12, "bob", "erin", 38.0, 140, true)});
    EXPECT_EQ(numbers(list), (std::vector<int>{7, 3, 12})) << "no column: the server's order";

    struct Case {
        int column;
        std::vector<int> ascending;
    };
    const Case cases[] = {
        {0, {3, 7, 12}},  // numbers, not their texts ("12" < "3")
        {1, {3, 12, 7}},  // Black's handle
        {3, {3, 12, 7}},  // no win rate counts as -1 and comes first
        {4, {3, 7, 12}},  // White's win rate
        {5, {3, 7, 12}},  // the move count as a number
        {6, {7, 3, 12}},  // "normal" before "tournament", ties in the server's order
    };
    for (const Case& c : cases) {
        list.sort_by(c.column);
        EXPECT_TRUE(list.ascending());
        EXPECT_EQ(numbers(list), c.ascending) << "column " << c.column;
        list.sort_by(c.column);
        EXPECT_FALSE(list.ascending()) << "column " << c.column;
        std::vector<int> reversed(c.ascending.rbegin(), c.ascending.rend());
        // Ties keep the server's order either way.
        if (c.column == 6) reversed = {12, 7, 3};
        EXPECT_EQ(numbers(list), reversed) << "column " << c.column;
    }
    list.sort_by(1);
    EXPECT_TRUE(list.ascending()) << "another column starts ascending";
}

TEST(SpectatorListTest, TheChosenGameFollowsItsNumberAndIsGoneWithIt) {
    SpectatorList list;
    list.set_games({game(1, "a", "b", 50), game(2, "c", "d", 70)});
    list.sort_by(3);
    list.choose_row(1);
    EXPECT_EQ(list.chosen_no(), 2);
    // A refresh in which game 2 is behind: it sorts first now.
    list.set_games({game(2, "c", "d", 20), game(1, "a", "b", 80), game(5, "e", "f", 90)});
    EXPECT_EQ(list.chosen_row(), 0);
    EXPECT_EQ(list.chosen_no(), 2);
    list.set_games({game(1, "a", "b", 80)});
    EXPECT_EQ(list.chosen_no(), std::nullopt);
    list.choose_row(5);
    EXPECT_EQ(list.chosen_no(), std::nullopt) << "a row outside the view chooses nothing";
}

TEST(SpectatorListTest, CellsShowRanksOnlyWithARatingAndADashWithoutAWinRate) {
    jorvo::testing::LanguageGuard language;
    set_language("ja");
    const auto plain = SpectatorList::cells(game(4, "alice", "bob", std::nullopt, 0), "ja");
    EXPECT_EQ(plain, (std::vector<std::string>{"4", "alice", "bob", "-", "-", "0", "通常対局"}));
    Game rated = game(9, "carol", "dave", 52.3, 33, true, 1500);
    rated.white_elo = 2100;
    const auto cells = SpectatorList::cells(rated, "en");
    EXPECT_EQ(cells[1].rfind("carol（", 0), 0u) << cells[1];
    EXPECT_NE(cells[2].find("（"), std::string::npos) << cells[2];
    EXPECT_EQ(cells[3], "52.3%");
    EXPECT_EQ(cells[4], "47.7%");
    EXPECT_EQ(cells[6], "Tournament");
}

class SpectatorDialogTest : public ::testing::Test {
  protected:
    SpectatorDialog* open() {
        dialog = new SpectatorDialog(
            &main, &host, [this] { ++closed_calls; }, time.scheduler.scheduler());
        return dialog;
    }
    int count_sent(const std::string& type) const {
        int n = 0;
        for (const auto& m : host.sent) n += m.value("type", "") == type;
        return n;
    }

    jorvo::testing::TempDir dir;
    FakeMatchHost host{dir.path()};
    VirtualTime time;
    QWidget main;
    QPointer<SpectatorDialog> dialog;
    int closed_calls = 0;
};

TEST_F(SpectatorDialogTest, AsksForTheListEveryFiveSecondsAndOpensOnlyAChosenGame) {
    open();
    EXPECT_EQ(count_sent("list_games"), 1);
    time.advance(SpectatorDialog::_REFRESH_MS - 1);
    EXPECT_EQ(count_sent("list_games"), 1);
    time.advance(1);
    EXPECT_EQ(count_sent("list_games"), 2);
    time.advance(2 * SpectatorDialog::_REFRESH_MS);
    EXPECT_EQ(count_sent("list_games"), 4);

    dialog->update_games({game(4, "alice", "bob", 55), game(8, "carol", "dave", std::nullopt)});
    ASSERT_EQ(dialog->table->rowCount(), 2);
    EXPECT_EQ(dialog->table->item(1, 3)->text(), "-");
    QTest::mouseClick(dialog->open_button, Qt::LeftButton);
    EXPECT_EQ(count_sent("spectate_join"), 0) << "nothing chosen, nothing opened";
    EXPECT_FALSE(dialog->closed());

    // Sorting by the number puts game 8 last; the click chooses the game, not the row.
    dialog->_sort_by(0);
    dialog->_sort_by(0);
    EXPECT_EQ(dialog->table->item(0, 0)->text(), "8");
    const QRect cell = dialog->table->visualItemRect(dialog->table->item(0, 1));
    QTest::mouseClick(dialog->table->viewport(), Qt::LeftButton, {}, cell.center());
    dialog->update_games({game(4, "alice", "bob", 55), game(8, "carol", "dave", 40)});
    EXPECT_EQ(dialog->list().chosen_no(), 8);
    EXPECT_EQ(dialog->table->chosen_key(), "8");

    QTest::mouseClick(dialog->open_button, Qt::LeftButton);
    ASSERT_EQ(count_sent("spectate_join"), 1);
    EXPECT_EQ(host.sent.back(), (nlohmann::json{{"type", "spectate_join"}, {"no", 8}}));
    EXPECT_EQ(closed_calls, 1);
    run_deferred_deletes();
    EXPECT_TRUE(dialog.isNull());
    time.advance(3 * SpectatorDialog::_REFRESH_MS);
    EXPECT_EQ(count_sent("list_games"), 4) << "a closed window asks for nothing";
}

TEST_F(SpectatorDialogTest, ADoubleClickOpensTheGameOfThatRow) {
    open();
    dialog->update_games({game(4, "alice", "bob", 55), game(8, "carol", "dave", 40)});
    const QRect cell = dialog->table->visualItemRect(dialog->table->item(1, 2));
    // As the mouse does it: a click, then the second press as a double click.
    QTest::mouseClick(dialog->table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dialog->table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(count_sent("spectate_join"), 1);
    EXPECT_EQ(host.sent.back().value("no", 0), 8);
    EXPECT_TRUE(dialog->closed());
}

TEST_F(SpectatorDialogTest, EachUserGetsTheWindowAtTheirOwnLastPlaceAndSize) {
    host.handle = "alice";
    open();
    dialog->resize(700, 500);
    dialog->move(40, 50);
    dialog->_close();
    run_deferred_deletes();

    host.handle = "bob";
    open();
    // A user without a stored place gets the default, wide enough for every column.
    EXPECT_EQ(dialog->height(), 420);
    EXPECT_GE(dialog->width(), 50 + 140 + 140 + 75 + 75 + 65 + 95);
    dialog->_close();
    run_deferred_deletes();

    host.handle = "alice";
    open();
    EXPECT_EQ(dialog->size(), QSize(700, 500));
    dialog->_close();
}

}  // namespace
}  // namespace jorvo::test
