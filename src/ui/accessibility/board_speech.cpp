/*
 * Builds spoken sentences from game data by nesting translated templates: a point's name goes into
 * a move, and a move into a numbered step or a summary. These functions only read what they are
 * given. ClockSpeech is the exception: it keeps the last clock reading and speaks on the changes
 * between two calls to observe.
 */
#include "ui/accessibility/board_speech.h"

#include <QStringList>
#include <cmath>

#include "base/lang.h"
#include "core/gtp_vertex.h"
#include "core/ratings.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string u8(const QString& text) {
    return text.toStdString();
}

constexpr int kFiveMinutes = 300;
constexpr int kCountdownFrom = 10;

}  // namespace

QString point_name(Point point) {
    return qs(coords_to_gtp_vertex(point.x, point.y));
}

QString colour_word(int colour) {
    // Any value other than WHITE is spoken as black, so callers must pass a real colour.
    return qs(L(colour == WHITE ? "color_white" : "color_black"));
}

QString point_description(const GoGame& game, Point point, std::optional<Point> last_move) {
    const int stone = game.at(point.x, point.y);
    const char* key = stone == BLACK   ? "acc_point_black"
                      : stone == WHITE ? "acc_point_white"
                                       : "acc_point_empty";
    std::string text = L(key, u8(point_name(point)));
    // The suffix needs a stone still on the point; a last move whose stone is gone is read simply
    // as empty.
    if (stone != EMPTY && last_move && *last_move == point) text = L("acc_point_last", text);
    return qs(text);
}

QString review_point_description(const GoGame& game, Point point, std::optional<Point> last_move,
                                 std::optional<int> hint_rank, std::optional<int> milestone) {
    // Each extra wraps the text built so far, so a point with both has its hint applied first and
    // its milestone around that.
    QString text = point_description(game, point, last_move);
    if (hint_rank) text = qs(L("acc_hint", u8(text), *hint_rank));
    if (milestone) text = qs(L("acc_milestone", u8(text), *milestone));
    return text;
}

QString move_speech(int colour, Point point, int captures) {
    std::string text = L("acc_move", u8(colour_word(colour)), u8(point_name(point)));
    // The finished sentence becomes an argument of the longer one, so each language can place the
    // captures where it likes.
    if (captures > 0) text = L("acc_move_captures", text, captures);
    return qs(text);
}

QString pass_speech(int colour) {
    return qs(L("acc_pass", u8(colour_word(colour))));
}

QString record_step_speech(int number, const MoveRecord* record) {
    if (number <= 0 || !record) return qs(L("acc_empty_board"));
    QString what;
    if (record->action == MoveAction::Move) {
        what = move_speech(record->player, {record->x, record->y}, 0);
    } else if (record->action == MoveAction::Pass) {
        what = pass_speech(record->player);
    } else {
        // Other actions, neither a move nor a pass, are spoken by the player's colour alone.
        what = colour_word(record->player);
    }
    return qs(L("acc_move_numbered", number, u8(what)));
}

QString position_summary(const GoGame& game, std::optional<Point> last_move) {
    int black = 0;
    int white = 0;
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            const int c = game.at(x, y);
            // A comparison adds 1 or 0, so empty points count for neither side.
            black += c == BLACK;
            white += c == WHITE;
        }
    }
    const std::string stones = L("acc_sum_stones", black, white);
    const std::string captures = L("acc_sum_captures", game.captured_black, game.captured_white);
    std::string last = L("acc_sum_no_move");
    // The history takes precedence over the last_move argument, which serves only a position
    // without history. If the final record is neither a move nor a pass, the sentence for no move
    // stays.
    if (!game.move_history.empty()) {
        const MoveRecord& record = game.move_history.back();
        if (record.action == MoveAction::Move) {
            last = L("acc_sum_last", u8(move_speech(record.player, {record.x, record.y}, 0)));
        } else if (record.action == MoveAction::Pass) {
            last = L("acc_sum_last", u8(pass_speech(record.player)));
        }
    } else if (last_move && game.at(last_move->x, last_move->y) != EMPTY) {
        const int colour = game.at(last_move->x, last_move->y);
        last = L("acc_sum_last", u8(move_speech(colour, *last_move, 0)));
    }
    const std::string turn = game.game_over
                                 ? L("acc_sum_over")
                                 : L("acc_sum_turn", u8(colour_word(game.current_player)));
    return qs(L("acc_sum_join", stones, captures, last, turn));
}

QString share_label(int colour, double percent) {
    return colour_word(colour) + QStringLiteral(" ") + QString::number(percent, 'f', 1) +
           QStringLiteral("%");
}

QString eval_bar_text(std::optional<double> black_percent) {
    if (!black_percent) return qs(L("acc_eval_none"));
    // White's share is derived from Black's, so 62.3 is read with 37.7 and the two make up 100.
    return share_label(BLACK, *black_percent) + QStringLiteral(", ") +
           share_label(WHITE, 100.0 - *black_percent);
}

QString offer_speech(const nlohmann::json& offer, bool robot) {
    // Yields an empty string for a missing field or one that is not a string, where a direct get
    // would throw on the wrong type.
    auto text = [&](const char* key) {
        const auto it = offer.find(key);
        return it != offer.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto elo_field = offer.find("elo");
    const double elo =
        elo_field != offer.end() && elo_field->is_number() ? elo_field->get<double>() : 0.0;
    const std::string from = text("name");
    const std::string rank = text("rank");
    if (robot) return qs(L("acc_robot_challenge", from));
    // A positive rating decides the rank shown, rounded to a whole number first: 1849.6 is looked
    // up as 1850. Zero, negative or absent ratings fall back to the rank text, and an empty result
    // is spoken as a question mark.
    const std::string shown =
        elo > 0 ? elo_to_display_rank(static_cast<int>(std::lround(elo)), get_language()) : rank;
    return qs(L("acc_offer", from, shown.empty() ? std::string("?") : shown));
}

void ClockSpeech::reset() {
    *this = ClockSpeech();
}

// Reduces either kind of clock to a main time and a countdown, then compares them with the
// previous call. Several warnings may fall due at once and are joined into one text. A clock of
// another kind leaves both unset and says nothing.
QString ClockSpeech::observe(const GameClock& clock, bool own_turn, bool voice_on) {
    QStringList said;
    std::optional<int> main_left;
    std::optional<int> countdown;  // the seconds of the stretch that ends the turn
    bool in_byoyomi = false;
    int periods_left = -1;
    bool counted_periods = false;
    if (const auto* byo = std::get_if<ByoyomiTimer>(&clock)) {
        in_byoyomi = byo->in_byoyomi;
        periods_left = byo->byo_periods_left;
        counted_periods = byo->byo_periods > 0;
        if (!in_byoyomi) main_left = byo->remaining;
        if (in_byoyomi) {
            // Within byoyomi the current period is what runs out; before it, the main time counts
            // down only when no byoyomi follows.
            countdown = byo->byo_remaining;
        } else if (byo->byo_time <= 0) {
            countdown = byo->remaining;  // no byoyomi to come: the main time is all there is
        }
    } else if (const auto* fischer = std::get_if<FischerTimer>(&clock)) {
        main_left = fischer->remaining;
        countdown = fischer->remaining;
    }

    // Speaks on the crossing, not at an exact second: 301 to 300 triggers it, and so does 305 to
    // 298. A first look has nothing to compare with, so a game that starts at 300 or less stays
    // silent.
    if (main_left && main_left_ && *main_left_ > kFiveMinutes && *main_left <= kFiveMinutes &&
        *main_left > 0) {
        said << qs(L("acc_five_minutes"));
    }
    // Due on entering byoyomi and whenever a period is lost. A first look at a clock already in
    // byoyomi also speaks, as the stored flag starts false.
    if (in_byoyomi && (!in_byoyomi_ || periods_left < periods_left_)) {
        said << (counted_periods ? qs(L("acc_byoyomi_periods", periods_left))
                                 : qs(L("acc_byoyomi")));
    }
    // Rearms the countdown once time is back above ten, as when a new period begins, so the same
    // numbers can be spoken again.
    if (countdown && *countdown > kCountdownFrom) counted_.reset();
    // Several looks may fall within one second, so a number already said is skipped: 10, 10, 9
    // gives the full sentence, nothing, then just "9".
    if (!voice_on && own_turn && countdown && *countdown >= 1 && *countdown <= kCountdownFrom &&
        counted_ != countdown) {
        said << (*countdown == kCountdownFrom ? qs(L("acc_seconds_left", *countdown))
                                              : QString::number(*countdown));
        counted_ = countdown;
    }
    // Stored only after all comparisons, which need the previous values.
    main_left_ = main_left;
    in_byoyomi_ = in_byoyomi;
    periods_left_ = periods_left;
    return said.join(QStringLiteral(" "));
}

}  // namespace jorvo
