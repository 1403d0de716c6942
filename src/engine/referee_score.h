#pragma once
// The count of a finished game asked of the game server's referee, so that both players of a
// network game see one result. Never throws: every failure gives nullopt and the caller counts
// locally.

#include <optional>
#include <string>

#include "core/move.h"
#include "core/result_text.h"
#include "engine/engine_environment.h"

namespace jorvo {

// POSTs {moves, komi, rules, size} to <api_base_url>/api/referee-score; the answer counts only
// with a true `ok` and non-empty `winner` and `result_text`. `api_base_url` defaults to the
// environment's server address.
std::optional<CountResult> server_referee_score(
    const MoveHistory& move_history, double komi = 7.5, const std::string& rules = "chinese",
    int size = 19, double timeout_s = 25.0, std::optional<std::string> api_base_url = std::nullopt);

}  // namespace jorvo
