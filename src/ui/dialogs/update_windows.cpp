/*
 * Draws the update question and the progress display, both as black windows with gold rules. The
 * prompt's buttons and its close box all lead to answer(), which runs one of two callbacks, once;
 * open_prompt makes sure that a new prompt replaces the old one. The progress window is driven by
 * two timers, one turning the ring and one adding dots to the status. It refuses to be closed by
 * the user, so the caller ends it through the UpdateProgress handle that show_update_progress()
 * returns.
 */
#include "ui/dialogs/update_windows.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/lang.h"
#include "ui/dialogs/gold_window_look.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_render.h"

namespace jorvo {

namespace {

using namespace gold_look;

// At 200 degrees a second the arc makes a full turn in 1.8 seconds, in steps of about 6 degrees
// every 30 ms.
constexpr int RING_DIAMETER = 80;
constexpr int RING_WIDTH = 6;
constexpr int ARC_DEGREES = 90;
constexpr int RING_STEP_MS = 30;
constexpr int DEGREES_PER_SECOND = 200;
constexpr int DOT_STEP_MS = 500;

// The prompt waiting for an answer, if there is one. It is cleared before a callback runs and
// before an earlier prompt is deleted.
QPointer<UpdatePromptWindow> open_prompt;

QString text(const char* key) {
    return QString::fromStdString(L(key));
}

// The installer reports its steps by their Japanese names (which its log keeps); the window
// shows them in the player's language.
QString shown_status(const QString& status) {
    static const std::pair<const char*, const char*> kSteps[] = {
        {"更新を準備しています", "upd_preparing"},
        {"ダウンロード中", "upd_downloading"},
        {"解凍中", "upd_unpacking"},
        {"インストール中", "upd_installing"},
        {"AI基盤をダウンロード中", "upd_engine_downloading"},
        {"AI基盤を展開中", "upd_engine_unpacking"},
        {"更新を適用しています", "upd_applying"}};
    // Only an exact match is translated: "解凍中" becomes the text of "upd_unpacking", while the same
    // words with anything added are shown as they came, like every unknown status.
    for (const auto& [japanese, key] : kSteps) {
        if (status == QString::fromUtf8(japanese)) return text(key);
    }
    return status;
}

}  // namespace

// Strong focus lets both Tab and a click select the button, which the keyboard handling and the
// focus ring depend on. The action may be empty; it is checked before each call.
UpdatePromptButton::UpdatePromptButton(QWidget* parent, const QString& text, QColor base,
                                       QColor hover, std::function<void()> action)
    : QWidget(parent), text_(text), base_(base), hover_(hover), action_(std::move(action)) {
    setFixedSize(150, 44);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("jorvo_handles_return", true);
}

void UpdatePromptButton::set_text(const QString& text) {
    text_ = text;
    update();
}

void UpdatePromptButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded body leaves the corners uncovered, so the whole rectangle is filled first. At
    // 150 by 44 the body spans 2,2 to 148,42 and the focus ring 6,6 to 144,38.
    painter.fillRect(rect(), BACKGROUND);
    const QPainterPath body =
        smooth_polygon_path(rounded_box_points(2, 2, width() - 2, height() - 2, 14));
    painter.fillPath(body, hovered_ ? hover_ : base_);
    if (hasFocus()) {
        // The keyboard's button: a white ring inside the body, on either body colour.
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            smooth_polygon_path(rounded_box_points(6, 6, width() - 6, height() - 6, 10)));
    }
    painter.setPen(Qt::white);
    painter.setFont(ui_font(FONT, 13));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void UpdatePromptButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void UpdatePromptButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void UpdatePromptButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

// Qt keeps mouse and key input from a disabled widget, but not a direct call like this one, hence
// the check of isEnabled().
void UpdatePromptButton::invoke() {
    if (isEnabled() && action_) action_();
}

void UpdatePromptButton::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts only if the left button went down on this widget and comes up inside it;
    // dragging off before letting go cancels it.
    const bool act = pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    // Cleared before the action runs, and on any release, so no old press can complete a later
    // click.
    pressed_ = false;
    if (act && action_) action_();
}

void UpdatePromptButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // A key held down acts once: its repeats go to the base class instead.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !event->isAutoRepeat()) {
        event->accept();
        if (action_) action_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The focus ring is part of paintEvent(), so gaining or losing focus must ask for a repaint.
void UpdatePromptButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void UpdatePromptButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Texts are looked up once, here, so an open prompt keeps the language it was built in. large_note
// is finished text, not a key; when empty, neither the note nor its spacing is added.
UpdatePromptWindow::UpdatePromptWindow(QWidget* parent, const std::string& current,
                                       const std::string& latest, std::function<void()> on_confirm,
                                       std::function<void()> on_later,
                                       const std::string& large_note)
    : QWidget(parent, Qt::Dialog),
      on_confirm_(std::move(on_confirm)),
      on_later_(std::move(on_later)) {
    setObjectName("update_prompt");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text("upd_title"));
    paint_black(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(0);
    layout->addWidget(gold_rule(this));
    layout->addSpacing(8);
    layout->addWidget(label(this, text("upd_evolved"), 16, true, ACCENT));
    layout->addWidget(label(this, text("upd_please"), 16, true, ACCENT));
    layout->addSpacing(8);
    layout->addWidget(gold_rule(this));
    layout->addSpacing(20);
    layout->addWidget(
        label(this, QString::fromStdString(L("upd_old_version", current)), 12, false, TEXT));
    layout->addSpacing(4);
    layout->addWidget(
        label(this, QString::fromStdString(L("upd_new_version", latest)), 12, false, TEXT));
    layout->addSpacing(24);
    if (!large_note.empty()) {
        auto* note = label(this, QString::fromStdString(large_note), 11, false, NOTE);
        note->setObjectName("update_note");
        layout->addWidget(note);
        layout->addSpacing(16);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addStretch();
    auto* confirm = new UpdatePromptButton(this, text("upd_confirm"), PRIMARY, PRIMARY_HOVER,
                                           [this] { answer(true); });
    confirm->setObjectName("update_confirm");
    auto* later = new UpdatePromptButton(this, text("upd_later"), SECONDARY, SECONDARY_HOVER,
                                         [this] { answer(false); });
    later->setObjectName("update_later");
    // Enter answers yes, Escape (the close box) later.
    confirm->setFocus(Qt::OtherFocusReason);
    row->addWidget(confirm);
    row->addWidget(later);
    row->addStretch();
    layout->addLayout(row);
}

UpdatePromptWindow::~UpdatePromptWindow() {
    // Covers a prompt deleted without an answer, for example along with its parent. The comparison
    // keeps an old prompt from clearing the entry of a newer one.
    if (open_prompt == this) open_prompt = nullptr;
}

// The first answer wins. The chosen callback is moved out and run last, after open_prompt is
// cleared: a callback that opens another prompt would otherwise make
// show_update_available_prompt() delete this one while its own code is running. For the same
// reason the window is released with deleteLater(), since the call usually comes from one of its
// buttons.
void UpdatePromptWindow::answer(bool confirm) {
    if (answered_) return;
    answered_ = true;
    auto callback = confirm ? std::move(on_confirm_) : std::move(on_later_);
    if (open_prompt == this) open_prompt = nullptr;
    hide();
    deleteLater();
    if (callback) callback();
}

void UpdatePromptWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event stops Qt from closing and deleting the window itself; answer() does the
    // hiding and the deferred deletion.
    event->ignore();
    answer(false);
}

// The prompt deletes itself once answered and is deleted here when replaced, so a caller must not
// keep the returned pointer beyond that.
UpdatePromptWindow* show_update_available_prompt(QWidget* parent, const std::string& current,
                                                 const std::string& latest,
                                                 std::function<void()> on_confirm,
                                                 std::function<void()> on_later,
                                                 const std::string& large_note) {
    // The earlier prompt goes without an answer: only the new one's callbacks can run.
    if (open_prompt) {
        UpdatePromptWindow* earlier = open_prompt;
        open_prompt = nullptr;
        earlier->hide();
        delete earlier;
    }
    auto* prompt = new UpdatePromptWindow(parent, current, latest, std::move(on_confirm),
                                          std::move(on_later), large_note);
    open_prompt = prompt;
    show_centred_later(prompt);
    return prompt;
}

UpdateRing::UpdateRing(QWidget* parent) : QWidget(parent) {
    // 80 + 20 makes a square of 100, with 10 pixels free on each side of the ring.
    setFixedSize(RING_DIAMETER + 20, RING_DIAMETER + 20);
}

// The angle follows from the time passed, not from a count of steps, so late timer ticks do not
// slow the ring. After 1000 ms it is 200; after 2000 ms, 400 % 360 = 40.
int UpdateRing::angle_at(qint64 elapsed_ms) {
    return static_cast<int>((elapsed_ms * DEGREES_PER_SECOND / 1000) % 360);
}

void UpdateRing::set_angle(int degrees) {
    angle_ = degrees;
    update();
}

void UpdateRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), BACKGROUND);
    // A pen is centred on its outline, so half its width is taken off each side. In the 100 pixel
    // square the circle starts at 13 and is 74 across, and its outer edge measures the full 80.
    const double inset = RING_WIDTH / 2.0;
    const QRectF circle((width() - RING_DIAMETER) / 2.0 + inset,
                        (height() - RING_DIAMETER) / 2.0 + inset, RING_DIAMETER - RING_WIDTH,
                        RING_DIAMETER - RING_WIDTH);
    painter.setPen(QPen(RING_TRACK, RING_WIDTH));
    painter.drawEllipse(circle);
    painter.setPen(QPen(ACCENT, RING_WIDTH, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // flat cap keeps the arc from reaching past its 90 degrees.
    painter.drawArc(circle, angle_ * 16, ARC_DEGREES * 16);
}

UpdateProgressWindow::UpdateProgressWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName("update_progress");
    setWindowTitle(text("upd_progress_title"));
    setMinimumWidth(250);
    paint_black(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(0);
    layout->addWidget(gold_rule(this));
    layout->addSpacing(20);
    ring_ = new UpdateRing(this);
    layout->addWidget(ring_, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(label(this, text("upd_progress_heading"), 14, true, ACCENT));
    layout->addSpacing(6);
    // base_ holds the status without dots, and tick_dots() appends to it. The timers below are
    // only set up; start_animation() starts them.
    base_ = text("upd_downloading");
    status_ = label(this, base_ + "...", 13, false, TEXT);
    status_->setObjectName("update_status");
    layout->addWidget(status_);
    layout->addSpacing(16);
    layout->addWidget(gold_rule(this));
    ring_timer_ = new QTimer(this);
    ring_timer_->setInterval(RING_STEP_MS);
    connect(ring_timer_, &QTimer::timeout, this, [this] { step_ring(); });
    dot_timer_ = new QTimer(this);
    dot_timer_->setInterval(DOT_STEP_MS);
    connect(dot_timer_, &QTimer::timeout, this, [this] { tick_dots(); });
}

UpdateProgressWindow::~UpdateProgressWindow() = default;

void UpdateProgressWindow::set_status(const QString& status) {
    base_ = shown_status(status);
    // A new status begins without dots, and the next tick adds the first.
    dots_ = 0;
    status_->setText(base_);
}

QString UpdateProgressWindow::status_line() const {
    return status_->text();
}

void UpdateProgressWindow::tick_dots() {
    // Runs through 0, 1, 2 and 3 dots and back to none, two seconds for a round.
    dots_ = (dots_ + 1) % 4;
    status_->setText(base_ + QString(dots_, QChar('.')));
}

void UpdateProgressWindow::step_ring() {
    // One clock serves all progress windows, and each remembers its own start. A negative
    // ring_start_ms_ means no step yet, so the first step draws an angle of about 0. The start
    // survives stop_animation(): a restarted ring jumps to where it would have been.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    if (ring_start_ms_ < 0) ring_start_ms_ = clock.elapsed();
    ring_->set_angle(UpdateRing::angle_at(clock.elapsed() - ring_start_ms_));
}

void UpdateProgressWindow::start_animation() {
    ring_timer_->start();
    dot_timer_->start();
}

void UpdateProgressWindow::stop_animation() {
    ring_timer_->stop();
    dot_timer_->stop();
}

void UpdateProgressWindow::closeEvent(QCloseEvent* event) {
    // The window stays until UpdateProgress::close() removes it, which hides and deletes it
    // without a close event.
    event->ignore();
}

void UpdateProgress::set_status(const std::string& text) const {
    if (window) window->set_status(QString::fromStdString(text));
}

// Calling window->close() would not work, as closeEvent() refuses it. The timers are stopped at
// once because the deletion waits for the event loop.
void UpdateProgress::close() const {
    if (!window) return;
    window->stop_animation();
    window->hide();
    window->deleteLater();  // its timers go with it
}

UpdateProgress show_update_progress(QWidget* parent) {
    auto* window = new UpdateProgressWindow(parent);
    QPointer<UpdateProgressWindow> guard = window;
    show_centred_later(window, [guard] {
        // The window may be gone by the time this runs; the guard is null then and no timer is
        // touched.
        if (guard) guard->start_animation();
    });
    return UpdateProgress{guard};
}

}  // namespace jorvo
