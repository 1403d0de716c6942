#pragma once
// Message boxes that do not stop the caller: the box is shown modal to the application and
// `on_close` runs (on the UI thread) once the user has dismissed it. Nothing waits in a nested
// event loop.

#include <QMessageBox>
#include <QString>
#include <functional>

namespace jorvo {

QMessageBox* show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                              const QString& text, std::function<void()> on_close = {});

inline QMessageBox* show_info(QWidget* parent, const QString& title, const QString& text,
                              std::function<void()> on_close = {}) {
    return show_message_box(parent, QMessageBox::Information, title, text, std::move(on_close));
}

inline QMessageBox* show_error(QWidget* parent, const QString& title, const QString& text,
                               std::function<void()> on_close = {}) {
    return show_message_box(parent, QMessageBox::Critical, title, text, std::move(on_close));
}

}  // namespace jorvo
