#pragma once
// The Japanese result texts of finished games, shared by the board, the records and the
// server's referee: margins, counted results and the simple area count.

#include <string>
#include <string_view>

#include "core/board_grid.h"

namespace jorvo {

inline constexpr std::string_view WINNER_BLACK = "黒";
inline constexpr std::string_view WINNER_WHITE = "白";
inline constexpr std::string_view WINNER_DRAW = "引き分け";
inline constexpr std::string_view DRAW_RESULT = "持碁";
inline constexpr std::string_view FALLBACK_SUFFIX = "（簡易計算）";

// The outcome of counting a game: winner word and result text, both in Japanese.
struct CountResult {
    std::string winner;       // "黒", "白" or "引き分け"
    std::string result_text;  // e.g. "6目半勝ち", "半目勝ち" or "持碁"
    friend bool operator==(const CountResult&, const CountResult&) = default;
};

// "半目" for 0.5, "{}目" for whole margins, "{}目半" otherwise.
std::string margin_text(double margin);

// Rounds an engine's score lead (positive: Black leads) to a margin the komi allows
// (always a half point with a half-point komi) and names the winner.
CountResult score_lead_to_result(double score_lead, double komi);

// Area count without dead-stone detection: stones plus empty regions that touch only one
// colour; komi goes to White. With `fallback` the result text carries "（簡易計算）".
CountResult simple_area_count(const Grid& board, double komi, bool fallback);

// "黒中押し勝ち" / "白中押し勝ち" and "黒時間切れ勝ち" / "白時間切れ勝ち" for the winner's colour.
std::string resignation_result_text(int winner);
std::string timeout_result_text(int winner);

}  // namespace jorvo
