#pragma once
// A label that acts as a hyperlink: underlined, hand cursor, a click runs its command. Tab
// reaches it like a button (a ring shows it has the focus) and Return, Enter or Space run it.

#include <QLabel>
#include <functional>

namespace jorvo {

class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    LinkLabel(const QString& text, const QColor& colour, int point_size, QWidget* parent = nullptr);

    void set_command(std::function<void()> command) { command_ = std::move(command); }
    // Runs the command as a click would (nothing while disabled).
    void invoke();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> command_;
};

}  // namespace jorvo
