#pragma once
// A drawn button: a rounded outline on a light fill that darkens under the pointer and while
// pressed. The command runs only when the button is released inside it.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace jorvo {

struct OutlineButtonOptions {
    QString text = "Button";
    int width = 150;
    int height = 44;
    int corner_radius = 10;
    QColor fill{"white"};
    QColor border{"#4a8c4a"};
    QColor text_colour{"#4a8c4a"};
    std::optional<QFont> font;  // none: "Yu Gothic UI" 11
    std::function<void()> command;
    QColor parent_background{"white"};
};

class OutlineButton : public QWidget {
    Q_OBJECT

  public:
    using Options = OutlineButtonOptions;

    static inline const QColor kHoverFill{"#f0f8f0"};
    static inline const QColor kPressedFill{"#e0f0e0"};

    explicit OutlineButton(QWidget* parent = nullptr, Options options = {});

    void set_text(const QString& text);
    const QString& text() const { return options_.text; }
    void set_command(std::function<void()> command) { options_.command = std::move(command); }
    // Runs the command as a click would (nothing while disabled).
    void invoke();
    // The fill now drawn.
    const QColor& current_fill() const { return fill_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void set_fill(const QColor& colour);

    Options options_;
    QColor fill_;
    QFont font_;
};

}  // namespace jorvo
