#pragma once
// One entry of a game's move history: the common currency of rules, records, scoring,
// the engine, the server and review.

#include <optional>
#include <string_view>
#include <vector>

namespace jorvo {

struct Point {
    int x = -1;  // column, 0 at the left
    int y = -1;  // row, 0 at the top
    friend bool operator==(const Point&, const Point&) = default;
};

enum class MoveAction { Move, Pass, Resign };

// "move", "pass" or "resign": the texts used wherever a history is written out.
std::string_view to_text(MoveAction action);
std::optional<MoveAction> move_action_from_text(std::string_view text);

struct MoveRecord {
    MoveAction action = MoveAction::Move;
    int player = 0;  // BLACK or WHITE: the side that moved, passed or resigned
    int x = -1;      // -1 for pass and resign
    int y = -1;

    static MoveRecord move(int player, int x, int y) { return {MoveAction::Move, player, x, y}; }
    static MoveRecord pass(int player) { return {MoveAction::Pass, player, -1, -1}; }
    static MoveRecord resign(int player) { return {MoveAction::Resign, player, -1, -1}; }
    friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

using MoveHistory = std::vector<MoveRecord>;

// A stone put on the board before the first move (a handicap, a problem's position): the
// record's AB and AW.
struct SetupStone {
    int x = 0;
    int y = 0;
    int color = 0;  // BLACK or WHITE
    friend bool operator==(const SetupStone&, const SetupStone&) = default;
};
using SetupStones = std::vector<SetupStone>;

}  // namespace jorvo
