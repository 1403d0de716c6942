/*
 * Gives each list item two strings, the translated text on show and the stored value as item data;
 * lookups and language changes work from the data, so they do not depend on the language shown.
 */
#include "ui/widgets/value_combo.h"

#include "base/shown_values.h"
#include "ui/language_follow.h"

namespace jorvo {

void add_value_item(QComboBox* box, const std::string& value) {
    box->addItem(QString::fromStdString(shown_value(value)), QString::fromStdString(value));
}

std::string current_value(const QComboBox* box) {
    const QVariant kept = box->currentData();
    return (kept.isValid() ? kept.toString() : box->currentText()).toStdString();
}

int find_value(const QComboBox* box, const std::string& value) {
    return box->findData(QString::fromStdString(value));
}

void keep_values_in_language(QComboBox* box) {
    on_language_change(box, [box] {
        for (int i = 0; i < box->count(); ++i) {
            const QVariant kept = box->itemData(i);
            // Items added without data have nothing to translate from and keep their text.
            if (kept.isValid()) {
                box->setItemText(
                    i, QString::fromStdString(shown_value(kept.toString().toStdString())));
            }
        }
    });
}

}  // namespace jorvo
