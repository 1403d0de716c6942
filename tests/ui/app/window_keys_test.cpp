// The keys every window answers to through the controller's key filter: Tab reaches the drawn
// buttons and entries in order and they show it, Enter in a field presses the default button,
// Enter or Space presses a focused drawn button, Escape closes the window as its close box does.
#include "ui/window_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include "app/app.h"
#include "base/lang.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/update_windows.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/outline_button.h"
#include "ui/widgets/rounded_entry.h"
#include "window_tour.h"

namespace jorvo {
namespace {

void press(int key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

TEST(WindowKeysTest, TabEnterSpaceAndEscapeInAWindowOfDrawnWidgets) {
    App app;  // its key filter serves every window
    std::vector<std::string> pressed;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> alive(window);
    auto* column = new QVBoxLayout(window);
    RoundedEntry::Options entry_look;
    entry_look.focus_border = QColor("#0b57d0");
    auto* entry = new RoundedEntry(window, entry_look);
    GlossyButton::Options glossy_look;
    glossy_look.command = [&] { pressed.push_back("glossy"); };
    auto* glossy = new GlossyButton(window, glossy_look);
    set_default_button(glossy);
    OutlineButton::Options outline_look;
    outline_look.command = [&] { pressed.push_back("outline"); };
    auto* outline = new OutlineButton(window, outline_look);
    auto* prompt = new UpdatePromptButton(window, "Go", Qt::darkGreen, Qt::green,
                                          [&] { pressed.push_back("prompt"); });
    for (QWidget* w : std::initializer_list<QWidget*>{entry, glossy, outline, prompt}) {
        column->addWidget(w);
    }
    window->show();
    // The main window comes up at its own moment after the start; this one goes on top of it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!window->isActiveWindow()) window->activateWindow();
        return window->isActiveWindow();
    }));
    entry->focus_set();
    EXPECT_TRUE(entry->focused_look());
    EXPECT_EQ(entry->outline_colour(), QColor("#0b57d0"));

    // Enter in the field presses the default button.
    QTest::keyClicks(entry->entry(), "abc");
    press(Qt::Key_Return);
    EXPECT_EQ(pressed, (std::vector<std::string>{"glossy"}));

    // Tab goes through every drawn button in order, each showing that it has the focus.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), glossy);
    EXPECT_EQ(glossy->state(), GlossyButtonBase::State::Focused);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), outline);
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), prompt);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(pressed, (std::vector<std::string>{"glossy", "outline", "prompt", "prompt"}));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), entry->entry()) << "Tab comes round to the field";

    press(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible()) << "Escape did not close the window";
    // The keys go back to the main window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.root->isActiveWindow(); }, 2000));
    app._on_app_close();
}

TEST(WindowKeysTest, EscapeClosesTheMatchDialogAsItsCloseButtonDoes) {
    App app;
    ASSERT_TRUE(testing::log_in_offline(app, "escaper"));
    app.go_board->_open_match_dialog();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app._current_match_dialog && app._current_match_dialog->isActiveWindow(); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app._current_match_dialog; }));
    // The main window keeps Escape for its board: nothing closes there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.root->isActiveWindow(); }));
    app.go_board->canvas->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    EXPECT_TRUE(app.root->isVisible());
    app._on_app_close();
}

}  // namespace
}  // namespace jorvo
