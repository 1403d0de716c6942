/*
 * Turns a game into a text key for its stored analysis and counts the positions that analysis
 * covers. Both functions stop at the first resignation, and must go on doing so together, or the
 * key and the count would describe different stretches of the game.
 */
#include "store/analysed_game_key.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "core/constants.h"

namespace jorvo {

namespace {

// A coordinate as one letter while it has one, else as its number in braces: never two
// coordinates with the same text.
void append_coordinate(std::string& key, int value) {
    // 3 gives "d" and 25 gives "z", while 26 gives "{26}" and -1 gives "{-1}".
    if (value >= 0 && value < 26) {
        key += static_cast<char>('a' + value);
        return;
    }
    key += '{' + std::to_string(value) + '}';
}

void append_point(std::string& key, int x, int y) {
    key += '[';
    append_coordinate(key, x);
    append_coordinate(key, y);
    key += ']';
}

// The shortest text that reads back as the same number.
std::string exact_number(double value) {
    char text[32] = {};
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

std::string analysed_game_key(const MoveHistory& moves, const SetupStones& setup, double komi) {
    std::string key = "KM[" + exact_number(komi) + "]";
    // Sorted in a copy, so the caller's order stays untouched.
    SetupStones stones = setup;
    std::sort(stones.begin(), stones.end(), [](const SetupStone& a, const SetupStone& b) {
        return std::tie(a.color, a.y, a.x) < std::tie(b.color, b.y, b.x);
    });
    for (const int colour : {BLACK, WHITE}) {
        key += colour == BLACK ? "AB" : "AW";
        for (const SetupStone& stone : stones) {
            if (stone.color == colour) append_point(key, stone.x, stone.y);
        }
    }
    // An ordinary move such as ";B[dd]" takes six characters.
    key.reserve(key.size() + moves.size() * 6);
    for (const MoveRecord& record : moves) {
        // Anything after the resignation is left out too, so games differing only there share a
        // key.
        if (record.action == MoveAction::Resign) break;
        key += record.player == BLACK ? ";B" : ";W";
        if (record.action == MoveAction::Move) {
            append_point(key, record.x, record.y);
        } else {
            key += "[]";
        }
    }
    return key;
}

std::size_t analysed_positions(const MoveHistory& moves) {
    const auto resign = std::find_if(moves.begin(), moves.end(), [](const MoveRecord& record) {
        return record.action == MoveAction::Resign;
    });
    // Without a resignation the search ends at moves.end(): no moves give 1, three moves give 4. A
    // resignation at index 2 gives 3.
    return static_cast<std::size_t>(resign - moves.begin()) + 1;
}

}  // namespace jorvo
