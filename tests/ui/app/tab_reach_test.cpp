// Every window and overlay of the client walked by the keyboard: from where its focus is, Tab
// must reach every button, link, field, list and choice it shows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <set>

#include "app/app.h"
#include "base/lang.h"
#include "language_guard.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/update_windows.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/outline_button.h"
#include "window_tour.h"

namespace jorvo {
namespace {

using testing::leave_stop;
using testing::settle;
using testing::shown_windows;

// What a user works with: every kind of button, link, field, list and choice of the program.
bool is_control(const QWidget* w) {
    // A table's header belongs to the table, which Tab reaches.
    if (qobject_cast<const QHeaderView*>(w)) return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const GlossyButtonBase*>(w) ||
           qobject_cast<const OutlineButton*>(w) || dynamic_cast<const UpdatePromptButton*>(w) ||
           qobject_cast<const LinkLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QString describe(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (auto* g = qobject_cast<const GlossyButtonBase*>(w)) text = g->text();
    if (auto* o = qobject_cast<const OutlineButton*>(w)) text = o->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    return QString("%1 '%2' \"%3\"").arg(w->metaObject()->className(), w->objectName(), text);
}

// The controls of `window` that Tab never reached, walking from its current focus.
QStringList unreached_controls(QWidget* window) {
    std::set<const QWidget*> wanted;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A list's own parts (its header, a combo's drop-down) go with it.
        if (w->window() != window || !w->isVisible() || !w->isEnabled() || !is_control(w)) continue;
        if (w->parentWidget() &&
            qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget()))
            continue;
        wanted.insert(w);
    }
    std::set<const QWidget*> reached;
    for (int i = 0; i < 200 && !wanted.empty(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != window) break;
        for (const QWidget* w = focus; w && w != window; w = w->parentWidget()) reached.insert(w);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList missing;
    for (const QWidget* w : wanted) {
        if (!reached.contains(w) && !reached.contains(w->focusProxy())) missing << describe(w);
    }
    return missing;
}

TEST(TabReachTest, TabReachesEveryControlOfEveryWindow) {
    testing::LanguageGuard guard;
    set_language("en");
    App app;
    ASSERT_TRUE(testing::log_in_offline(app, "tabber"));
    app.root->resize(468, 780);
    QStringList missing;
    int windows_seen = 0;
    for (const testing::TourStop& stop : testing::window_tour()) {
        stop.open(app);
        settle();
        for (QWidget* window : shown_windows(app)) {
            if (window->isHidden()) continue;
            window->activateWindow();
            if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, 2000)) continue;
            ++windows_seen;
            if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window) {
                QTest::keyClick(window, Qt::Key_Tab);
            }
            for (const QString& line : unreached_controls(window)) {
                missing << QString("%1: %2").arg(QString::fromStdString(stop.name), line);
            }
        }
        leave_stop(app);
    }
    EXPECT_GT(windows_seen, 5);
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " controls Tab never reaches:\n"
                                   << missing.join("\n").toStdString();
    app._on_app_close();
}

}  // namespace
}  // namespace jorvo
