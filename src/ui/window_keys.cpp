#include "ui/window_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "ui/post_to_ui.h"
#include "ui/widgets/glossy_button.h"

namespace jorvo {

namespace {

constexpr const char* kDefaultProperty = "jorvo_default_button";

// The widget that gets the keys now (the focused one, or the active window without one), when
// `target` is that widget: a key travelling up to its parents is looked at once only.
QWidget* key_receiver(QObject* target) {
    QWidget* receiver = QApplication::focusWidget();
    if (!receiver) receiver = QApplication::activeWindow();
    if (!receiver || receiver != target) return nullptr;
    return receiver;
}

// One of the program's own windows or dialogs: not a menu, a list's drop-down or a tooltip.
bool is_own_window(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

void press(QWidget* button) {
    if (auto* plain = qobject_cast<QAbstractButton*>(button)) {
        plain->animateClick();
    } else if (auto* glossy = qobject_cast<GlossyButtonBase*>(button)) {
        glossy->invoke();
    } else {
        // A drawn button of another kind presses itself on Return.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(button, &key);
    }
}

}  // namespace

void set_default_button(QWidget* button) {
    button->setProperty(kDefaultProperty, true);
}

bool close_window_on_escape(QObject* target, const QWidget* main_window) {
    QWidget* receiver = key_receiver(target);
    if (!receiver) return false;
    QWidget* window = receiver->window();
    if (window == main_window || !is_own_window(window)) return false;
    // A toolkit dialog rejects itself, and a window that keeps Escape for itself is asked.
    if (qobject_cast<QDialog*>(window)) return false;
    if (receiver->property("jorvo_handles_escape").toBool()) return false;
    if (auto* combo = qobject_cast<QComboBox*>(receiver); combo && combo->view()->isVisible()) {
        return false;
    }
    window->close();
    return true;
}

bool press_default_button(QObject* target, const QWidget* main_window) {
    QWidget* receiver = key_receiver(target);
    if (!receiver) return false;
    QWidget* window = receiver->window();
    if (window == main_window || !is_own_window(window)) return false;
    if (receiver->property("jorvo_handles_return").toBool()) return false;
    // Where Return means a new line, it stays one.
    if (qobject_cast<QTextEdit*>(receiver) || qobject_cast<QPlainTextEdit*>(receiver)) {
        return false;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(receiver)) {
        if (!button->isEnabled()) return false;
        // A toolkit dialog presses its buttons itself.
        if (qobject_cast<QDialog*>(window)) return false;
        button->animateClick();
        return true;
    }
    for (QWidget* candidate : window->findChildren<QWidget*>()) {
        if (!candidate->property(kDefaultProperty).toBool()) continue;
        if (!candidate->isEnabled() || !candidate->isVisible() || candidate->window() != window) {
            continue;
        }
        press(candidate);
        return true;
    }
    return false;
}

void keys_back_after_window_hidden(QObject* watched, QWidget* main_window) {
    auto* hidden = qobject_cast<QWidget*>(watched);
    if (!hidden || !main_window || hidden == main_window || !hidden->isWindow() ||
        !is_own_window(hidden)) {
        return;
    }
    // Only once the hide has gone through does the toolkit know what is active.
    QPointer<QWidget> main(main_window);
    post_to_ui([main] {
        if (main && main->isVisible() && !QApplication::activeWindow()) main->activateWindow();
    });
}

}  // namespace jorvo
