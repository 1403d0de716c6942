#pragma once
// A text entry inside a drawn rounded box whose outline changes colour with the focus.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace jorvo {

struct RoundedEntryOptions {
    int width = 300;
    int height = 40;
    int corner_radius = 6;
    QColor fill{"white"};
    QColor border{"#c0c0c0"};
    std::optional<QColor> focus_border;  // none: the border colour
    std::optional<QFont> font;           // none: "Yu Gothic UI" 11
    std::optional<QChar> mask;           // shown instead of each character
    QColor parent_background{"white"};
};

class RoundedEntry : public QWidget {
    Q_OBJECT

  public:
    using Options = RoundedEntryOptions;

    explicit RoundedEntry(QWidget* parent = nullptr, Options options = {});

    // The text as typed (never the mask).
    QString get() const;
    // Replaces the whole text.
    void set(const QString& value);
    void focus_set();

    // The entry inside the box, for key handling and the input-method switch.
    QLineEdit* entry() const { return entry_; }
    // Runs `handler` when Return is pressed in the entry. The application's central Return
    // handling then leaves the key to it.
    void on_return(std::function<void()> handler);
    // Runs `handler` when the entry loses the keyboard focus.
    void on_focus_out(std::function<void()> handler);

    bool focused_look() const { return focused_; }
    const QColor& outline_colour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Options options_;
    QLineEdit* entry_ = nullptr;
    bool focused_ = false;
    std::function<void()> focus_out_handler_;
};

}  // namespace jorvo
