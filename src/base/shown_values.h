#pragma once
// Values that the program keeps in Japanese (match conditions, clock labels, results, the time
// text of an offer) written the way a player of the current language reads them. What is kept,
// sent and stored stays Japanese; only what is shown goes through these.

#include <string>
#include <string_view>

#include "core/time_control.h"

namespace jorvo {

// A match condition value: "10分", "30秒", "5回", "7目半", "6目", "Fischer", "∞". Anything
// else comes back unchanged.
std::string shown_value(std::string_view value);

// The clock label of `clock` ("m:ss", the byoyomi period or the time-out word).
std::string shown_clock_text(const GameClock& clock);

// One line for offer lists: main time, byoyomi and periods, or the Fischer terms.
std::string shown_time_text(std::string_view time_control, int main_time, int byo_time,
                            int byo_periods, int fischer_increment);

// A result text: "黒中押し勝ち", "白時間切れ勝ち", "持碁", a counted margin with or without its
// winner ("白の8目半勝ち", "白3目半勝ち", "6目半勝ち"), each maybe marked "（簡易計算）".
// Texts of another form (a record's own text) come back unchanged.
std::string shown_result(std::string_view result);

}  // namespace jorvo
