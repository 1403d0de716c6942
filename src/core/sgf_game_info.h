#pragma once
// A record read back as what its writer needs to write it again: its own header (names, ranks,
// komi, result, date, setup and every other property of its first node) and the analysis it
// carries, so that a record saved again keeps what it said and a reopened one needs no engine.

#include <optional>
#include <string_view>

#include "core/game_analysis.h"
#include "core/sgf.h"

namespace jorvo {

// The record's header as it stands: missing names, ranks, result and date stay empty (no DT is
// written back for a record that had none), komi 7.5 when KM is missing or not a number.
SgfGameInfo sgf_game_info_of(const SgfRecord& record);

// The komi a KM value means: the number written, except that a value of 100 or more either way
// is read as hundredths, the way one large server writes its komi (KM[750] for 7.5; no game
// on 19 lines gives 100 points). Nothing when the text is no number.
std::optional<double> sgf_komi_value(std::string_view text);

// The analysis a record carries for its own moves: this program's compact form (JA) when it
// fits the moves, else the win rates kept per node (SBKV, with SBKS as the lead); nothing when
// neither judges any position.
std::optional<GameAnalysis> sgf_record_analysis(const SgfRecord& record);

}  // namespace jorvo
