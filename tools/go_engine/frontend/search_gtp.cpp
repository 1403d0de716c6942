/*
 * Answers GTP commands from a move list held in game_. handle picks the command; play, undo,
 * genmove and handicap change the list, and current replays it from the start when a board is
 * needed, so no stored position can fall out of step with it. genmove uses the long-lived search_,
 * while count reads the board with a search of its own and serves both final_score and
 * final_status_list. The first setup_stones_ entries of the list are handicap stones, so the list
 * and that number must change together.
 */
#include "search_gtp.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "analysis_response.h"
#include "board/area.h"
#include "ownership_count.h"
#include "record_position.h"

namespace jorvo::go_engine {

namespace {

// The handicap points GTP's fixed_handicap places on 19 lines, in its order.
std::vector<std::string> fixed_handicap_vertices(int stones) {
    // The index is the number of stones, and the two empty rows for 0 and 1 keep it so.
    static const std::vector<std::vector<std::string>> kPlacements = {
        {},
        {},
        {"D4", "Q16"},
        {"D4", "Q16", "D16"},
        {"D4", "Q16", "D16", "Q4"},
        {"D4", "Q16", "D16", "Q4", "K10"},
        {"D4", "Q16", "D16", "Q4", "D10", "Q10"},
        {"D4", "Q16", "D16", "Q4", "D10", "Q10", "K10"},
        {"D4", "Q16", "D16", "Q4", "D10", "Q10", "K4", "K16"},
        {"D4", "Q16", "D16", "Q4", "D10", "Q10", "K4", "K16", "K10"},
    };
    // An empty list is the sign of an impossible count, which handicap turns into an error reply.
    if (stones < 2 || stones > 9) return {};
    return kPlacements[static_cast<std::size_t>(stones)];
}

}  // namespace

// The board is kept beside the count because final_status_list must tell stones from empty points,
// and the board counted has lost its closing passes.
struct SearchGtpFrontend::Count {
    Position position;
    OwnershipCount count;
};

Rules gtp_rules(const EngineConfig& config) {
    // Komi is not read from the configuration here; replay_record writes the record's komi into
    // its own copy of the rules.
    Rules rules = Rules::tromp_taylor();
    const std::string ko = lower_ascii(config.string_or("koRule", "POSITIONAL"));
    // Values are compared in lower case, so "SITUATIONAL" matches. A word not listed here falls
    // back to positional ko instead of raising an error, and scoring, tax and bonus fall back to
    // area, none and zero in the same way.
    rules.ko = ko == "simple"        ? KoRule::Simple
               : ko == "situational" ? KoRule::Situational
               : ko == "spight"      ? KoRule::Spight
                                     : KoRule::Positional;
    rules.scoring = lower_ascii(config.string_or("scoringRule", "AREA")) == "territory"
                        ? ScoringRule::Territory
                        : ScoringRule::Area;
    const std::string tax = lower_ascii(config.string_or("taxRule", "NONE"));
    rules.tax = tax == "seki" ? TaxRule::Seki : tax == "all" ? TaxRule::All : TaxRule::None;
    rules.multi_stone_suicide_legal = config.bool_or("multiStoneSuicideLegal", true);
    rules.has_button = config.bool_or("hasButton", false);
    const std::string bonus = lower_ascii(config.string_or("whiteHandicapBonus", "0"));
    rules.handicap_bonus = bonus == "n"     ? HandicapBonus::N
                           : bonus == "n-1" ? HandicapBonus::NMinusOne
                                            : HandicapBonus::Zero;
    rules.friendly_pass_ok = config.bool_or("friendlyPassOk", false);
    return rules;
}

// setup and engine are held by reference and must outlive this object. The rules are read from the
// configuration once, so later changes to it do not reach a running game.
SearchGtpFrontend::SearchGtpFrontend(EngineSetup& setup, GtpSettings settings,
                                     const NetworkEngine& engine)
    : setup_(setup),
      settings_(std::move(settings)),
      engine_(engine),
      rules_(gtp_rules(*setup.config)),
      search_(std::make_unique<Search>(*engine.evaluator, engine.params)) {
    game_.komi = 7.5;
}

char SearchGtpFrontend::next_to_move() const {
    // The last played move decides, whatever came before it. With four handicap stones and nothing
    // played, both numbers are 4 and White is to move.
    if (static_cast<int>(game_.moves.size()) > setup_stones_) {
        return game_.moves.back().first == 'B' ? 'W' : 'B';
    }
    return setup_stones_ > 0 ? 'W' : 'B';
}

std::optional<Position> SearchGtpFrontend::current(char to_move) const {
    // Replaying each time lets undo and komi edit the record alone. The result is empty when the
    // record cannot be replayed.
    return replay_record(game_, setup_stones_, rules_, to_move).position;
}

GtpAnswer SearchGtpFrontend::play(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return {false, "Expected two arguments for play but got '" +
                           (args.empty() ? std::string() : args[0]) + "'"};
    }
    auto color = parse_gtp_color(args[0]);
    if (!color) return {false, "Could not parse color: '" + args[0] + "'"};
    const int point = point_of_vertex(args[1]);
    if (point < 0) return {false, "Could not parse vertex: '" + args[1] + "'"};
    // The position is built with the named colour to move, so a client may enter two moves of one
    // colour in a row and legality is still judged for the right side.
    auto position = current(*color);
    if (!position || !position->is_legal(point)) return {false, "illegal move"};
    // The engine's own spelling is stored, not the client's text, because count later compares
    // entries with "pass".
    game_.moves.emplace_back(*color, vertex_of_point(point));
    return {true, ""};
}

// Decides whether the side has been losing for enough of its own genmove turns in a row. The early
// returns leave the counter as it was; past them, one turn that is not lost sets it back to zero.
bool SearchGtpFrontend::should_resign(char color, const SearchResult& result) {
    const int side = color == 'B' ? 0 : 1;
    if (!settings_.allow_resignation) return false;
    const double area = static_cast<double>(kBoardPoints);
    const double played = static_cast<double>(game_.moves.size()) - setup_stones_;
    if (played < settings_.resign_min_moves_per_board_area * area) return false;
    // Maps a win rate of 0 to 1 onto -1 to 1, the scale of the threshold: 0.05 becomes -0.9. The
    // lead must also be bad enough, so a hopeless win rate with a small deficit does not count as
    // lost.
    const double win_loss = 2 * result.root.winrate - 1;
    const bool losing = win_loss < settings_.resign_threshold &&
                        -result.root.lead >= settings_.resign_min_score_difference;
    losing_turns_[side] = losing ? losing_turns_[side] + 1 : 0;
    return losing_turns_[side] >= settings_.resign_consec_turns;
}

GtpAnswer SearchGtpFrontend::genmove(char color) {
    // The list is changed last, after the search and the resignation test, so a failed search or a
    // resignation leaves the game as it was.
    auto position = current(color);
    if (!position) return {false, "the game could not be replayed"};
    SearchLimits limits;
    const int turn = static_cast<int>(game_.moves.size()) - setup_stones_;
    int stones = 0;
    // Counts stones still on the board, after captures. turn counts entries played, passes
    // included and handicap left out, so the two differ.
    for (int p = 0; p < kPoints; ++p) stones += position->stone(p) != Color::Empty;
    limits.time_limit = clock_.move_budget(color, engine_.params, stones, turn);
    limits.stop_when_decided = true;
    search_->set_position(*position);
    const SearchResult result = search_->run(limits);
    if (!result.ok) return {false, "the network could not evaluate the position"};
    if (should_resign(color, result)) {
        setup_.log.write(std::string("genmove ") + color + ": resign (lost for " +
                         std::to_string(losing_turns_[color == 'B' ? 0 : 1]) + " turns)");
        return {true, "resign"};
    }
    const std::string move = vertex_of_point(result.chosen_move);
    // The engine's move is recorded here; the client does not send it back with play.
    game_.moves.emplace_back(color, move);
    char line[160];
    std::snprintf(line, sizeof line, "genmove %c: %s, %lld visits in %.2f s, win rate %.3f", color,
                  move.c_str(), static_cast<long long>(result.root.visits), result.seconds,
                  result.root.winrate);
    setup_.log.write(line);
    return {true, move};
}

std::optional<SearchGtpFrontend::Count> SearchGtpFrontend::count() {
    const char to_move = next_to_move();
    // An ended game is read on the board as it stood before the closing passes.
    PositionRecord board = game_;
    // Takes off any number of closing passes, one included, and stops at the handicap stones. A
    // game still in progress has none and is read as it stands.
    while (static_cast<int>(board.moves.size()) > setup_stones_ &&
           board.moves.back().second == "pass") {
        board.moves.pop_back();
    }
    // The turn is worked out again on the shortened list: after Black D4, White pass, Black pass,
    // the last entry left is Black's, so White reads the board. With no moves left, the side found
    // above is used.
    const char reading_side = static_cast<int>(board.moves.size()) > setup_stones_
                                  ? (board.moves.back().first == 'B' ? 'W' : 'B')
                                  : to_move;
    auto position = replay_record(board, setup_stones_, rules_, reading_side).position;
    if (!position) return std::nullopt;
    // A separate search leaves the tree and the limits of search_ untouched, so asking for a score
    // in mid-game does not disturb the next genmove.
    Search reader(*engine_.evaluator, engine_.params);
    SearchParams params = engine_.params;
    // Caps the reading at 200 visits; a configuration with 50 keeps 50.
    params.max_visits = std::min<std::int64_t>(params.max_visits, 200);
    params.max_playouts = params.max_visits;
    reader.set_params(params);
    reader.set_position(*position);
    const SearchResult result = reader.run();
    if (!result.ok) return std::nullopt;
    std::array<float, kPoints> black{};
    for (int p = 0; p < kPoints; ++p) {
        const float own = result.ownership[static_cast<std::size_t>(p)];
        // Turned to Black's view as count_from_ownership expects; the search reports from the side
        // to move.
        black[static_cast<std::size_t>(p)] = position->to_move() == Color::White ? -own : own;
    }
    return Count{*position, count_from_ownership(*position, black)};
}

GtpAnswer SearchGtpFrontend::final_score() {
    auto counted = count();
    if (!counted) return {false, "the game could not be counted"};
    return {true, score_text(counted->count.lead_black)};
}

GtpAnswer SearchGtpFrontend::final_status_list(const std::string& status) {
    // An unknown status is turned away before count spends a search on it.
    if (status != "alive" && status != "dead" && status != "seki" && status != "black_territory" &&
        status != "white_territory" && status != "dame") {
        return {false, "invalid status"};
    }
    auto counted = count();
    if (!counted) return {false, "the game could not be counted"};
    std::string text;
    for (int p = 0; p < kPoints; ++p) {
        const Color stone = counted->position.stone(p);
        const bool dead = counted->count.dead[static_cast<std::size_t>(p)];
        const double owner = counted->count.ownership[static_cast<std::size_t>(p)];
        bool wanted = false;
        if (status == "alive") wanted = stone != Color::Empty && !dead;
        if (status == "dead") wanted = stone != Color::Empty && dead;
        // A dead stone's point is territory too: a dead white stone in Black's area is listed
        // under both "dead" and "black_territory".
        if (status == "black_territory") wanted = (stone == Color::Empty || dead) && owner > 0;
        if (status == "white_territory") wanted = (stone == Color::Empty || dead) && owner < 0;
        // Comparing with exactly 0 works because the count stores 0 for a point neither side owns,
        // not a small estimate.
        if (status == "dame") wanted = stone == Color::Empty && owner == 0;
        if (wanted) text += (text.empty() ? "" : " ") + vertex_of_point(p);
    }
    return {true, text};
}

GtpAnswer SearchGtpFrontend::handicap(const std::string& name,
                                      const std::vector<std::string>& args) {
    // The two tests together pass only when the list and the handicap are both empty, so a
    // handicap can be neither added to a game nor given twice.
    if (static_cast<int>(game_.moves.size()) != setup_stones_ || setup_stones_ > 0) {
        return {false, "board not empty"};
    }
    std::vector<std::string> stones;
    if (name == "set_free_handicap") {
        for (const auto& a : args) {
            const int point = point_of_vertex(a);
            if (point < 0 || point == kPassIndex) return {false, "bad vertex list"};
            stones.push_back(vertex_of_point(point));
        }
    } else {
        // place_free_handicap also comes this way and gets the fixed points for its number.
        const auto n = args.empty() ? std::nullopt : parse_gtp_number(args[0]);
        if (!n) return {false, "syntax error"};
        stones = fixed_handicap_vertices(static_cast<int>(*n));
        if (stones.empty()) return {false, "invalid number of stones"};
    }
    for (const auto& v : stones) game_.moves.emplace_back('B', v);
    // Must be set before current runs, or the stones would be replayed as ordinary moves instead
    // of as set-up. The replay is the test of the list, and a refusal empties the game again.
    setup_stones_ = static_cast<int>(stones.size());
    if (!current('W')) {
        game_.moves.clear();
        setup_stones_ = 0;
        return {false, "bad vertex list"};
    }
    std::string text;
    for (const auto& v : stones) text += (text.empty() ? "" : " ") + v;
    // Stones the client named are not repeated to it; stones chosen here must be, since the client
    // has to place them.
    return {true, name == "set_free_handicap" ? "" : text};
}

GtpAnswer SearchGtpFrontend::showboard() const {
    auto position = current(next_to_move());
    if (!position) return {false, "the game could not be replayed"};
    std::string text = "\n   A B C D E F G H J K L M N O P Q R S T";
    for (int y = 0; y < kBoardSize; ++y) {
        char row[8];
        // Row 0 is the top line, so the labels count down from the board size. A line break, two
        // digits and the end mark fit the buffer.
        std::snprintf(row, sizeof row, "\n%2d", kBoardSize - y);
        text += row;
        for (int x = 0; x < kBoardSize; ++x) {
            const Color c = position->stone(y * kBoardSize + x);
            text += c == Color::Black ? " X" : c == Color::White ? " O" : " .";
        }
    }
    return {true, text};
}

GtpAnswer SearchGtpFrontend::handle(const std::string& name, const std::vector<std::string>& args,
                                    bool& quit) {
    if (name == "protocol_version") return {true, "2"};
    if (name == "name") return {true, kAdapterName};
    if (name == "version") {
        if (!settings_.override_version.empty()) return {true, settings_.override_version};
        return {true,
                std::string(kAdapterVersion) + " (network " + engine_.network->info().name + ")"};
    }
    if (name == "known_command") return gtp_known_command(args);
    if (name == "list_commands") return gtp_list_commands();
    if (name == "quit") {
        quit = true;
        return {true, ""};
    }
    if (name == "boardsize") {
        // Text that is not a number reads as 0 and is refused like any other size but the one
        // built in.
        const int size = args.empty() ? 0 : std::atoi(args[0].c_str());
        if (size != kBoardSize) return {false, "unacceptable size"};
        game_.moves.clear();
        setup_stones_ = 0;
        return {true, ""};
    }
    if (name == "clear_board") {
        game_.moves.clear();
        setup_stones_ = 0;
        // The losing runs and the search tree belong to the old game and would otherwise carry
        // over into the new one.
        losing_turns_[0] = losing_turns_[1] = 0;
        search_->clear_tree();
        return {true, ""};
    }
    if (name == "komi") {
        auto komi = args.empty() ? std::nullopt : parse_gtp_number(args[0]);
        // Both -150 and 150 are accepted. A new komi holds for the whole game, moves already
        // played included, as the next replay uses it.
        if (!komi || !std::isfinite(*komi) || std::abs(*komi) > 150) return {false, "syntax error"};
        game_.komi = *komi;
        return {true, ""};
    }
    if (name == "play") return play(args);
    if (name == "undo") {
        // Handicap stones cannot be undone; the list stops shrinking at setup_stones_.
        if (static_cast<int>(game_.moves.size()) <= setup_stones_) return {false, "cannot undo"};
        game_.moves.pop_back();
        return {true, ""};
    }
    if (name == "genmove") {
        auto color = args.empty() ? std::nullopt : parse_gtp_color(args[0]);
        if (!color) {
            return {false, "Could not parse color: '" + (args.empty() ? "" : args[0]) + "'"};
        }
        return genmove(*color);
    }
    if (name == "time_settings") return clock_.time_settings(args);
    if (name == "kgs-time_settings") return clock_.kgs_time_settings(args);
    if (name == "time_left") return clock_.time_left(args);
    if (name == "showboard") return showboard();
    if (name == "final_score") return final_score();
    if (name == "final_status_list") {
        if (args.empty()) return {false, "syntax error"};
        return final_status_list(lower_ascii(args[0]));
    }
    if (name == "fixed_handicap" || name == "place_free_handicap" || name == "set_free_handicap") {
        return handicap(name, args);
    }
    return {false, "unknown command"};
}

int SearchGtpFrontend::run(std::istream& in, std::ostream& out) {
    setup_.log.write("GTP ready, network " + engine_.network->info().name + ", " +
                     std::to_string(engine_.params.num_threads) + " search thread(s)");
    serve_gtp(
        in, out,
        [this](const std::string& name, const std::vector<std::string>& args, bool& quit) {
            return handle(name, args, quit);
        },
        gtp_communication_log(setup_, settings_));
    return 0;
}

}  // namespace jorvo::go_engine
