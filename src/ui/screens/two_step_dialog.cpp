/*
 * Provides the frame for dialogs that ask the server something in two stages. A derived class
 * builds each step with begin_step, add_field and end_step, in that order because each call
 * appends to the step's column, and then calls open_centred. submit locks a step and runs its
 * request on a worker; the answer comes back on the UI thread in take_answer, which either unlocks
 * the step with an error or calls on_success, the place from which to go on to the second step. A
 * Step only points to its widgets, which their Qt parents own.
 */
#include "ui/screens/two_step_dialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/background_work.h"
#include "base/lang.h"
#include "ui/post_to_ui.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {

namespace {

constexpr int kWrapWidth = 380;
const char* const kFontFamily = "Yu Gothic UI";

// Measured in digits: in a proportional font, text with the same number of wider letters needs
// more room.
int chars_wide(const QFont& font, int chars) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * chars;
}

QLabel* wrapped_label(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui_font(kFontFamily, 10));
    label->setWordWrap(true);
    label->setFixedWidth(kWrapWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

TwoStepDialog::TwoStepDialog(QWidget* parent, const QString& title) : QDialog(parent) {
    setWindowTitle(title);
    // The dialog deletes itself when closed, so it must be created with new, and a pointer kept
    // elsewhere needs a guard such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(true);
    setStyleSheet("TwoStepDialog, QFrame#step { background: white; }");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The window is held at its layout's size hint: the user cannot resize it, and it adapts when
    // one step replaces the other.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void TwoStepDialog::begin_step(Step& step, const QString& explanation) {
    step.frame = new QFrame(this);
    step.frame->setObjectName("step");
    step.layout = new QVBoxLayout(step.frame);
    step.layout->setContentsMargins(24, 20, 24, 20);
    step.layout->setSpacing(0);
    step.layout->addWidget(wrapped_label(step.frame, explanation));
    step.layout->addSpacing(10);
    layout()->addWidget(step.frame);
}

RoundedEntry* TwoStepDialog::add_field(Step& step, const QString& label, const FieldLook& look) {
    auto* caption = new QLabel(label, step.frame);
    caption->setFont(ui_font(kFontFamily, 10));
    step.layout->addWidget(caption);
    step.layout->addSpacing(look.above);
    RoundedEntry::Options options;
    options.font = ui_font(kFontFamily, look.point_size);
    options.width = chars_wide(*options.font, look.width_chars) + 16;
    options.height = QFontMetrics(*options.font).height() + 16;
    if (look.masked) options.mask = QChar(0x25CF);  // ●
    auto* entry = new RoundedEntry(step.frame, options);
    entry->entry()->setAccessibleName(label);
    step.layout->addWidget(entry, 0, Qt::AlignLeft);
    step.layout->addSpacing(look.below);
    // The first field added gets the focus when the step opens and after an error.
    if (!step.first_field) step.first_field = entry;
    return entry;
}

void TwoStepDialog::end_step(Step& step, const QString& action_text, int action_chars,
                             const QString& cancel_text, std::function<void()> on_action) {
    step.error_label = wrapped_label(step.frame, {});
    step.error_label->setStyleSheet("color: #cc5050;");
    step.layout->addWidget(step.error_label);
    step.layout->addSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    step.cancel_button = new QPushButton(cancel_text, step.frame);
    step.cancel_button->setMinimumWidth(chars_wide(step.cancel_button->font(), 10));
    // submit overwrites the button's text with dots; take_answer restores it from here.
    step.action_text = action_text;
    step.action_button = new QPushButton(action_text, step.frame);
    step.action_button->setMinimumWidth(chars_wide(step.action_button->font(), action_chars));
    step.action_button->setDefault(true);
    row->addWidget(step.cancel_button);
    row->addWidget(step.action_button);
    step.layout->addLayout(row);

    connect(step.cancel_button, &QPushButton::clicked, this, [this] { close(); });
    connect(step.action_button, &QPushButton::clicked, this, std::move(on_action));
}

void TwoStepDialog::open_centred() {
    // Has to precede adjustSize, or the window would be sized and centred for both steps together.
    if (second.frame) second.frame->hide();
    adjustSize();
    centre_on_screen();
    show();
    raise();
    activateWindow();
    if (first.first_field) first.first_field->focus_set();
}

void TwoStepDialog::centre_on_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // With its margins of 24 on each side, a step no wider than its 380 pixel labels is 428 wide,
    // which puts it at x = 746 on a screen 1920 wide.
    const QSize size = sizeHint();
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);
}

void TwoStepDialog::show_error(Step& step, const QString& text) {
    if (step.error_label) step.error_label->setText(text);
}

void TwoStepDialog::go_to_second_step() {
    first.frame->hide();
    second.frame->show();
    adjustSize();
    centre_on_screen();
    if (second.first_field) second.first_field->focus_set();
}

void TwoStepDialog::submit(Step& step, std::function<net::ApiAnswer()> request,
                           std::function<void(const net::ApiAnswer&)> on_success) {
    step.error_label->clear();
    step.action_button->setEnabled(false);
    step.action_button->setText("...");
    // Nothing of the step answers while its request is out.
    step.frame->setEnabled(false);
    // The window itself can still be closed while the request is out, and then it is deleted. The
    // posted call tests self before it uses anything, including the step pointer, which points
    // into the dialog and must therefore be first or second.
    QPointer<TwoStepDialog> self(this);
    Step* which = &step;
    const bool started = run_in_background(
        [self, which, request = std::move(request), on_success = std::move(on_success)] {
            net::ApiAnswer answer = request();
            post_to_ui([self, which, answer = std::move(answer), on_success] {
                if (self) self->take_answer(*which, answer, on_success);
            });
        });
    // No answer will be posted in this case, so the failure is handed over directly; otherwise the
    // step would stay disabled.
    if (!started) {
        net::ApiAnswer failed;
        failed.error = "no worker thread";
        take_answer(step, failed, {});
    }
}

void TwoStepDialog::take_answer(Step& step, const net::ApiAnswer& answer,
                                const std::function<void(const net::ApiAnswer&)>& on_success) {
    // Comes first because widgets inside a disabled frame stay disabled and cannot take the focus.
    step.frame->setEnabled(true);
    if (answer.reached && answer.success()) {
        // The step is over: its button stays as it is while the next step or the end follows.
        if (on_success) on_success(answer);
        // The dialog is not touched after on_success, which may have closed it.
        return;
    }
    step.action_button->setEnabled(true);
    step.action_button->setText(step.action_text);
    show_error(step, QString::fromStdString(answer.reached ? answer.message()
                                                           : L("net_error", answer.error)));
    if (step.first_field) step.first_field->focus_set();
}

}  // namespace jorvo
