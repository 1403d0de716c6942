/*
 * Opens a self-deleting message box and returns at once, so the returned pointer is valid only
 * until the box closes; on_close may be empty and is then skipped.
 */
#include "ui/widgets/message_box.h"

namespace jorvo {

QMessageBox* show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                              const QString& text, std::function<void()> on_close) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [on_close = std::move(on_close)](int) {
        if (on_close) on_close();
    });
    box->open();
    return box;
}

}  // namespace jorvo
