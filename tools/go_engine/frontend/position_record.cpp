/*
 * Works out whose turn it is from the last recorded move and writes numbers and scores as text.
 */
#include "position_record.h"

#include <cstdio>

namespace jorvo::go_engine {

char side_to_move(const PositionRecord& position, char initial_player) {
    if (position.moves.empty()) return initial_player;
    return position.moves.back().first == 'B' ? 'W' : 'B';
}

std::string format_number(double value) {
    char buffer[64];
    // At one digit 7.5 prints as "8" and fails the comparison; two digits restore it. Seventeen
    // are enough for a finite double.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::stod(buffer) == value) break;
    }
    return buffer;
}

std::string score_text(double lead_black) {
    if (lead_black == 0) return "0";
    return (lead_black > 0 ? "B+" : "W+") +
           format_number(lead_black > 0 ? lead_black : -lead_black);
}

}  // namespace jorvo::go_engine
