/*
 * Turns board points into vertex text and back, and writes a whole move history in that text. Rows
 * are flipped on the way, since y runs down from the top while row numbers run up from the bottom.
 */
#include "core/gtp_vertex.h"

#include <cctype>
#include <charconv>

namespace jorvo {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative char values, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string coords_to_gtp_vertex(int x, int y, int size) {
    // From x = 8 on, one letter is skipped to leave out I: x = 7 gives H and x = 8 gives J. The
    // point (3, 15) on 19 lines is D4.
    const char letter = static_cast<char>('A' + x + (x >= 8 ? 1 : 0));
    return std::string(1, letter) + std::to_string(size - y);
}

GtpVertex gtp_vertex_to_coords(std::string_view vertex) {
    if (equals_ignoring_case(vertex, "pass")) return {MoveAction::Pass, -1, -1};
    if (equals_ignoring_case(vertex, "resign")) return {MoveAction::Resign, -1, -1};
    if (vertex.size() < 2) return {MoveAction::Move, -1, -1};

    int column = std::toupper(static_cast<unsigned char>(vertex[0])) - 'A';
    if (column >= 8) --column;
    int number = 0;
    const char* first = vertex.data() + 1;
    const char* last = vertex.data() + vertex.size();
    // from_chars stops at the first character it cannot use, so comparing end with last is what
    // refuses text such as D4x.
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || column < 0 || column >= BOARD_SIZE) {
        return {MoveAction::Move, -1, -1};
    }
    return {MoveAction::Move, column, BOARD_SIZE - number};
}

EngineMoveList _moves_to_katago(const MoveHistory& move_history, int size) {
    EngineMoveList moves;
    moves.reserve(move_history.size());
    for (const MoveRecord& record : move_history) {
        const std::string colour = record.player == BLACK ? "B" : "W";
        if (record.action == MoveAction::Resign) break;
        if (record.action == MoveAction::Pass) {
            moves.emplace_back(colour, "pass");
        } else {
            moves.emplace_back(colour, coords_to_gtp_vertex(record.x, record.y, size));
        }
    }
    return moves;
}

}  // namespace jorvo
