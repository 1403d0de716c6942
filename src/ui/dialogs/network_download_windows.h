#pragma once
// The two windows of the network download, in the look of the updater's windows (black with
// gold accents, centred, fixed in size) and in the user's language: the question whether to
// download the public KataGo network, and the window that shows the download (bar, percent,
// bytes, cancel) and then its outcome. Everything here runs on the UI thread.

#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;

namespace jorvo {

class UpdatePromptButton;

// The question. Its close box answers "later".
class NetworkOfferWindow : public QWidget {
  public:
    NetworkOfferWindow(QWidget* parent, std::function<void()> on_download,
                       std::function<void()> on_later);
    // Closes the window, then runs the answer's callback (once, whichever comes first).
    void answer(bool download);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> on_download_;
    std::function<void()> on_later_;
    bool answered_ = false;
};

// Shows the question without taking the focus from the game screen, and returns at once.
NetworkOfferWindow* show_network_offer(QWidget* parent, std::function<void()> on_download,
                                       std::function<void()> on_later);

// The bar of the download window: a dark track, filled in gold up to the fraction done.
class NetworkProgressBar : public QWidget {
  public:
    explicit NetworkProgressBar(QWidget* parent);
    // 0 to 1; a negative fraction (size unknown) shows the empty track.
    void set_fraction(double fraction);
    double fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_ = 0;
};

class NetworkDownloadWindow : public QWidget {
  public:
    enum class State { Running, Cancelling, Done, Failed, Cancelled };

    // `on_cancel` runs when the user asks to stop (the cancel button or the close box while the
    // download runs); the window then waits for finish().
    NetworkDownloadWindow(QWidget* parent, std::function<void()> on_cancel);
    void set_progress(std::uint64_t received, std::uint64_t total);
    // The outcome replaces the bar; the cancel button becomes the close button. `message` makes
    // the outcome's text in the language of the moment.
    void finish(State state, const QString& message);
    void finish(State state, std::function<QString()> message);
    void request_cancel();

    State state() const { return state_; }
    QString heading_text() const;
    QString percent_text() const;
    QString bytes_text() const;
    QString message_text() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void refit();
    void show_heading();

    std::function<void()> on_cancel_;
    State state_ = State::Running;
    bool progress_shown_ = false;
    std::function<QString()> message_text_;
    QLabel* heading_ = nullptr;
    NetworkProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* bytes_ = nullptr;
    QLabel* message_ = nullptr;
    UpdatePromptButton* cancel_ = nullptr;
    UpdatePromptButton* close_ = nullptr;
};

// "1.2 / 3.8 MB", or "1.2 MB" while the size is unknown.
QString network_bytes_text(std::uint64_t received, std::uint64_t total);

NetworkDownloadWindow* show_network_download_window(QWidget* parent,
                                                    std::function<void()> on_cancel);

}  // namespace jorvo
