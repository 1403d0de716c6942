/*
 * Styles entry fields and drop-down lists from theme colours, checks for printable ASCII, and sets
 * the input method when a field gains focus. The style sheets hold the colours looked up at the
 * moment of the call, so the styling functions must be called again to pick up different ones. For
 * the input method, _disable_ime_for installs a filter that calls _ime_halfwidth_alphanumeric at
 * each focus-in.
 */
#include "ui/widgets/input_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

#include "base/platform.h"
#include "base/theme.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString colour(const char* key) {
    return css_color(T(key));
}

// Watches one widget's focus-in; owned by the widget, so it goes when the widget goes.
class ImeSwitch : public QObject {
  public:
    explicit ImeSwitch(QWidget* widget) : QObject(widget), widget_(widget) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::FocusIn) {
            _ime_halfwidth_alphanumeric(widget_);
        }
        // Returning false passes the event on, so the widget still handles its own focus.
        return false;
    }

  private:
    QWidget* widget_;
};

}  // namespace

bool _validate_ascii(const QString& text) {
    for (QChar c : text) {
        const ushort code = c.unicode();
        // The test is on UTF-16 units; both halves of a surrogate pair lie far above 126 and are
        // refused.
        if (code < 33 || code > 126) return false;
    }
    return true;
}

QValidator::State AsciiValidator::validate(QString& input, int&) const {
    // Never Intermediate: a refused edit does not enter the field at all. Empty text is
    // acceptable, so a required field needs its own check.
    return _validate_ascii(input) ? Acceptable : Invalid;
}

QString _entry_cfg() {
    return QString(
               "QLineEdit { font-size: 13pt; background: %1; color: %2; "
               "border: 2px groove %3; outline: 1px solid %3; padding: 4px 2px; }"
               "QLineEdit:focus { border: 2px groove %3; }")
        .arg(colour("input_bg"), colour("text_primary"), colour("border"));
}

void apply_entry_cfg(QLineEdit* entry) {
    if (entry) entry->setStyleSheet(_entry_cfg());
}

// Selection colours repeat the field's own colours, which is what hides the highlight.
void _configure_combo_style(QComboBox* combo, const QString& style_name) {
    if (!combo) return;
    if (!style_name.isEmpty()) combo->setObjectName(style_name);
    // Only the field is styled: the toolkit keeps drawing its own arrow on the arrow area.
    combo->setStyleSheet(
        QString("QComboBox { background: %1; color: %2; border: 2px groove %3; padding: 4px; "
                "selection-background-color: %1; selection-color: %2; }")
            .arg(colour("combo_field_bg"), colour("text_primary"), colour("border")));
}

void _apply_combo_listbox_style(QComboBox* combo) {
    if (!combo || !combo->view()) return;
    // Starts from the view's present font, so only the size changes.
    QFont font = combo->view()->font();
    font.setPointSize(11);
    combo->view()->setFont(font);
    combo->view()->setStyleSheet(
        QString("QAbstractItemView { background: %1; color: %2; selection-background-color: %3;"
                " selection-color: %4; }")
            .arg(colour("combo_list_bg"), colour("combo_list_fg"), colour("combo_list_select_bg"),
                 colour("combo_list_select_fg")));
}

bool _ime_halfwidth_alphanumeric(QWidget* widget) {
    if (!widget) return false;
    // The window's existing native handle; asking a child for its own would make it native.
    const QWidget* window = widget->window();
    if (!window) return false;
    // effectiveWinId does not create a handle and can be 0 before the window exists natively.
    return platform::set_ime_halfwidth_alphanumeric(
        static_cast<std::uintptr_t>(window->effectiveWinId()));
}

void _disable_ime_for(QWidget* widget) {
    if (!widget) return;
    // Each call adds another filter, so one call per widget is enough.
    widget->installEventFilter(new ImeSwitch(widget));
}

}  // namespace jorvo
