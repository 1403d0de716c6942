/*
 * Maps each move action to its fixed text and back; unknown text gives nullopt.
 */
#include "core/move.h"

namespace jorvo {

std::string_view to_text(MoveAction action) {
    switch (action) {
        case MoveAction::Move:
            return "move";
        case MoveAction::Pass:
            return "pass";
        case MoveAction::Resign:
            return "resign";
    }
    // Reached only by a value outside the three named actions, as each of those returns above.
    return "move";
}

std::optional<MoveAction> move_action_from_text(std::string_view text) {
    if (text == "move") return MoveAction::Move;
    if (text == "pass") return MoveAction::Pass;
    if (text == "resign") return MoveAction::Resign;
    return std::nullopt;
}

}  // namespace jorvo
