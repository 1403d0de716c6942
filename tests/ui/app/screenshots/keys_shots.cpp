#include "keys_shots.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <cstdio>

#include "app/app.h"
#include "base/lang.h"
#include "base/theme.h"
#include "shot_file.h"
#include "ui/board/go_board.h"
#include "window_tour.h"

namespace jorvo::shots {

namespace {

bool fail(const std::string& lang, const std::string& what) {
    std::fprintf(stderr, "[%s] %s\n", lang.c_str(), what.c_str());
    return false;
}

// A few moves of a game, both sides', so that the cursor is seen among stones of both colours.
constexpr Point kMoves[] = {{3, 3}, {15, 15}, {15, 3}, {3, 15}, {2, 13}, {5, 16}, {9, 3}, {16, 9}};

}  // namespace

bool shoot_keyboard_play(const std::string& lang, const std::filesystem::path& out) {
    set_theme("light");
    set_language(lang);
    App app;
    if (!testing::log_in_offline(app, "hanako")) return fail(lang, "no game screen");
    app.root->resize(640, 860);
    app.root->activateWindow();
    QTest::qWaitForWindowActive(app.root);
    QTest::qWait(400);
    GoBoard& board = *app.go_board;
    // A game gone through on the game screen (a running one needs a server): the cursor, the
    // last-move mark and the navigation row, whose keys work here.
    MoveHistory moves;
    int colour = BLACK;
    for (const Point& p : kMoves) {
        moves.push_back({MoveAction::Move, colour, p.x, p.y});
        colour = other_color(colour);
    }
    board.load_sgf_to_board(moves, {{"PB", "hanako"}, {"PW", "taro"}, {"BR", "1d"}, {"WR", "2d"}});
    // The user walks the cursor by keys to where the next stone would go, next to White's last
    // stone; its ring and the small last-move square are both in the picture.
    board.canvas->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 7; ++i) QTest::keyClick(board.canvas, Qt::Key_Right);
    QTest::keyClick(board.canvas, Qt::Key_Down);
    if (!board.cursor->shown() || !(board.cursor->point() == Point{16, 10})) {
        return fail(lang, "the cursor did not follow the keys");
    }
    bool ok = save(app.root, out, "keys_board_" + lang);

    app._show_keys();
    QDialog* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "keyListWindow" && w->isVisible()) list = qobject_cast<QDialog*>(w);
    }
    if (!list) return fail(lang, "the key list did not open");
    ok &= save(list, out, "keys_list_" + lang);
    list->close();
    board._stop_timer();
    app._on_app_close();
    return ok;
}

}  // namespace jorvo::shots
