// Every window and overlay of the client, in every language at the smallest and the default
// window size: each text it draws must show whole inside its own box (not cut by its widget, a
// parent or the painter's clip, not shortened with "…", not over another text).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>

#include "app/app.h"
#include "base/lang.h"
#include "drawn_text_check.h"
#include "language_guard.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/groove_combo.h"
#include "window_tour.h"

namespace jorvo {
namespace {

using testing::leave_stop;
using testing::settle;
using testing::shown_windows;

// The board's size follows its canvas after a short pause.
constexpr int kBoardDebounceMs = 150;

TEST(TextFitTest, EveryWindowShowsWholeTextsInEveryLanguageAtTheSmallestAndDefaultSize) {
    for (const char* code : {"ja", "en", "zh", "ko"}) {
        testing::LanguageGuard guard;
        set_language(code);
        App app;
        ASSERT_TRUE(testing::log_in_offline(app, "fitter_handle_16"));
        QStringList cut;
        int windows_seen = 0;
        for (QSize size : {QSize(400, 400), QSize(468, 780)}) {  // smallest, default
            for (const testing::TourStop& stop : testing::window_tour()) {
                if (!stop.on_game_screen) {
                    if (size.width() != 400) continue;  // these screens have one size
                } else if (app.root->size() != size) {
                    app.root->resize(size);
                    QTest::qWait(kBoardDebounceMs);
                    settle();
                }
                stop.open(app);
                settle();
                const std::vector<QWidget*> windows = shown_windows(app);
                for (QWidget* window : windows) {
                    ++windows_seen;
                    // At the smallest size each window also goes down to the least its
                    // layout lets it take.
                    if (window != app.root && size.width() == 400) {
                        window->resize(window->minimumSize().expandedTo(window->minimumSizeHint()));
                        settle();
                    }
                    if (const char* dir = std::getenv("FIT_SHOTS")) {
                        window->grab().save(QString("%1/%2_%3_%4_%5.png")
                                                .arg(dir, code)
                                                .arg(size.width())
                                                .arg(QString::fromStdString(stop.name))
                                                .arg(windows_seen));
                    }
                    for (const QString& line : testing::cut_texts(window)) {
                        cut << QString("%1 %2x%3 %4: %5")
                                   .arg(code)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(QString::fromStdString(stop.name), line);
                    }
                    // The robot conditions' lists draw the arrow that says they open.
                    if (stop.name != "robot_conditions") continue;
                    for (QComboBox* box : window->findChildren<QComboBox*>()) {
                        if (box->isVisibleTo(window) && !dynamic_cast<GrooveCombo*>(box)) {
                            cut << QString("%1 %2: %3 draws no arrow")
                                       .arg(code, QString::fromStdString(stop.name),
                                            box->objectName());
                        }
                    }
                }
                leave_stop(app);
            }
        }
        // The menus, each opened in turn with its submenus: every entry shows whole.
        std::function<void(QMenu*)> open_menu = [&](QMenu* menu) {
            menu->popup(app.root->mapToGlobal(QPoint(0, 0)));
            settle();
            for (const QString& line : testing::cut_texts(menu)) {
                cut << QString("%1 menu %2: %3").arg(code, menu->title(), line);
            }
            for (QAction* action : menu->actions()) {
                if (action->menu()) open_menu(action->menu());
            }
            menu->hide();
        };
        int menus = 0;
        for (QAction* action : app._menubar->actions()) {
            if (action->menu()) {
                open_menu(action->menu());
                ++menus;
            }
        }
        EXPECT_GE(menus, 4);
        // Every stop at both sizes (the screens of their own size once), with its windows.
        EXPECT_GT(windows_seen, 2 * static_cast<int>(testing::window_tour().size()));
        EXPECT_TRUE(cut.isEmpty()) << cut.size() << " texts cut:\n" << cut.join("\n").toStdString();
        app._on_app_close();
    }
}

}  // namespace
}  // namespace jorvo
