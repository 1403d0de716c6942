/*
 * Builds a window with one row per entry of `key_list_rows`, the keys in bold on the left and the
 * action on the right, then shows it and returns at once. The labels are made while the window is
 * built, so their texts stay as they were at that moment.
 */
#include "ui/dialogs/key_list_window.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/lang.h"
#include "ui/board/board_keys.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The returned pointer is valid only until the window closes, because closing deletes it. Showing
// it does not wait for the user, although it blocks input to the application's other windows.
QDialog* show_key_list_window(QWidget* parent) {
    auto* window = new QDialog(parent);
    window->setObjectName("keyListWindow");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(qs(L("title_keys")));
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->setSpacing(10);
    auto* heading = new QLabel(qs(L("keys_heading")), window);
    heading->setFont(ui_font("Yu Gothic UI", 10, true));
    layout->addWidget(heading);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const KeyListRow& entry : key_list_rows()) {
        auto* keys = new QLabel(entry.keys, window);
        keys->setFont(ui_font("Yu Gothic UI", 10, true));
        keys->setObjectName("keyListKeys");
        auto* action = new QLabel(entry.action, window);
        action->setFont(ui_font("Yu Gothic UI", 10));
        action->setObjectName("keyListAction");
        // A screen reader reading the action hears its key with it.
        action->setAccessibleName(entry.keys + ": " + entry.action);
        grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(action, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    layout->addLayout(grid);

    auto* close = new QPushButton(qs(L("help_close")), window);
    close->setObjectName("keyListClose");
    // Room for about ten average characters plus 16 pixels, so a short word does not make a tiny
    // button.
    close->setMinimumWidth(close->fontMetrics().averageCharWidth() * 10 + 16);
    // Enter closes the window through the default button.
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
    layout->addSpacing(6);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // Ties the window to the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    window->show();
    // Set after showing, so the keyboard starts on the close button.
    close->setFocus(Qt::OtherFocusReason);
    return window;
}

}  // namespace jorvo
