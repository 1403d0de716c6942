/*
 * Colours widgets through their palettes or style sheets and shows a finished window after a short
 * delay. The caller builds the window hidden and then calls `show_centred_later`, which measures
 * it, places it, fixes its size and shows it, in that order.
 */
#include "ui/dialogs/gold_window_look.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "ui/ui_fonts.h"

namespace jorvo::gold_look {

namespace {
constexpr int SHOW_DELAY_MS = 100;
}

void paint_black(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, BACKGROUND);
    palette.setColor(QPalette::WindowText, TEXT);
    widget->setPalette(palette);
    // A child widget does not fill its background by default, so without this the black of the
    // palette would not be painted.
    widget->setAutoFillBackground(true);
}

QFrame* gold_rule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(2);
    // The line is nothing but the frame's filled background, so the palette's window colour is the
    // colour seen.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, ACCENT);
    rule->setPalette(palette);
    return rule;
}

QLabel* label(QWidget* parent, const QString& text, int size, bool bold, const QColor& colour) {
    auto* item = new QLabel(text, parent);
    item->setFont(ui_font(FONT, size, bold));
    item->setAlignment(Qt::AlignCenter);
    item->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return item;
}

void show_centred_later(QWidget* window, std::function<void()> then) {
    // The guard covers a window destroyed during the delay: the callback then returns and `then`
    // does not run.
    QPointer<QWidget> guard = window;
    QTimer::singleShot(SHOW_DELAY_MS, window, [guard, then = std::move(then)] {
        if (!guard) return;
        guard->adjustSize();
        QSize size = guard->sizeHint().expandedTo(guard->minimumSize());
        // A window of fixed width wraps its texts to that width.
        if (guard->minimumWidth() == guard->maximumWidth()) {
            size.setWidth(guard->minimumWidth());
            if (guard->hasHeightForWidth()) size.setHeight(guard->heightForWidth(size.width()));
        }
        // Over the main window once it is shown; before that (the update check) on the screen.
        const QWidget* owner = guard->parentWidget() ? guard->parentWidget()->window() : nullptr;
        QRect area;
        if (owner && owner->isVisible()) {
            area = owner->frameGeometry();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->geometry();
        }
        // On an area of 1920 × 1080 from the origin, a window of 400 × 300 goes to (760, 390).
        // With neither a visible owner nor a screen the area is invalid and the window is not
        // moved.
        if (area.isValid()) {
            guard->move(area.x() + (area.width() - size.width()) / 2,
                        area.y() + (area.height() - size.height()) / 2);
        }
        // Fixed before showing, so the window appears at the size its position was computed for.
        guard->setFixedSize(size);
        guard->show();
        if (then) then();
    });
}

}  // namespace jorvo::gold_look
