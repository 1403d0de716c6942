#include "benchmark_game.h"

#include <sstream>

namespace jorvo::go_engine {

namespace {

// A game GNU Go 3.8 played against itself at level 10 (komi 7.5, Black first), so that the
// positions are ones this engine reaches in play: the opening, the middle game and the start of
// the end game.
const char* const kGameMoves =
    "Q16 C4 Q4 D17 E4 E3 F3 D3 F4 C6 K4 C15 K17 R6 R8 P6 O4 N6 M4 Q14 O16 R16 R17 R15 S17 R10 R5 "
    "S9 G17 Q5 S5 S6 P5 S8 L6 Q6 R3 E6 O14 E13 G6 F8 G13 G11 F12 D11 C8 D8 C7 D9 B10 Q12 B6 B5 "
    "C12 D7 E12 D12 C13 H8 J7 B7 D13 O12 M8 M13 M14 L14 J14 M15 N14 L16 L13 K13 L12 K14 L17 M17 "
    "M18 N17 N18 M12 J13 K12 O17 J12 T14 N9 J15 E2 F2 F18 B8 A6 O6 O7 O5 N8 B14 B15 E14 G18 A15 "
    "A16 A14 B17 L11 K11 L10 H17 M7 N7 K16 N15 O15 G16 R13 Q13 R14 Q15 E1 D1 F1 S15 T15 T5 T4 T6 "
    "S4 P16 Q17 N16 F11 H12 E10 C11 B11 C9 B9 C14 A12 J18 T12 S14 T16 S13 T13 P15 M11 N11 N10 O10 "
    "M10 K18 G10 H10 G9 H9 G8 H7 H6 G7 L18 K9 L8 P17 P18 D4 K10 E5 K8 J10 L9 F6 F5 J9 S11 R11 G12 "
    "F9 F10 H11 S12 R12 S10 N5 N4 T10 K15 L15 F15 H15 N13 N12 K19 J19 L19 E16 F16 F17 ";

}  // namespace

std::vector<std::string> benchmark_game_moves() {
    std::vector<std::string> moves;
    std::istringstream in(kGameMoves);
    for (std::string move; in >> move;) moves.push_back(move);
    return moves;
}

std::vector<PositionRecord> benchmark_positions(int count) {
    const auto moves = benchmark_game_moves();
    std::vector<PositionRecord> positions;
    if (count < 1) return positions;
    const std::size_t total = moves.size();
    for (int i = 0; i < count; ++i) {
        // Evenly spread over the game, never the empty board, the last one at its end.
        const std::size_t played =
            total * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(count);
        PositionRecord position;
        for (std::size_t m = 0; m < played; ++m) {
            position.moves.emplace_back(m % 2 == 0 ? 'B' : 'W', moves[m]);
        }
        positions.push_back(std::move(position));
    }
    return positions;
}

}  // namespace jorvo::go_engine
