/*
 * Builds the form from three drop-down lists whose entries keep a stored value apart from the text
 * they show. The texts given to the constructor are looked up by that value, and `chosen` reads
 * the selected values back, so what is displayed can differ from what is saved. A change of the
 * main time runs `sync_enabled`, which switches the two byoyomi lists on or off. Save passes the
 * values to the callback before closing, and closing destroys the dialog.
 */
#include "ui/dialogs/bot_settings_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/lang.h"
#include "base/shown_values.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/groove_combo.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/value_combo.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Serves both as an entry of the main time list and as the value `sync_enabled` compares with, so
// the two cannot drift apart.
constexpr const char* kFischer = "Fischer";

const char* const kComboStyle =
    "QComboBox { border: 4px groove #e0e0e0; background: #fffde7; padding: 5px; }"
    "QComboBox:disabled { background: #d0d0d0; color: #999999; }"
    "QComboBox:focus { background: #fff176; border: 4px groove #ff5722; }"
    "QComboBox::drop-down { background: #e0e0e0; width: 18px; border-left: 1px solid #1976d2; }"
    "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }";

// Selects `current` by its stored value and not by the text shown. The list is not editable, so a
// selection is one of the entries added here.
QComboBox* make_list(QWidget* parent, const QStringList& choices, const std::string& current) {
    auto* box = new GrooveCombo(parent);
    box->setObjectName("BotSettings.TCombobox");
    box->setEditable(false);
    for (const QString& choice : choices) add_value_item(box, choice.toStdString());
    box->setFont(ui_font("Yu Gothic UI", 10));
    box->setStyleSheet(kComboStyle);
    // With the size policy on the next line, the width hint follows this number of characters, so
    // one long entry does not widen the list.
    box->setMinimumContentsLength(6);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    int at = find_value(box, current);
    if (at < 0 && !current.empty()) {
        // A stored value the list does not offer ("0分", "∞") is shown as it is, first: taking
        // the list's first choice instead would make Save store that (Fischer, for the main
        // time) without the user choosing it.
        box->insertItem(0, qs(shown_value(current)), qs(current));
        at = 0;
    }
    // The index is still -1 here only for an empty `current` that was not found; the clamp turns
    // it into 0, the first entry.
    box->setCurrentIndex(std::max(at, 0));
    return box;
}

// Appends the unit to each number: {1, 2} with "分" gives "1分" and "2分". The unit is read as UTF-8.
QStringList numbered(const std::vector<int>& numbers, const char* unit) {
    QStringList out;
    for (int n : numbers) out << QString::number(n) + QString::fromUtf8(unit);
    return out;
}

// Both ends are included when the step reaches the last one: range(10, 60, 10) gives 10, 20, 30,
// 40, 50, 60. The step must be positive or the loop does not end; a first number above the last
// gives an empty list.
std::vector<int> range(int first, int last, int step = 1) {
    std::vector<int> out;
    for (int n = first; n <= last; n += step) out.push_back(n);
    return out;
}

}  // namespace

BotSettingsDialog::BotSettingsDialog(QWidget* parent, const BotTimeTexts& initial,
                                     std::function<void(const BotTimeTexts&)> on_save)
    : QDialog(parent), on_save_(std::move(on_save)) {
    setWindowTitle(qs(L("ai_bot_settings_title")));
    setModal(true);
    // Closing deletes the object, so it must be created with new, and the public widget pointers
    // must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QFrame(this);
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(20, 15, 20, 15);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    QStringList main_choices{kFischer};
    main_choices << numbered(range(1, 60), "分");
    main_time_box = make_list(rows, main_choices, initial.main_time);
    byo_time_box = make_list(rows, numbered(range(10, 60, 10), "秒"), initial.byo_time);
    byo_periods_box = make_list(rows, numbered(range(1, 10), "回"), initial.byo_periods);
    const std::pair<const char*, QComboBox*> lines[] = {{"ai_bot_main_time", main_time_box},
                                                        {"ai_bot_byo_time", byo_time_box},
                                                        {"ai_bot_byo_periods", byo_periods_box}};
    int row = 0;
    for (const auto& [key, box] : lines) {
        auto* label = new QLabel(qs(L(key)), rows);
        label->setFont(ui_font("Yu Gothic UI", 10));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setContentsMargins(0, 4, 0, 4);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    outer->addWidget(rows);

    auto* buttons = new QFrame(this);
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 10, 0, 10);
    button_row->setSpacing(5);
    button_row->addStretch();
    save_button = new QPushButton(qs(L("ai_bot_save")), buttons);
    cancel_button = new QPushButton(qs(L("ai_bot_cancel")), buttons);
    for (QPushButton* button : {save_button, cancel_button}) {
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance('0') * 10);
        button_row->addWidget(button);
    }
    button_row->addStretch();
    outer->addWidget(buttons);

    // Connected after the lists are filled, so choosing the initial entries does not trigger it;
    // the call at the end of the connections sets the starting state.
    connect(main_time_box, &QComboBox::currentTextChanged, this, [this] { sync_enabled(); });
    connect(save_button, &QPushButton::clicked, this, [this] {
        // The values are read while the lists still exist, and an empty callback is skipped
        // because calling it would throw.
        const BotTimeTexts texts = chosen();
        if (on_save_) on_save_(texts);
        close();
    });
    connect(cancel_button, &QPushButton::clicked, this, [this] { close(); });
    sync_enabled();

    // The size is settled before the window is centred, since the position is computed from the
    // width and height. Without a parent, `centre_over` does nothing.
    adjustSize();
    setFixedSize(sizeHint());
    centre_over(this, parent ? parent->window() : nullptr);
}

// The byoyomi values are returned even when their lists are disabled, so with Fischer the caller
// still receives them.
BotTimeTexts BotSettingsDialog::chosen() const {
    return {current_value(main_time_box), current_value(byo_time_box),
            current_value(byo_periods_box)};
}

// Disabling keeps the selection, so going from Fischer back to a main time in minutes brings the
// earlier byoyomi choices back into use.
void BotSettingsDialog::sync_enabled() {
    const bool byoyomi = current_value(main_time_box) != kFischer;
    byo_time_box->setEnabled(byoyomi);
    byo_periods_box->setEnabled(byoyomi);
}

}  // namespace jorvo
