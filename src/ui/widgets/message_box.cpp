#include "ui/widgets/message_box.h"

namespace jorvo {

QMessageBox* show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                              const QString& text, std::function<void()> on_close) {
    // A box is centred on its parent's window; before the main window is first shown that
    // window has no place yet and the box would go to the screen's corner, so it is centred
    // on the screen instead and goes with the parent all the same.
    const bool parent_shown = parent && parent->window()->isVisible();
    auto* box =
        new QMessageBox(icon, title, text, QMessageBox::Ok, parent_shown ? parent : nullptr);
    if (parent && !parent_shown)
        QObject::connect(parent, &QObject::destroyed, box, &QObject::deleteLater);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [on_close = std::move(on_close)](int) {
        if (on_close) on_close();
    });
    box->open();
    return box;
}

}  // namespace jorvo
