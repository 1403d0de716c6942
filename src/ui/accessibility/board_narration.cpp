/*
 * Turns game events into sentences and sends them to the live region through announce(), with the
 * wording left to the speech functions. Most calls are stateless; narrate_clocks alone remembers
 * its last look, in a ClockWatch owned by the board.
 */
#include "ui/accessibility/board_narration.h"

#include <QObject>

#include "ui/accessibility/board_speech.h"
#include "ui/accessibility/live_region.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

// What the narration remembers per board: the user's clock as last seen.
class ClockWatch : public QObject {
  public:
    explicit ClockWatch(GoBoard* board) : QObject(board) { setObjectName(kName); }
    // Finds the board's watch or makes it on the first call. The name identifies it, as the class
    // declares no Q_OBJECT and its type alone would match other children.
    static ClockWatch& of(GoBoard& board) {
        if (auto* watch = board.findChild<ClockWatch*>(kName, Qt::FindDirectChildrenOnly)) {
            return *watch;
        }
        return *new ClockWatch(&board);
    }

    ClockSpeech speech;
    std::optional<int> colour;

  private:
    static constexpr const char* kName = "jorvo_clock_watch";
};

}  // namespace

void narrate_move(GoBoard& board, int colour, Point point, int captures) {
    announce(&board, move_speech(colour, point, captures));
}

void narrate_pass(GoBoard& board, int colour) {
    announce(&board, pass_speech(colour));
}

void narrate_shown_text(GoBoard& board, const QString& text) {
    QString spoken = text;
    // Line breaks become spaces and runs of blanks shrink to one, so a text laid out over several
    // lines is spoken as one sentence.
    spoken.replace(QLatin1Char('\n'), QLatin1Char(' '));
    announce(&board, spoken.simplified());
}

void narrate_record_step(GoBoard& board, int index) {
    const MoveHistory& record = board._replay_history;
    // The index counts records already played, so step 12 reads record[11]. Step 0 or an index
    // past the end gives null, which is spoken as the empty board.
    const MoveRecord* reached =
        index > 0 && index <= static_cast<int>(record.size()) ? &record[index - 1] : nullptr;
    announce(&board, record_step_speech(index, reached));
}

void narrate_clocks(GoBoard& board) {
    ClockWatch& watch = ClockWatch::of(board);
    if (!board.net_mode || !board.my_color || board._spectating || board.game.game_over) {
        // Forgetting the old clock here keeps the next game from being compared with this one.
        watch.speech.reset();
        watch.colour.reset();
        return;
    }
    // A change of colour means another clock, so its first look must start afresh.
    if (watch.colour != board.my_color) {
        watch.speech.reset();
        watch.colour = board.my_color;
    }
    GameClock* clock = board.clock_of(*board.my_color);
    if (!clock) return;
    const bool own_turn = board.game.current_player == *board.my_color;
    // Without an app the voice counts as on, which leaves the final seconds unspoken here.
    const bool voice_on = !board.app || board.app->_byoyomi_voice_enabled();
    announce(&board, watch.speech.observe(*clock, own_turn, voice_on));
}

void say_point_at_cursor(GoBoard& board) {
    if (!board.cursor) return;
    announce(&board, point_description(board.game, board.cursor->point(), board._last_move_pos));
}

void say_position(GoBoard& board) {
    announce(&board, position_summary(board.game, board._last_move_pos));
}

}  // namespace jorvo
