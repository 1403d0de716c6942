// GoBoard: what is drawn over the board instead of separate windows: the short-lived and the
// persistent banner, the engine-start notice, the resignation question, the centred message
// box and the watched game's result button.
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>

#include "base/lang.h"
#include "ui/accessibility/board_narration.h"
#include "ui/board/go_board.h"
#include "ui/effects/fireworks.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QFont default_font(int point_size, bool bold) {
    QFont font;
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

ShapeStyle dim_fill(const QColor& colour, Stipple stipple) {
    ShapeStyle s;
    s.fill = colour;
    s.stipple = stipple;
    return s;
}

// The box a centred notice needs: its text wrapped to what the canvas leaves beside a margin,
// with room around it, never smaller than the box's usual size.
struct NoticeBox {
    QRectF box;
    int wrap_width = 0;
};

NoticeBox fit_notice(const QString& text, const QFont& font, QPointF centre, QSizeF least,
                     int canvas_width, double above_centre = 0) {
    constexpr int kMargin = 12;   // between the box and the canvas edge
    constexpr int kPadding = 16;  // between the text and the box's sides
    constexpr int kVertical = 8;  // between the text and the box's top and bottom
    const double room = std::max(40.0, canvas_width - 2.0 * kMargin);
    const int wrap = std::max(20, static_cast<int>(room) - 2 * kPadding);
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, wrap, 10000),
                                                         Qt::AlignCenter | Qt::TextWordWrap, text);
    const double width = std::min(room, std::max(least.width(), bounds.width() + 2.0 * kPadding));
    const double height = std::max(least.height(), bounds.height() + 2.0 * kVertical);
    const double top = centre.y() - height / 2 - above_centre;
    return {QRectF(centre.x() - width / 2, top, width, height), wrap};
}

}  // namespace

void GoBoard::_show_temp_overlay(const QString& text, int duration) {
    _show_temp_overlay(ShownText([text] { return text; }), duration);
}

void GoBoard::_show_temp_overlay(ShownText text, int duration) {
    if (text) narrate_shown_text(*this, text());
    temp_text_ = std::move(text);
    canvas->remove_tag(TEMP_OVERLAY_TAG);
    draw_temp_overlay();
    // Deleting by tag also takes away a second banner shown meanwhile.
    temp_overlay_job_ = after(duration, [this] {
        temp_text_.reset();
        canvas->remove_tag(TEMP_OVERLAY_TAG);
    });
}

// Drawn again whenever the board is (a resize, a new game): the notice stays for its time.
void GoBoard::draw_temp_overlay() {
    if (!temp_text_) return;
    const int cx = canvas->width() / 2;
    const int cy = canvas->height() / 2;
    if (cx < 10 || cy < 10) return;
    const QFont font = default_font(18, true);
    const QString text = (*temp_text_)();
    const NoticeBox fit = fit_notice(text, font, QPointF(cx, cy), {400, 60}, canvas->width());
    canvas->create_rectangle(fit.box, dim_fill(Qt::black, Stipple::Gray50), {TEMP_OVERLAY_TAG});
    canvas->create_text(QPointF(cx, cy), text, {font, Qt::white, fit.wrap_width},
                        {TEMP_OVERLAY_TAG});
    canvas->raise_tag(TEMP_OVERLAY_TAG);
}

void GoBoard::show_persistent_overlay(const QString& text) {
    const int cx = canvas->width() / 2;
    const int cy = canvas->height() / 2;
    if (cx < 10 || cy < 10) return;
    // Said once when it appears, not at each second of its countdown.
    if (!persistent_text_) narrate_shown_text(*this, text);
    persistent_text_ = text;
    canvas->remove_tag(PERSISTENT_OVERLAY_TAG);
    draw_persistent_overlay();
}

void GoBoard::draw_persistent_overlay() {
    if (!persistent_text_) return;
    const int cx = canvas->width() / 2;
    const int cy = canvas->height() / 2;
    const QFont font = default_font(18, true);
    const NoticeBox fit =
        fit_notice(*persistent_text_, font, QPointF(cx, cy), {440, 80}, canvas->width());
    canvas->create_rectangle(fit.box, dim_fill(Qt::black, Stipple::Gray50),
                             {PERSISTENT_OVERLAY_TAG});
    canvas->create_text(QPointF(cx, cy), *persistent_text_, {font, Qt::white, fit.wrap_width},
                        {PERSISTENT_OVERLAY_TAG});
    canvas->raise_tag(PERSISTENT_OVERLAY_TAG);
}

void GoBoard::hide_persistent_overlay() {
    // With the text still set, draw_overlays_again would bring the banner back at the next full
    // redraw.
    persistent_text_.reset();
    canvas->remove_tag(PERSISTENT_OVERLAY_TAG);
}

void GoBoard::paint_engine_notice(int attempts_left) {
    if (!engine_notice_text_ || !_robot_katago_init_block) return;
    const int w = canvas->width();
    const int h = canvas->height();
    if (w < 40 || h < 40) {
        // The canvas is not laid out yet: try again shortly, for about three seconds.
        if (attempts_left > 0) {
            engine_notice_job_ =
                after(50, [this, attempts_left] { paint_engine_notice(attempts_left - 1); });
        }
        return;
    }
    canvas->remove_tag(ENGINE_INIT_OVERLAY_TAG);
    canvas->create_rectangle(QRectF(0, 0, w, h), dim_fill(QColor(31, 31, 31), Stipple::Gray50),
                             {ENGINE_INIT_OVERLAY_TAG});
    canvas->create_text(QPointF(w / 2, h / 2), (*engine_notice_text_)(),
                        {ui_font("Meiryo", 17, true), QColor("#fafafa"), std::min(w - 48, 520)},
                        {ENGINE_INIT_OVERLAY_TAG});
    canvas->raise_tag(ENGINE_INIT_OVERLAY_TAG);
}

void GoBoard::_show_resign_confirm() {
    narrate_shown_text(*this, qs(L("resign_confirm")));
    resign_confirm_visible_ = true;
    canvas->remove_tag(RESIGN_CONFIRM_TAG);
    draw_resign_confirm();
}

void GoBoard::draw_resign_confirm() {
    if (!resign_confirm_visible_) return;
    const int cx = canvas->width() / 2;
    const int cy = canvas->height() / 2;
    const QFont font = default_font(18, true);
    const QString question = qs(L("resign_confirm"));
    // The question sits 20 px above the centre, with the buttons' row below it.
    const NoticeBox fit =
        fit_notice(question, font, QPointF(cx, cy - 20), {320, 80}, canvas->width());
    const QRectF box(fit.box.left(), std::min(fit.box.top(), cy - 60.0), fit.box.width(),
                     std::max(120.0, fit.box.bottom() + 60 - std::min(fit.box.top(), cy - 60.0)));
    canvas->create_rectangle(box, dim_fill(Qt::black, Stipple::Gray50), {RESIGN_CONFIRM_TAG});
    ShapeStyle frame;
    frame.outline = QColor(Qt::white);
    frame.outline_width = 2;
    canvas->create_rectangle(box, frame, {RESIGN_CONFIRM_TAG});
    canvas->create_text(QPointF(cx, cy - 20), question, {font, Qt::white, fit.wrap_width},
                        {RESIGN_CONFIRM_TAG});

    auto* panel = new QWidget;
    panel->setObjectName("resignPanel");
    panel->setStyleSheet("QWidget#resignPanel { background: #333333; }");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto make_button = [panel](const QString& text, const char* bg, const char* pressed) {
        auto* b = new QPushButton(text, panel);
        b->setFont(default_font(12, true));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QString("QPushButton { background: %1; color: #ffffff; border: none;"
                                 " padding: 4px 20px; }"
                                 "QPushButton:pressed { background: %2; }")
                             .arg(bg, pressed));
        return b;
    };
    QPushButton* yes = make_button(qs(L("resign_yes")), "#cc4444", "#aa2222");
    QPushButton* no = make_button(qs(L("resign_no")), "#666666", "#444444");
    yes->setObjectName("resignYes");
    no->setObjectName("resignNo");
    row->addWidget(yes);
    row->addWidget(no);
    connect(yes, &QPushButton::clicked, this, [this] { _resign_confirmed(); });
    connect(no, &QPushButton::clicked, this, [this] { _hide_resign_confirm(); });
    canvas->create_window(QPointF(cx, cy + 25), panel, {RESIGN_CONFIRM_TAG});
    // From "No", which has the focus, Tab goes to "Yes" next to it (once both are on the canvas,
    // whose window's order is the one that counts).
    QWidget::setTabOrder(no, yes);
    // Keys answer too: the focus goes to "No", the safe answer, Tab reaches "Yes", and Escape
    // (handled by the canvas behind them) says no.
    if (keyboard_focus_here()) no->setFocus(Qt::OtherFocusReason);
}

void GoBoard::_hide_resign_confirm() {
    resign_confirm_visible_ = false;
    canvas->remove_tag(RESIGN_CONFIRM_TAG);
}

void GoBoard::_show_centered_msgbox(const QString& title, const QString& message,
                                    std::function<void()> callback) {
    _show_centered_msgbox([title] { return title; }, [message] { return message; },
                          std::move(callback));
}

void GoBoard::_show_centered_msgbox(ShownText title, ShownText message,
                                    std::function<void()> callback) {
    if (_overlay_visible) _hide_overlay();
    if (title && message) narrate_shown_text(*this, title() + QStringLiteral(": ") + message());
    msgbox_title_ = std::move(title);
    msgbox_message_ = std::move(message);
    _overlay_visible = true;
    _overlay_callback = std::move(callback);
    draw_message_box();
    // Enter, Space or Escape on the board press its OK.
    if (keyboard_focus_here()) canvas->setFocus(Qt::OtherFocusReason);
}

void GoBoard::draw_message_box() {
    if (!_overlay_visible) return;
    const int w = canvas->width();
    const int h = canvas->height();
    const int x1 = floor_div(w - 360, 2);
    const int y1 = floor_div(h - 160, 2);
    const int y2 = y1 + 160;
    const std::vector<std::string> tags{MSG_OVERLAY_TAG};
    canvas->create_rectangle(QRectF(0, 0, w, h), dim_fill(QColor(51, 51, 51), Stipple::Gray50),
                             tags);
    ShapeStyle panel;
    panel.fill = QColor(Qt::white);
    panel.outline = QColor(Qt::black);
    panel.outline_width = 2;
    canvas->create_rectangle(QRectF(x1, y1, 360, 160), panel, tags);
    canvas->create_text(QPointF(w / 2, y1 + 30), msgbox_title_(),
                        {ui_font("Meiryo", 16, true), Qt::black, 0}, tags);
    const QStringList lines = msgbox_message_().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        canvas->create_text(QPointF(w / 2, y1 + 68 + 30 * i), lines[i],
                            {ui_font("Meiryo", 13, true), Qt::black, 0}, tags);
    }
    const std::vector<std::string> button_tags{MSG_OVERLAY_TAG, MSG_OVERLAY_BUTTON_TAG};
    ShapeStyle button;
    button.fill = QColor("#e8e8e8");
    button.outline = QColor(Qt::black);
    button.outline_width = 1;
    const int bx = w / 2;
    canvas->create_rectangle(QRectF(bx - 50, y2 - 42, 100, 30), button, button_tags);
    canvas->create_text(QPointF(bx, y2 - 27), "OK", {ui_font("Meiryo", 11, true), Qt::black, 0},
                        button_tags);
    canvas->raise_tag(MSG_OVERLAY_TAG);
}

// Closes the box only for a click on its button; a click elsewhere leaves it open.
void GoBoard::_on_overlay_click(QPointF pos) {
    if (!_overlay_visible) return;
    const CanvasItemId hit = canvas->item_at(pos);
    if (hit && canvas->has_tag(hit, MSG_OVERLAY_BUTTON_TAG)) _hide_overlay();
}

void GoBoard::_hide_overlay() {
    if (!_overlay_visible) return;
    canvas->remove_tag(MSG_OVERLAY_TAG);
    // The state is cleared before the callback runs, so the callback can open the next box:
    // _show_centered_msgbox then finds none open. The callback is moved to a local first because
    // opening a box overwrites the member.
    _overlay_visible = false;
    std::function<void()> callback = std::move(_overlay_callback);
    _overlay_callback = nullptr;
    if (callback) callback();
}

void GoBoard::_show_board_overlay(const QString& text) {
    _show_board_overlay([text] { return text; });
}

void GoBoard::_show_board_overlay(ShownText text) {
    if (text) narrate_shown_text(*this, text());
    board_overlay_text_ = std::move(text);
    canvas->remove_tag(BOARD_OVERLAY_TAG);
    draw_board_overlay();
}

void GoBoard::draw_board_overlay() {
    if (!board_overlay_text_) return;
    const QString text = (*board_overlay_text_)();
    const int cx = canvas->width() / 2;
    const int cy = canvas->height() / 2;
    canvas->create_rectangle(QRectF(cx - 200, cy - 35, 400, 70),
                             dim_fill(Qt::black, Stipple::Gray50), {BOARD_OVERLAY_TAG});
    auto* button = new QPushButton(text);
    button->setObjectName("boardOverlayButton");
    button->setFont(default_font(20, true));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        "QPushButton { background: #333333; color: #ffffff; border: none;"
        " padding: 8px 24px; }"
        "QPushButton:pressed { background: #555555; color: #ffffff; }");
    connect(button, &QPushButton::clicked, this, [this] { _after_game_end(); });
    canvas->create_window(QPointF(cx, cy), button, {BOARD_OVERLAY_TAG});
}

bool GoBoard::keyboard_focus_here() const {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return window()->isActiveWindow() || !QApplication::activeWindow();
    return focus == this || isAncestorOf(focus);
}

// After a language change what is drawn over the board is drawn again in the new language.
void GoBoard::draw_overlays_in_language() {
    for (const char* tag : {TEMP_OVERLAY_TAG, PERSISTENT_OVERLAY_TAG, ENGINE_INIT_OVERLAY_TAG,
                            RESIGN_CONFIRM_TAG, BOARD_OVERLAY_TAG, MSG_OVERLAY_TAG}) {
        canvas->remove_tag(tag);
    }
    if (temp_text_) draw_temp_overlay();
    if (persistent_text_) draw_persistent_overlay();
    if (engine_notice_text_ && _robot_katago_init_block) paint_engine_notice(0);
    if (resign_confirm_visible_) draw_resign_confirm();
    if (board_overlay_text_) draw_board_overlay();
    if (_overlay_visible) draw_message_box();
}

// A full redraw clears the canvas; what is still meant to be on screen comes back.
void GoBoard::draw_overlays_again() {
    if (temp_text_) draw_temp_overlay();
    if (persistent_text_) draw_persistent_overlay();
    if (engine_notice_text_ && _robot_katago_init_block) paint_engine_notice(0);
    if (resign_confirm_visible_) draw_resign_confirm();
    if (board_overlay_text_) draw_board_overlay();
    if (_fireworks && _fireworks->alive()) _fireworks->redraw();
    if (_overlay_visible) draw_message_box();
}

// New stones go on top of the canvas; whatever is shown over the board stays above them.
void GoBoard::raise_overlays() {
    // Listed from bottom to top: each raise puts its tag above those before it, so the message box
    // ends highest. A new overlay needs its tag here, at the same rank as in draw_overlays_again.
    for (const char* tag : {TEMP_OVERLAY_TAG, PERSISTENT_OVERLAY_TAG, ENGINE_INIT_OVERLAY_TAG,
                            RESIGN_CONFIRM_TAG, BOARD_OVERLAY_TAG, FW_TAG, MSG_OVERLAY_TAG}) {
        if (!canvas->find_with_tag(tag).empty()) canvas->raise_tag(tag);
    }
}

}  // namespace jorvo
