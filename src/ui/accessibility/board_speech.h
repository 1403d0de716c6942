#pragma once
// The words a screen reader says about a game, in the current language: a point by its
// coordinates ("D4", columns A-T without I, rows counted from the bottom as on a printed board),
// what lies on it, a move with its captures, a pass, the whole position in a few sentences, the
// clock's warnings and an offer that has come in.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/go_game.h"
#include "core/move.h"
#include "core/time_control.h"

namespace jorvo {

QString point_name(Point point);
QString colour_word(int colour);
// "D4 black", "D4 empty"; ", last move" when it is the point of the last move.
QString point_description(const GoGame& game, Point point, std::optional<Point> last_move);
// A point of the review window's board: as above, then the candidate's rank ("hint 1") or the
// milestone's label ("M2") that the board draws on it.
QString review_point_description(const GoGame& game, Point point, std::optional<Point> last_move,
                                 std::optional<int> hint_rank, std::optional<int> milestone);
// "Black D4", with ", captures 2" when stones were taken.
QString move_speech(int colour, Point point, int captures);
QString pass_speech(int colour);
// A record's step: "Move 12: Black D4", or the empty board for step 0.
QString record_step_speech(int number, const MoveRecord* record);
// Stones of each colour, captures, the last move and whose turn it is (or that it is over).
QString position_summary(const GoGame& game, std::optional<Point> last_move);
// A side's share as the evaluation bar writes it ("Black 62.3%"), and both shares together for a
// screen reader ("No evaluation" without one).
QString share_label(int colour, double percent);
QString eval_bar_text(std::optional<double> black_percent);

// An offer record ("name", "rank", "elo") from a person, with the rank the offer lists show (from
// the rating when it has one), or a robot's challenge. Fields of the wrong type count as absent.
QString offer_speech(const nlohmann::json& offer, bool robot);

// Follows one player's clock and says what a player who cannot see it needs: "5 minutes left"
// as the main time passes five minutes, the byoyomi periods as they start and run out, and, when
// the spoken countdown is off, the last ten seconds of the player's own turn.
class ClockSpeech {
  public:
    // What is due now, compared with the clock as last seen; empty when nothing is.
    QString observe(const GameClock& clock, bool own_turn, bool voice_on);
    void reset();

  private:
    std::optional<int> main_left_;
    bool in_byoyomi_ = false;
    int periods_left_ = -1;
    std::optional<int> counted_;
};

}  // namespace jorvo
