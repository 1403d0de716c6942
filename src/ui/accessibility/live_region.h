#pragma once
// What a screen reader should say without the user moving anywhere: a move just played, a pass,
// the clock, a result, an offer. Each window gets one small, silent "notification" object in its
// accessible tree; an announcement becomes its name and is pushed to the assistive technology
// with the toolkit's events (an announcement event where the toolkit has one, otherwise a name
// change and a "showing" change, which screen readers present for notifications).

#include <QString>
#include <QWidget>

namespace jorvo {

class LiveRegion : public QWidget {
    Q_OBJECT

  public:
    explicit LiveRegion(QWidget* window);

    void announce(const QString& text);
    // The last announcement (its accessible name) and how many were made.
    const QString& text() const { return text_; }
    int count() const { return count_; }

    // The region of `window`, made on first use.
    static LiveRegion* of(QWidget* window);

  signals:
    void announced(const QString& text);

  private:
    QString text_;
    int count_ = 0;
};

// Announces `text` in the window that holds `from` (nothing for a null widget or empty text).
void announce(QWidget* from, const QString& text);

}  // namespace jorvo
