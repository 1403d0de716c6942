#pragma once
// The message boxes a test's controller has put up: what they say, and closing them.

#include <QString>
#include <vector>

namespace jorvo::testing {

// The texts of the message boxes now shown, oldest first.
std::vector<QString> visible_message_box_texts();
// Accepts every message box now shown.
void close_message_boxes();

}  // namespace jorvo::testing
