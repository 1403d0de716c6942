#pragma once
// Drop-down lists of match condition values: each item shows its value in the player's language
// and keeps the value as the program stores and sends it ("10分", "7目半").

#include <QComboBox>
#include <string>

namespace jorvo {

// Appends `value`, shown in the current language.
void add_value_item(QComboBox* box, const std::string& value);
// The kept value of the current item (its text when it has none).
std::string current_value(const QComboBox* box);
// The index of the item that keeps `value`, or -1.
int find_value(const QComboBox* box, const std::string& value);
// After a language change every item shows its kept value in the new language.
void keep_values_in_language(QComboBox* box);

}  // namespace jorvo
