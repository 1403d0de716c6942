#pragma once
// Conversions between board points and GTP vertices: columns A-T without I, rows counted from
// the bottom (A19 is the top-left corner).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/move.h"

namespace jorvo {

struct GtpVertex {
    MoveAction kind = MoveAction::Move;  // Move, Pass or Resign
    int x = -1;
    int y = -1;
    friend bool operator==(const GtpVertex&, const GtpVertex&) = default;
};

std::string coords_to_gtp_vertex(int x, int y, int size = BOARD_SIZE);

// "pass" and "resign" in any case; any other text is read as a letter and a row number on 19
// lines. Text that is neither gives a Move with coordinates off the board (-1, -1), which the
// rules refuse.
GtpVertex gtp_vertex_to_coords(std::string_view vertex);

// A move history as the engine and the referee take it: [colour, vertex] pairs with "B"/"W"
// and a vertex or "pass", cut at the first resignation.
using EngineMoveList = std::vector<std::pair<std::string, std::string>>;
EngineMoveList _moves_to_katago(const MoveHistory& move_history, int size = BOARD_SIZE);

}  // namespace jorvo
