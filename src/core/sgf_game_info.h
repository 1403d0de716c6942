#pragma once
// A record read back as what its writer needs to write it again: its own header (names, ranks,
// komi, result, date, setup and every other property of its first node) and the analysis it
// carries, so that a record saved again keeps what it said and a reopened one needs no engine.

#include <optional>

#include "core/game_analysis.h"
#include "core/sgf.h"

namespace jorvo {

// The record's header as it stands: missing names, ranks, result and date stay empty (no DT is
// written back for a record that had none), komi 7.5 when KM is missing or not a number.
SgfGameInfo sgf_game_info_of(const SgfRecord& record);

// The analysis a record carries for its own moves: this program's compact form (JA) when it
// fits the moves, else the win rates kept per node (SBKV, with SBKS as the lead); nothing when
// neither judges any position.
std::optional<GameAnalysis> sgf_record_analysis(const SgfRecord& record);

}  // namespace jorvo
