#include "ui/widgets/value_combo.h"

#include "base/shown_values.h"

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

}  // namespace jorvo
