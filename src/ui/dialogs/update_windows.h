#pragma once
// The updater's two windows, black with gold accents and in Japanese only: the prompt that
// offers a new version, and the progress window shown while it is installed. Both are centred
// on the screen and fixed in size; everything here runs on the UI thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class QElapsedTimer;
class QLabel;
class QTimer;

namespace jorvo {

// A drawn button of the prompt: a smoothed rounded box in its colour (lighter under the mouse)
// that acts when the left button pressed on it is released over it.
class UpdatePromptButton : public QWidget {
  public:
    UpdatePromptButton(QWidget* parent, const QString& text, QColor base, QColor hover,
                       std::function<void()> action);
    QString text() const { return text_; }
    void set_text(const QString& text);
    // Acts as a click would (nothing while disabled).
    void invoke();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Return, Enter and Space press it, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QString text_;
    QColor base_;
    QColor hover_;
    bool hovered_ = false;
    bool pressed_ = false;
    std::function<void()> action_;
};

// The prompt. Its close box answers "later".
class UpdatePromptWindow : public QWidget {
  public:
    UpdatePromptWindow(QWidget* parent, const std::string& current, const std::string& latest,
                       std::function<void()> on_confirm, std::function<void()> on_later,
                       const std::string& large_note);
    ~UpdatePromptWindow() override;
    // Closes the prompt, then runs the answer's callback (once, whichever comes first).
    void answer(bool confirm);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> on_confirm_;
    std::function<void()> on_later_;
    bool answered_ = false;
};

// Shows the prompt and returns at once; an earlier prompt still open is destroyed. Exactly one
// of the callbacks runs, after the prompt has closed.
UpdatePromptWindow* show_update_available_prompt(QWidget* parent, const std::string& current,
                                                 const std::string& latest,
                                                 std::function<void()> on_confirm,
                                                 std::function<void()> on_later,
                                                 const std::string& large_note = {});

// The turning ring of the progress window: its arc's start angle follows a monotonic clock.
class UpdateRing : public QWidget {
  public:
    explicit UpdateRing(QWidget* parent);
    // The start angle for `elapsed_ms` since the first step: 200 degrees per second, mod 360.
    static int angle_at(qint64 elapsed_ms);
    void set_angle(int degrees);
    int angle() const { return angle_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int angle_ = 0;
};

// The progress window. Its close box does nothing: the installation decides when it ends.
class UpdateProgressWindow : public QWidget {
  public:
    explicit UpdateProgressWindow(QWidget* parent);
    ~UpdateProgressWindow() override;
    // The text becomes the status line's base, with no dots yet.
    void set_status(const QString& text);
    QString status_line() const;
    // One step of the dots: 1, 2, 3, 0 ... (the 500-ms timer calls it).
    void tick_dots();
    // One step of the ring (the 30-ms timer calls it).
    void step_ring();
    void start_animation();
    void stop_animation();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    UpdateRing* ring_ = nullptr;
    QLabel* status_ = nullptr;
    QString base_;
    int dots_ = 3;
    QTimer* ring_timer_ = nullptr;
    QTimer* dot_timer_ = nullptr;
    qint64 ring_start_ms_ = -1;
};

// The record `show_update_progress` returns; its operations do nothing once the window is gone.
struct UpdateProgress {
    QPointer<UpdateProgressWindow> window;
    void set_status(const std::string& text) const;
    void close() const;  // stops the animations and destroys the window
};

UpdateProgress show_update_progress(QWidget* parent);

}  // namespace jorvo
