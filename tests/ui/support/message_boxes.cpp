/*
 * Scans the application's top-level widgets for QMessageBox objects that are visible, then either
 * collects their texts or accepts them; hidden boxes and other windows are passed over.
 */
#include "message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace jorvo::testing {

std::vector<QString> visible_message_box_texts() {
    std::vector<QString> texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            texts.push_back(box->text());
        }
    }
    return texts;
}

void close_message_boxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    }
}

}  // namespace jorvo::testing
