#pragma once
// Helpers of the account forms: the look of plain entries and drop-down lists, the printable
// ASCII rule of password fields, and the switch of the input method to half-width
// alphanumeric for fields that take only Latin characters.

#include <QString>
#include <QValidator>

class QComboBox;
class QLineEdit;
class QWidget;

namespace jorvo {

// True when the text is empty or every character lies between 33 and 126 inclusive (printable
// ASCII without the blank).
bool _validate_ascii(const QString& text);

// Refuses, keystroke by keystroke and paste by paste, any content _validate_ascii refuses.
class AsciiValidator : public QValidator {
    Q_OBJECT

  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The style sheet of plain text entries: default family at size 13, theme input colours, a
// grooved 2-pixel border and a 1-pixel ring in the theme's border colour.
QString _entry_cfg();
// Applies _entry_cfg to an entry.
void apply_entry_cfg(QLineEdit* entry);

// Styles a drop-down list with the theme's field, arrow, border and selection colours; the
// read-only field shows its text without highlight. `style_name` is kept as the widget's
// object name so that style sheets can address it.
void _configure_combo_style(QComboBox* combo, const QString& style_name);
// The popup list's colours and font (size 11 of the default family).
void _apply_combo_listbox_style(QComboBox* combo);

// Switches the input method of the widget's window to half-width alphanumeric. On systems
// without such an input-method service it does nothing and reports false.
bool _ime_halfwidth_alphanumeric(QWidget* widget);
// Adds (beside any other handling) a focus-in handler that calls the switch above.
void _disable_ime_for(QWidget* widget);

}  // namespace jorvo
