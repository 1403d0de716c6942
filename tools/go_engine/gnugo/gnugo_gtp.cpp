/*
 * Reads GTP commands, answers some from its own state and passes the others to a GNU Go process.
 * Two records carry the state: the game as played and what the process holds. Before a command is
 * forwarded they are compared, and a difference, as after a restart, is replayed first. Commands
 * that change the board update both records once GNU Go has accepted them. Scores and status lists
 * come from the adapter's own count, and resignation from judgements delivered by a separate
 * watch.
 */
#include "gnugo_gtp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

namespace jorvo::go_engine {

namespace {

std::string lower(const std::string& s) {
    return lower_ascii(s);
}

std::optional<char> parse_color(const std::string& text) {
    return parse_gtp_color(text);
}

std::optional<double> parse_number(const std::string& text) {
    return parse_gtp_number(text);
}

}  // namespace

GnuGoGtpFrontend::GnuGoGtpFrontend(EngineSetup& setup, GtpSettings settings)
    : setup_(setup), settings_(std::move(settings)) {}

// Keeps a living process and otherwise starts a new one with an empty record, which makes the next
// forward or count replay the game. The game record is not touched here.
bool GnuGoGtpFrontend::ensure_session() {
    if (session_ && session_->alive()) return true;
    std::string error;
    session_ = GnuGoSession::start(setup_.gnugo, settings_.level, settings_.rules, &error);
    if (!session_) {
        setup_.log.write(error);
        return false;
    }
    on_engine_ = PositionRecord{};
    on_engine_.komi = -1;  // unknown until sent
    // Asked once and kept across restarts; a failed query is stored as "?" and not repeated.
    if (gnugo_version_.empty()) {
        auto version = session_->command("version");
        gnugo_version_ = version.ok() ? version.text : "?";
    }
    return true;
}

// Leaves both records unchanged by the command itself. A caller whose command alters the board
// must apply the same change to game_ and on_engine_ after success, or the next call would see a
// difference that isn't there or miss a real one.
GtpAnswer GnuGoGtpFrontend::forward(const std::string& command) {
    if (!ensure_session()) return {false, "GNU Go could not be started"};
    // A GNU Go that was restarted is first brought back to the game.
    if (!(on_engine_ == game_) && !sync_position(*session_, on_engine_, game_).ok) {
        return {false, "GNU Go could not replay the game"};
    }
    auto reply = session_->command(command);
    // A dead or silent process gets a fixed message, while a refusal falls through and keeps GNU
    // Go's own text with ok set to false.
    if (reply.status == GtpReply::Status::Dead || reply.status == GtpReply::Status::TimedOut) {
        return {false, "GNU Go stopped answering"};
    }
    return {reply.ok(), reply.text};
}

// Syncs the same way as forward, because count_game requires the session to hold exactly this
// game.
std::optional<GameCount> GnuGoGtpFrontend::count() {
    if (!ensure_session()) return std::nullopt;
    if (!(on_engine_ == game_) && !sync_position(*session_, on_engine_, game_).ok) {
        return std::nullopt;
    }
    return count_game(*session_, game_);
}

GtpAnswer GnuGoGtpFrontend::final_score() {
    auto counted = count();
    if (!counted) return {false, "GNU Go could not count the game"};
    return {true, score_text(counted->count.lead_black)};
}

// Filters the counted board with one test per status name and joins the matching vertices with
// spaces. No match gives a successful empty answer, as seki does by design.
GtpAnswer GnuGoGtpFrontend::final_status_list(const std::string& status) {
    using Wanted = bool (*)(int stone, bool dead, double owner);
    static const std::vector<std::pair<std::string, Wanted>> kLists = {
        {"alive", [](int stone, bool dead, double) { return stone != 0 && !dead; }},
        {"dead", [](int stone, bool dead, double) { return stone != 0 && dead; }},
        // Groups in seki count as alive here, and their shared liberties as dame.
        {"seki", [](int, bool, double) { return false; }},
        {"black_territory", [](int stone, bool, double owner) { return stone == 0 && owner > 0; }},
        {"white_territory", [](int stone, bool, double owner) { return stone == 0 && owner < 0; }},
        {"dame", [](int stone, bool, double owner) { return stone == 0 && owner == 0; }},
    };
    // The name is looked up before counting, so an unknown status is refused without any work by
    // GNU Go.
    auto list = std::find_if(kLists.begin(), kLists.end(),
                             [&](const auto& entry) { return entry.first == status; });
    if (list == kLists.end()) return {false, "invalid status"};
    auto counted = count();
    if (!counted) return {false, "GNU Go could not count the game"};
    std::string text;
    for (std::size_t i = 0; i < counted->stones.size(); ++i) {
        if (!list->second(counted->stones[i], counted->dead[i], counted->count.ownership[i])) {
            continue;
        }
        text += (text.empty() ? "" : " ") + index_vertex(static_cast<int>(i), game_.size);
    }
    return {true, text};
}

// Resignation needs a run of losing judgements, tracked separately for Black (index 0) and White
// (index 1). Returns false whenever there is no new judgement, whatever the length of the run.
bool GnuGoGtpFrontend::should_resign(char color) {
    if (!settings_.allow_resignation || !watch_) return false;
    auto judgement = watch_->latest();
    const int side = color == 'B' ? 0 : 1;
    // The sequence number makes one judgement count once per side; otherwise a slow watch would
    // let the same reading lengthen the run on several turns.
    if (!judgement || judgement->sequence == last_judgement_[side]) return false;
    last_judgement_[side] = judgement->sequence;
    const double area = static_cast<double>(game_.size * game_.size);
    // With 0.25 moves per point on a 19x19 board the bound is 90.25, so resignation is possible
    // from 91 recorded moves on. A judgement seen earlier is used up without touching the run.
    if (static_cast<double>(game_.moves.size()) <
        settings_.resign_min_moves_per_board_area * area) {
        return false;
    }
    const double lead = color == 'B' ? judgement->lead_black : -judgement->lead_black;
    const double winrate = color == 'B' ? judgement->winrate_black : 1 - judgement->winrate_black;
    // The win rate is mapped from 0..1 to -1..1 before the comparison: at a threshold of -0.9, a
    // win rate of 0.04 gives -0.92 and passes. The score deficit must be large enough as well.
    const bool losing = 2 * winrate - 1 < settings_.resign_threshold &&
                        -lead >= settings_.resign_min_score_difference;
    // One judgement that isn't losing sets the run back to zero.
    losing_turns_[side] = losing ? losing_turns_[side] + 1 : 0;
    return losing_turns_[side] >= settings_.resign_consec_turns;
}

// A resignation is answered without asking GNU Go and is not added to the game.
GtpAnswer GnuGoGtpFrontend::genmove(char color) {
    if (should_resign(color)) {
        setup_.log.write(std::string("genmove ") + color + ": resign (lost for " +
                         std::to_string(losing_turns_[color == 'B' ? 0 : 1]) + " turns)");
        return {true, "resign"};
    }
    GtpAnswer answer = forward(std::string("genmove ") + (color == 'B' ? "black" : "white"));
    if (!answer.ok) return answer;
    std::string move = normalize_move(answer.text);
    game_.moves.emplace_back(color, move);
    // GNU Go has already played the move on its own board, so it is recorded on both sides and not
    // sent again.
    on_engine_.moves.emplace_back(color, move);
    setup_.log.write(std::string("genmove ") + color + " at GNU Go level " +
                     std::to_string(settings_.level) + ": " + move);
    // Posted after the move is recorded, so the watch gets the position the opponent now faces.
    if (watch_) watch_->post(game_);
    return {true, move};
}

// Tries the names in turn; a name that matches nothing ends in "unknown command" at the bottom.
GtpAnswer GnuGoGtpFrontend::handle(const std::string& name, const std::vector<std::string>& args,
                                   bool& quit) {
    if (name == "protocol_version") return {true, "2"};
    if (name == "name") return {true, "GNU Go (via jorvo_go_engine)"};
    if (name == "version") {
        if (!settings_.override_version.empty()) return {true, settings_.override_version};
        ensure_session();
        return {true, "GNU Go " + gnugo_version_ + " (jorvo_go_engine " + kAdapterVersion + ")"};
    }
    if (name == "known_command") return gtp_known_command(args);
    if (name == "list_commands") return gtp_list_commands();
    if (name == "quit") {
        quit = true;
        return {true, ""};
    }
    if (name == "boardsize") {
        int size = args.empty() ? 0 : std::atoi(args[0].c_str());
        // A missing or non-numeric argument has become 0 by now and fails this range check too.
        if (size < 2 || size > 19) return {false, "unacceptable size"};
        GtpAnswer answer = forward("boardsize " + std::to_string(size));
        if (answer.ok) {
            // A new size empties the move lists but keeps komi. The engine's record keeps its own
            // komi value, so a difference there is still noticed later.
            game_ = PositionRecord{size, game_.komi, {}};
            on_engine_ = PositionRecord{size, on_engine_.komi, {}};
        }
        return answer;
    }
    if (name == "clear_board") {
        GtpAnswer answer = forward("clear_board");
        if (answer.ok) {
            game_.moves.clear();
            on_engine_.moves.clear();
        }
        return answer;
    }
    if (name == "komi") {
        auto komi = args.empty() ? std::nullopt : parse_number(args[0]);
        if (!komi) return {false, "syntax error"};
        GtpAnswer answer = forward("komi " + format_number(*komi));
        if (answer.ok) game_.komi = on_engine_.komi = *komi;
        return answer;
    }
    if (name == "play") {
        if (args.size() < 2)
            return {false, "Expected two arguments for play but got '" +
                               (args.empty() ? std::string() : args[0]) + "'"};
        auto color = parse_color(args[0]);
        if (!color) return {false, "Could not parse color: '" + args[0] + "'"};
        std::string vertex = normalize_move(args[1]);
        // Vertices off the current board are turned away here, before GNU Go sees them; a pass has
        // no index and is let through.
        if (vertex != "pass" && vertex_index(vertex, game_.size) < 0) {
            return {false, "Could not parse vertex: '" + args[1] + "'"};
        }
        GtpAnswer answer = forward(std::string("play ") + *color + " " + vertex);
        if (!answer.ok) return {false, "illegal move"};
        game_.moves.emplace_back(*color, vertex);
        on_engine_.moves.emplace_back(*color, vertex);
        return answer;
    }
    if (name == "undo") {
        GtpAnswer answer = forward("undo");
        // A successful forward means both records were equal, so a move in game_ guarantees one in
        // on_engine_ to remove. Without recorded moves, both stay as they are.
        if (answer.ok && !game_.moves.empty()) {
            game_.moves.pop_back();
            on_engine_.moves.pop_back();
        }
        return answer.ok ? answer : GtpAnswer{false, "cannot undo"};
    }
    if (name == "genmove") {
        auto color = args.empty() ? std::nullopt : parse_color(args[0]);
        if (!color)
            return {false, "Could not parse color: '" + (args.empty() ? "" : args[0]) + "'"};
        return genmove(*color);
    }
    if (name == "time_settings") {
        if (args.size() < 3) return {false, "syntax error"};
        auto byo = parse_number(args[1]);
        auto stones = parse_number(args[2]);
        if (!parse_number(args[0]) || !byo || !stones) return {false, "syntax error"};
        // The times are checked but not passed to GNU Go; what is kept is whether overtime exists.
        // A period of 30 with 5 stones sets it, and a zero in either clears it. time_left relies
        // on this flag.
        has_overtime_ = *byo > 0 && *stones > 0;
        return {true, ""};
    }
    if (name == "kgs-time_settings") {
        if (args.empty()) return {false, "syntax error"};
        std::string kind = lower(args[0]);
        if (kind != "none" && kind != "absolute" && kind != "byoyomi" && kind != "canadian") {
            return {false, "syntax error"};
        }
        // Just the kind of time system matters here; the arguments after it are not examined.
        has_overtime_ = kind == "byoyomi" || kind == "canadian";
        return {true, ""};
    }
    if (name == "time_left") {
        if (args.size() < 3 || !parse_color(args[0]) || !parse_number(args[1]) ||
            !parse_number(args[2])) {
            return {false, "syntax error"};
        }
        // Stones left in a period make sense only with overtime, so a positive count is refused
        // unless earlier time settings announced one.
        if (*parse_number(args[2]) > 0 && !has_overtime_) {
            return {false,
                    "stones left in period is > 0 but the time control used does not have any "
                    "overtime periods"};
        }
        return {true, ""};
    }
    if (name == "showboard") return forward(name);
    if (name == "final_score") return final_score();
    if (name == "final_status_list") {
        if (args.empty()) return {false, "syntax error"};
        return final_status_list(lower(args[0]));
    }
    if (name == "fixed_handicap" || name == "place_free_handicap" || name == "set_free_handicap") {
        std::string command = name;
        for (const auto& a : args) command += " " + a;
        GtpAnswer answer = forward(command);
        if (answer.ok) {
            // set_free_handicap names its stones in the arguments, while the other two return the
            // chosen vertices in the reply. Either way they are stored as Black moves, so that a
            // restarted GNU Go gets them back through ordinary play commands.
            const auto stones = name == "set_free_handicap" ? args : split_tokens(answer.text);
            for (const auto& v : stones) {
                game_.moves.emplace_back('B', normalize_move(v));
                on_engine_.moves.emplace_back('B', normalize_move(v));
            }
        }
        return answer;
    }
    return {false, "unknown command"};
}

// Starts the watch if resignation is allowed, then GNU Go, and serves commands until the input is
// done. A failed first start ends the run with the abort exit code.
int GnuGoGtpFrontend::run(std::istream& in, std::ostream& out) {
    if (settings_.allow_resignation) {
        watch_ = std::make_unique<ResignWatch>(setup_.gnugo, settings_.level, settings_.rules);
    }
    if (!ensure_session()) {
        setup_.log.warn("Uncaught exception: GNU Go could not be started at " +
                        setup_.gnugo.string());
        return kAbortExitCode;
    }
    setup_.log.write("GTP ready, GNU Go level " + std::to_string(settings_.level) + ", " +
                     (settings_.rules.territory_scoring ? "territory" : "area") + " scoring");
    serve_gtp(
        in, out,
        [this](const std::string& name, const std::vector<std::string>& args, bool& quit) {
            return handle(name, args, quit);
        },
        gtp_communication_log(setup_, settings_));
    // The two-second limit keeps a process that no longer answers from holding up the exit; the
    // reply doesn't matter.
    if (session_) session_->command("quit", Clock::now() + std::chrono::seconds(2));
    return 0;
}

}  // namespace jorvo::go_engine
