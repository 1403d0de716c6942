/*
 * Puts a download that runs elsewhere in front of the user: one dialog asks whether to start it,
 * the other shows how it goes. The question reports its answer through one of two callbacks and
 * destroys itself. The progress window is fed from outside with set_progress and finish, and
 * reports back only through its cancel callback. It goes from Running, through Cancelling if the
 * user asks to stop, to an end state given to finish, and refuses to close before that.
 */
#include "ui/dialogs/network_download_windows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "base/lang.h"
#include "ui/dialogs/gold_window_look.h"
#include "ui/dialogs/update_windows.h"
#include "ui/language_follow.h"

namespace jorvo {

namespace {

using namespace gold_look;

// Wide enough for the longest heading in any language on one line, and the texts on two or three.
constexpr int OFFER_WIDTH = 500;
constexpr int WINDOW_WIDTH = 460;
constexpr int BAR_HEIGHT = 12;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Counts in units of 1,048,576 bytes with one decimal, so 1,572,864 bytes gives "1.5".
// QString::number ignores the locale, so the decimal sign is a point in every language.
QString megabytes(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QLabel* wrapped_label(QWidget* parent, const QString& text, int size, bool bold,
                      const QColor& colour) {
    QLabel* item = label(parent, text, size, bold, colour);
    item->setWordWrap(true);
    return item;
}

}  // namespace

NetworkOfferWindow::NetworkOfferWindow(QWidget* parent, std::function<void()> on_download,
                                       std::function<void()> on_later)
    : QWidget(parent, Qt::Dialog),
      on_download_(std::move(on_download)),
      on_later_(std::move(on_later)) {
    setObjectName("network_offer");
    setAttribute(Qt::WA_DeleteOnClose);
    // A question that may wait: the game screen keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    keep_in_language(this, [this] { setWindowTitle(qs(L("ainet_offer_title"))); });
    setFixedWidth(OFFER_WIDTH);
    paint_black(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(0);
    layout->addWidget(gold_rule(this));
    layout->addSpacing(8);
    auto* heading = wrapped_label(this, QString(), 16, true, ACCENT);
    keep_in_language(heading, [heading] { heading->setText(qs(L("ainet_offer_heading"))); });
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addWidget(gold_rule(this));
    layout->addSpacing(20);
    auto* text = wrapped_label(this, QString(), 12, false, TEXT);
    keep_in_language(text, [text] { text->setText(qs(L("ainet_offer_text"))); });
    text->setObjectName("network_offer_text");
    layout->addWidget(text);
    layout->addSpacing(24);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addStretch();
    auto* download = new UpdatePromptButton(this, qs(L("ainet_offer_download")), PRIMARY,
                                            PRIMARY_HOVER, [this] { answer(true); });
    download->setObjectName("network_offer_download");
    on_language_change(download, [download] { download->set_text(qs(L("ainet_offer_download"))); });
    auto* later = new UpdatePromptButton(this, qs(L("ainet_offer_later")), SECONDARY,
                                         SECONDARY_HOVER, [this] { answer(false); });
    later->setObjectName("network_offer_later");
    on_language_change(later, [later] { later->set_text(qs(L("ainet_offer_later"))); });
    // Enter answers yes, Escape (the close box) later.
    download->setFocus(Qt::OtherFocusReason);
    row->addWidget(download);
    row->addWidget(later);
    row->addStretch();
    layout->addLayout(row);
}

void NetworkOfferWindow::answer(bool download) {
    if (answered_) return;
    // Set before anything else runs, so that a second click or a close event arriving during the
    // callback finds the question answered and returns at the top.
    answered_ = true;
    // Only the chosen callback is moved out. It is called from this local, so it stays alive even
    // if it destroys the window, and no member is touched after the call.
    auto callback = download ? std::move(on_download_) : std::move(on_later_);
    hide();
    // Deletion waits for the event loop because this can run inside the click handler of a button
    // the window owns, which must not be destroyed under its own code.
    deleteLater();
    if (callback) callback();
}

void NetworkOfferWindow::closeEvent(QCloseEvent* event) {
    // Refusing the close leaves hiding and deletion to answer(), so both ways out run the same
    // steps. A close after an answer changes nothing.
    event->ignore();
    answer(false);
}

NetworkOfferWindow* show_network_offer(QWidget* parent, std::function<void()> on_download,
                                       std::function<void()> on_later) {
    // The window deletes itself after the answer, so a pointer kept by the caller must not be used
    // once a callback has run.
    auto* window = new NetworkOfferWindow(parent, std::move(on_download), std::move(on_later));
    show_centred_later(window);
    return window;
}

NetworkProgressBar::NetworkProgressBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(BAR_HEIGHT);
}

void NetworkProgressBar::set_fraction(double fraction) {
    fraction_ = fraction < 0 ? -1 : std::min(1.0, fraction);
    update();
}

void NetworkProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), BACKGROUND);
    const QRectF track(0.5, 0.5, width() - 1.0, height() - 1.0);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(RING_TRACK);
    painter.drawRoundedRect(track, radius, radius);
    if (fraction_ <= 0) return;
    // The fill is a plain rectangle cut to the track's outline, so a small fraction follows the
    // rounded left end instead of sticking out. In a bar 380 wide the track is 379, and half done
    // fills 189.5.
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter.setClipPath(clip);
    painter.setBrush(ACCENT);
    painter.drawRect(QRectF(track.left(), track.top(), track.width() * fraction_, track.height()));
}

QString network_bytes_text(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return qs(L("ainet_dl_bytes_unknown", megabytes(received).toStdString()));
    return qs(
        L("ainet_dl_bytes", megabytes(received).toStdString(), megabytes(total).toStdString()));
}

NetworkDownloadWindow::NetworkDownloadWindow(QWidget* parent, std::function<void()> on_cancel)
    : QWidget(parent, Qt::Dialog), on_cancel_(std::move(on_cancel)) {
    setObjectName("network_download");
    setAttribute(Qt::WA_DeleteOnClose);
    keep_in_language(this, [this] { setWindowTitle(qs(L("ainet_dl_title"))); });
    setFixedWidth(WINDOW_WIDTH);
    paint_black(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(0);
    layout->addWidget(gold_rule(this));
    layout->addSpacing(20);
    heading_ = wrapped_label(this, qs(L("ainet_dl_heading")), 14, true, ACCENT);
    heading_->setObjectName("network_download_heading");
    layout->addWidget(heading_);
    layout->addSpacing(18);
    bar_ = new NetworkProgressBar(this);
    layout->addWidget(bar_);
    layout->addSpacing(12);
    percent_ = label(this, QStringLiteral("0%"), 16, true, ACCENT);
    percent_->setObjectName("network_download_percent");
    layout->addWidget(percent_);
    layout->addSpacing(4);
    bytes_ = label(this, qs(L("ainet_dl_connecting")), 12, false, TEXT);
    bytes_->setObjectName("network_download_bytes");
    layout->addWidget(bytes_);
    layout->addSpacing(10);
    message_ = wrapped_label(this, QString(), 12, false, TEXT);
    message_->setObjectName("network_download_message");
    message_->hide();
    layout->addWidget(message_);
    layout->addSpacing(24);
    auto* row = new QHBoxLayout();
    row->addStretch();
    cancel_ = new UpdatePromptButton(this, qs(L("ainet_dl_cancel")), SECONDARY, SECONDARY_HOVER,
                                     [this] { request_cancel(); });
    cancel_->setObjectName("network_download_cancel");
    on_language_change(cancel_, [this] { cancel_->set_text(qs(L("ainet_dl_cancel"))); });
    // Shares the row with the cancel button and stays hidden until finish() swaps the two. Its
    // close() goes through closeEvent, which accepts it in an end state.
    close_ = new UpdatePromptButton(this, qs(L("ainet_dl_close")), PRIMARY, PRIMARY_HOVER,
                                    [this] { close(); });
    close_->setObjectName("network_download_close");
    on_language_change(close_, [this] { close_->set_text(qs(L("ainet_dl_close"))); });
    close_->hide();
    row->addWidget(cancel_);
    row->addWidget(close_);
    row->addStretch();
    layout->addLayout(row);
    layout->addSpacing(16);
    layout->addWidget(gold_rule(this));
    // Registered once the labels exist, as it writes to three of them. The connecting text is
    // renewed only while no counts have been shown, since it would overwrite them. New texts can
    // wrap differently, hence the refit.
    on_language_change(this, [this] {
        show_heading();
        if (!progress_shown_) bytes_->setText(qs(L("ainet_dl_connecting")));
        if (message_text_) message_->setText(message_text_());
        refit();
    });
}

// The heading of the state the download is in.
void NetworkDownloadWindow::show_heading() {
    const char* key = state_ == State::Running      ? "ainet_dl_heading"
                      : state_ == State::Cancelling ? "ainet_dl_cancelling"
                      : state_ == State::Done       ? "ainet_dl_done_title"
                      : state_ == State::Cancelled  ? "ainet_dl_cancelled_title"
                                                    : "ainet_dl_failed_title";
    heading_->setText(qs(L(key)));
}

void NetworkDownloadWindow::set_progress(std::uint64_t received, std::uint64_t total) {
    // Reports that arrive after the outcome are dropped, so they cannot undo what finish() has
    // shown. While cancelling they still count, because the download may go on until it has really
    // stopped.
    if (state_ != State::Running && state_ != State::Cancelling) return;
    if (total > 0) {
        const double fraction =
            std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
        bar_->set_fraction(fraction);
        // The cast cuts off the decimals: 2 of 3 bytes gives 66%, and 999 of 1000 gives 99%, so
        // 100% does not appear early.
        percent_->setText(QStringLiteral("%1%").arg(static_cast<int>(fraction * 100)));
    } else {
        bar_->set_fraction(-1);
        percent_->setText(QString());
    }
    bytes_->setText(network_bytes_text(received, total));
    progress_shown_ = true;
}

void NetworkDownloadWindow::request_cancel() {
    if (state_ != State::Running) return;
    // The state changes before the callback runs, so a callback that calls finish() at once has
    // its end state kept. Further requests stop at the check above.
    state_ = State::Cancelling;
    cancel_->setEnabled(false);
    show_heading();
    if (on_cancel_) on_cancel_();
}

void NetworkDownloadWindow::finish(State state, const QString& message) {
    // The fixed text is wrapped in a function that returns it unchanged, so it stays as it is when
    // the language changes.
    finish(state, [message] { return message; });
}

void NetworkDownloadWindow::finish(State state, std::function<QString()> message) {
    state_ = state;
    show_heading();
    if (state == State::Done) {
        // The last report may have fallen short or had no total, so success fills the bar itself.
        bar_->set_fraction(1);
        percent_->setText(QStringLiteral("100%"));
    }
    message_text_ = std::move(message);
    message_->setText(message_text_ ? message_text_() : QString());
    message_->show();
    bar_->setVisible(state == State::Done);
    percent_->setVisible(state == State::Done);
    bytes_->setVisible(state == State::Done);
    // Has to be read before hide(), which takes the focus away from the button. Disabling the
    // button in request_cancel() may already have done so, and the test for no focus widget covers
    // that case.
    const bool had_focus = cancel_->hasFocus();
    cancel_->hide();
    close_->show();
    if (had_focus || !focusWidget()) close_->setFocus(Qt::OtherFocusReason);
    refit();
}

void NetworkDownloadWindow::refit() {
    // Before it is first shown, showing measures it anyway.
    if (!isVisible()) return;
    // Labels may just have been hidden or shown, so the layout is recomputed before it is
    // measured. The width is fixed; the new fixed height lets the window grow or shrink with the
    // wrapped text.
    layout()->activate();
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                 : layout()->totalSizeHint().height());
}

QString NetworkDownloadWindow::heading_text() const {
    return heading_->text();
}
QString NetworkDownloadWindow::percent_text() const {
    return percent_->text();
}
QString NetworkDownloadWindow::bytes_text() const {
    return bytes_->text();
}
QString NetworkDownloadWindow::message_text() const {
    return message_->text();
}

void NetworkDownloadWindow::closeEvent(QCloseEvent* event) {
    if (state_ == State::Running || state_ == State::Cancelling) {
        // Closing a running download means stopping it; the window goes once it has stopped.
        event->ignore();
        request_cancel();
        return;
    }
    // Accepting lets WA_DeleteOnClose destroy the window, so it must get no further calls after
    // this.
    event->accept();
}

NetworkDownloadWindow* show_network_download_window(QWidget* parent,
                                                    std::function<void()> on_cancel) {
    // The caller has to end with finish(), even after a cancel: until then the close box only asks
    // for cancellation and the window stays.
    auto* window = new NetworkDownloadWindow(parent, std::move(on_cancel));
    show_centred_later(window);
    return window;
}

}  // namespace jorvo
