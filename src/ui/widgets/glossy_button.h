#pragma once
// Drawn push-buttons with a gradient body, a soft gloss and a thin top highlight. Each visual
// state is rendered once into an image (at five times the size, then reduced), so that a state
// change only swaps images. They behave like ordinary buttons for mouse and keyboard: a press
// inside and release outside does nothing, Return and Space run the command.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "ui/post_to_ui.h"
#include "ui/widgets/glossy_render.h"

namespace jorvo {

// What both glossy buttons share: the state machine, the image cache and the command.
class GlossyButtonBase : public QWidget {
    Q_OBJECT

  public:
    using Command = std::function<void()>;

    // The button's logical state (the image shown may also be focused_hover).
    enum class State { Normal, Hover, Pressed, Focused, Disabled };

    void set_command(Command command) { command_ = std::move(command); }
    void set_text(const QString& text);
    const QString& text() const { return text_; }

    State state() const { return state_; }
    GlossyState image_state() const { return image_; }
    // The image of a state (rendered on first use and kept until a look setter changes it).
    const QImage& state_image(GlossyState state) const;

    // Runs the command as a click would.
    void invoke();

  signals:
    void clicked();

  protected:
    GlossyButtonBase(QWidget* parent, const QString& text, int width, int height, Command command);

    virtual QImage render_state(GlossyState state) const = 0;
    virtual void paint_label(QPainter& painter, GlossyState image) const = 0;
    // The corner radius of the body, for the keyboard focus ring drawn around it.
    virtual double body_corner_radius() const { return 8.0; }
    // Drops every cached image; the next paint renders them again.
    void rebuild_images();
    void set_button_size(int width, int height);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void show_state(State state, GlossyState image);

    QString text_;
    Command command_;
    State state_ = State::Normal;
    GlossyState image_ = GlossyState::Normal;
    bool hovered_ = false;
    mutable std::array<std::optional<QImage>, 6> images_;
    UiCall key_release_job_;
};

struct GlossyButtonOptions {
    QString text = "Button";
    int width = 180;
    int height = 44;
    Rgb base{60, 160, 60};
    QColor text_colour{"white"};
    std::optional<QFont> font;  // none: "Yu Gothic UI" 13 bold
    std::function<void()> command;
    int focus_border_width = 3;
    std::optional<Rgb> focus_border;  // none: (80, 140, 220)
    double depth = 1.0;               // negative counts as 0
};

// The rounded glossy button of the dialogs and account screens.
class GlossyButton : public GlossyButtonBase {
    Q_OBJECT

  public:
    using Options = GlossyButtonOptions;

    explicit GlossyButton(QWidget* parent = nullptr, Options options = {});

    const GlossyLook& look() const { return look_; }

  protected:
    QImage render_state(GlossyState state) const override;
    void paint_label(QPainter& painter, GlossyState image) const override;

  private:
    GlossyLook look_;
    QColor text_colour_;
    QFont font_;
};

}  // namespace jorvo
