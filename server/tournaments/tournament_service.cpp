/*
 * Runs knock-out tournaments from entry to champion on top of the storage, which holds all their
 * state. Starting one shuffles the entrants and draws round 1; each reported result is then
 * stored, after which the bracket is read again and the games that have become known are drawn,
 * until the final names a champion. The bracket rules come from the helpers in bracket.h, which
 * work on the matches loaded here. Operator-style actions answer with a TournamentStep holding
 * success, a text and perhaps a champion, while queries answer with nullopt when the storage
 * fails.
 */
#include "tournaments/tournament_service.h"

#include <sodium.h>

#include <chrono>
#include <regex>

#include "logs/server_log.h"
#include "tournaments/bracket.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.tournaments");
    return channel;
}

// Wall-clock time rather than a steady clock, because the value is stored as a date and must keep
// its meaning after a restart.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Logs the outcome and returns it, so a public action that ends in step() leaves exactly one log
// line. The champion is left empty; decide() fills it in afterwards.
TournamentStep step(bool ok, std::string text) {
    if (ok) {
        log()->info("{}", text);
    } else {
        log()->warn("{}", text);
    }
    return {ok, std::move(text), {}};
}

// The number of entrants is passed in because the tournament row does not carry it.
nlohmann::json tournament_json(const Tournament& tournament, std::size_t entrants) {
    return {{"id", tournament.id},
            {"name_prefix", tournament.terms.name_prefix},
            {"status", to_text(tournament.status)},
            // Seconds, whatever the name says: clients read it so.
            {"match_main_min", tournament.terms.main_time_s},
            {"match_byoyomi_sec", tournament.terms.byoyomi_s},
            {"match_byoyomi_count", tournament.terms.byoyomi_count},
            {"match_komi", tournament.terms.komi},
            {"round", tournament.current_round},
            {"total_rounds", tournament.total_rounds},
            {"scheduled_at", tournament.scheduled_at},
            {"entrants", entrants}};
}

}  // namespace

// Checks the shape, not the calendar. "2030-01-05T19:00" and "2030-01-05T19:00:30.5+09:00" pass,
// "2030-01-05" does not. Empty text passes too and stands for no date given.
bool is_valid_schedule_text(const std::string& text) {
    static const std::regex pattern(
        R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,6})?)?(Z|[+-]\d{2}:\d{2})?)");
    return text.empty() || std::regex_match(text, pattern);
}

TournamentService::TournamentService(Storage& storage) : storage_(storage) {}

std::optional<nlohmann::json> TournamentService::active_json() {
    auto open = storage_.open_tournaments();
    if (open.failed) return std::nullopt;
    auto list = nlohmann::json::array();
    for (const auto& tournament : *open.value) {
        auto entries = storage_.tournament_entries(tournament.id);
        // One failed count gives up the whole answer, so a caller does not take a shortened list
        // for the full one.
        if (entries.failed) return std::nullopt;
        list.push_back(tournament_json(tournament, entries.value->size()));
    }
    return nlohmann::json{{"success", true}, {"tournaments", list}};
}

// Searches from the newest round back. The pointer leads into `rounds`, so the caller must keep
// that vector alive and unchanged while using it. nullptr means the user has no match in it.
const TournamentMatch* latest_match_of(const std::vector<std::vector<TournamentMatch>>& rounds,
                                       std::int64_t user_id) {
    for (auto round = rounds.rbegin(); round != rounds.rend(); ++round) {
        for (const auto& match : *round) {
            if (match.black_id == user_id || match.white_id == user_id) return &match;
        }
    }
    return nullptr;
}

// Index r of the result holds round r + 1, the layout the bracket helpers expect. Before the first
// draw current_round is 0 and the result is an empty list, which is not a failure.
std::optional<std::vector<std::vector<TournamentMatch>>> TournamentService::all_rounds(
    const Tournament& tournament) {
    std::vector<std::vector<TournamentMatch>> rounds;
    for (int round = 1; round <= tournament.current_round; ++round) {
        auto matches = storage_.tournament_matches(tournament.id, round);
        // Skipping an unreadable round would shift the later ones to wrong indexes, so the whole
        // load fails.
        if (matches.failed || !matches.value) return std::nullopt;
        rounds.push_back(std::move(*matches.value));
    }
    return rounds;
}

// Describes the next or current game of a player in the first running tournament where they are
// still in. nullopt means the storage failed; a status with `participant` unset means the player
// is in none.
std::optional<ParticipantStatus> TournamentService::participant_status(const std::string& handle) {
    ParticipantStatus status;
    auto open = storage_.open_tournaments();
    if (open.failed) return std::nullopt;
    for (const auto& tournament : *open.value) {
        if (tournament.status != TournamentStatus::Running) continue;
        auto entries = storage_.tournament_entries(tournament.id);
        if (entries.failed) return std::nullopt;
        std::int64_t user_id = 0;
        for (const auto& entry : *entries.value) {
            // A player knocked out here may still be in another running tournament, so the search
            // goes on.
            if (entry.handle_name == handle && entry.eliminated_in_round == 0) {
                user_id = entry.user_id;
            }
        }
        if (user_id == 0) continue;
        auto rounds = all_rounds(tournament);
        if (!rounds) return std::nullopt;
        status.participant = true;
        status.tournament_id = tournament.id;
        status.round = tournament.current_round;
        if (const auto* match = latest_match_of(*rounds, user_id)) {
            status.round = match->round;
            if (match->winner_id == user_id) {
                // Through already (a win or a bye): the round ahead is the one to play.
                status.round += 1;
            } else {
                // The opponent is filled in only for a match the player has not won. record_game()
                // compares this name to tell whether a game belongs to the bracket.
                const bool black = match->black_id == user_id;
                status.opponent = black ? match->white_name : match->black_name;
            }
        }
        // Counts the round to be played as well: in round 2 of 3 there are 3 - 2 + 1 = 2 wins left
        // to the title.
        status.wins_left = tournament.total_rounds - status.round + 1;
        // The tournament keeps the start of its latest round only.
        if (status.round == tournament.current_round) status.scheduled_at = tournament.scheduled_at;
        return status;
    }
    return status;
}

// Zero times are accepted; only negative ones and an empty name are refused before anything is
// stored.
TournamentStep TournamentService::create(const TournamentTerms& terms) {
    if (terms.name_prefix.empty() || terms.main_time_s < 0 || terms.byoyomi_s < 0 ||
        terms.byoyomi_count < 0) {
        return step(false, "A tournament needs a name and non-negative times");
    }
    auto id = storage_.create_tournament(terms, now_seconds());
    if (id.failed || !id.value) return step(false, "The tournament could not be stored");
    return step(true, "Tournament " + std::to_string(*id.value) + " created: " + terms.name_prefix);
}

TournamentStep TournamentService::enter(std::int64_t tournament_id, const std::string& handle) {
    auto user = storage_.find_user(handle);
    if (user.failed) return step(false, "Storage failure");
    if (!user.value) return step(false, "No account named " + handle);
    switch (storage_.enter_tournament(tournament_id, user.value->id)) {
        case EntryResult::Entered:
            return step(true, handle + " entered");
        // Entering twice counts as success, so a repeated request does no harm.
        case EntryResult::AlreadyEntered:
            return step(true, handle + " was entered already");
        case EntryResult::Closed:
            return step(false,
                        "Tournament " + std::to_string(tournament_id) + " does not take entries");
        case EntryResult::Failed:
            break;
    }
    return step(false, "Storage failure");
}

// Moves a tournament out of registration by drawing round 1 and fixing the number of rounds.
// Everything is checked before draw_round, the one call here that writes. Pairs of later rounds
// are left to advance(), which runs after a result is recorded.
TournamentStep TournamentService::start(std::int64_t tournament_id,
                                        const std::string& scheduled_at) {
    if (!is_valid_schedule_text(scheduled_at)) return step(false, "Bad date and time");
    auto tournament = storage_.tournament(tournament_id);
    if (tournament.failed) return step(false, "Storage failure");
    // An unknown id and a tournament past registration get the same answer.
    if (!tournament.value || tournament.value->status != TournamentStatus::Registration) {
        return step(false,
                    "No tournament in registration with id " + std::to_string(tournament_id));
    }
    auto entries = storage_.tournament_entries(tournament_id);
    if (entries.failed) return step(false, "Storage failure");
    if (entries.value->size() < 2) return step(false, "A tournament needs two entrants");
    std::vector<std::int64_t> players;
    for (const auto& entry : *entries.value) players.push_back(entry.user_id);
    // randombytes_uniform is libsodium's unbiased draw from 0 to n - 1, just the range shuffled()
    // asks for.
    const auto order = shuffled(players, [](std::uint32_t n) { return randombytes_uniform(n); });
    const int rounds = rounds_for(static_cast<int>(players.size()));
    // Five entrants give three pairs, the last one a bye with second id 0, and 3 rounds.
    if (!storage_.draw_round(tournament_id, 1, rounds, pair_in_order(order), scheduled_at)) {
        return step(false, "Storage failure");
    }
    return step(true, "Tournament " + std::to_string(tournament_id) +
                          " started: " + std::to_string(players.size()) + " players, " +
                          std::to_string(rounds) + " rounds");
}

TournamentStep TournamentService::record_win(std::int64_t tournament_id, const std::string& winner,
                                             const std::string& next_scheduled_at) {
    return decide(tournament_id, winner, true, next_scheduled_at);
}

TournamentStep TournamentService::record_loss(std::int64_t tournament_id, const std::string& loser,
                                              const std::string& next_scheduled_at) {
    return decide(tournament_id, loser, false, next_scheduled_at);
}

// Takes the result of a finished game by its two players and finds the tournament through black's
// status. Colours need not match the bracket: the opponent is looked up by name whichever side
// black has there. The status is read before decide() takes its lock, but decide() loads the
// matches again under it.
TournamentStep TournamentService::record_game(const std::string& black, const std::string& white,
                                              bool black_won) {
    auto status = participant_status(black);
    if (!status) return step(false, "Storage failure");
    // A player who is through and waits for the next pair has no opponent filled in, so a further
    // game between the same two is not counted.
    if (!status->participant || status->opponent != white) {
        return step(false, black + " and " + white + " have no undecided tournament game");
    }
    return decide(status->tournament_id, black_won ? black : white, true, "");
}

// Stores the result of a player's undecided game, then lets advance() draw what follows from it.
// `is_winner` tells whether `handle` won or lost, so one search serves both kinds of report.
TournamentStep TournamentService::decide(std::int64_t tournament_id, const std::string& handle,
                                         bool is_winner, const std::string& next_scheduled_at) {
    if (!is_valid_schedule_text(next_scheduled_at)) return step(false, "Bad date and time");
    // Held over reading, deciding and drawing. Without it two results arriving together could both
    // find the same next pair undrawn and draw it twice. advance() relies on this lock and does
    // not take it itself.
    std::lock_guard one_at_a_time(steps_);
    auto tournament = storage_.tournament(tournament_id);
    if (tournament.failed) return step(false, "Storage failure");
    if (!tournament.value || tournament.value->status != TournamentStatus::Running) {
        return step(false, "No running tournament with id " + std::to_string(tournament_id));
    }
    auto rounds = all_rounds(*tournament.value);
    if (!rounds) return step(false, "Storage failure");
    for (auto round = rounds->rbegin(); round != rounds->rend(); ++round) {
        for (const auto& match : *round) {
            // Byes have no white player and nothing to report, so they are passed over along with
            // decided games.
            if (match.winner_id != 0 || match.white_id == 0) continue;
            const bool black = match.black_name == handle;
            const bool white = match.white_name == handle;
            if (!black && !white) continue;
            // True when black reports a win or white reports a loss. For a loss by white both
            // sides are false, hence equal, and black's id is taken.
            const auto winner_id = (black == is_winner) ? match.black_id : match.white_id;
            // Must be stored before advance(), which works from what it reads back and not from
            // `rounds`.
            if (!storage_.decide_match(match.id, winner_id)) return step(false, "Storage failure");
            const auto& winner_name =
                winner_id == match.black_id ? match.black_name : match.white_name;
            // If this fails, the decided match stays stored; the answer then names the winner but
            // is not ok.
            auto result = advance(tournament_id, next_scheduled_at);
            result.text =
                winner_name + " wins round " + std::to_string(match.round) + ". " + result.text;
            // advance() does not log, so the joined text is logged here once. step() returns no
            // champion, so it is copied over.
            auto logged = step(result.ok, result.text);
            logged.champion = result.champion;
            return logged;
        }
    }
    return step(false, handle + " has no undecided game in the running tournament");
}

// Draws each game whose two players are known, or closes the tournament when the final is decided.
// Call it with `steps_` held. After a failure part way, the games already drawn stay, and a later
// call picks up the rest because pairs_ready() leaves out drawn pairs.
TournamentStep TournamentService::advance(std::int64_t tournament_id,
                                          const std::string& next_scheduled_at) {
    std::string drawn;
    // A bye is decided as it is drawn and may make the next pair known at once.
    for (int pass = 0; pass < 64; ++pass) {
        auto tournament = storage_.tournament(tournament_id);
        if (tournament.failed || !tournament.value) return {false, "Storage failure", {}};
        auto rounds = all_rounds(*tournament.value);
        if (!rounds) return {false, "Storage failure", {}};
        // Comes before the search for pairs, since an empty list of pairs would otherwise read as
        // a round still going on.
        if (const auto champion = champion_of(*rounds); champion != 0) {
            if (!storage_.set_tournament_status(tournament_id, TournamentStatus::Finished)) {
                return {false, "Storage failure", {}};
            }
            std::string name;
            // The final is the last round loaded, and its match carries the champion's name as
            // well as the id.
            for (const auto& match : rounds->back()) {
                if (match.winner_id != champion) continue;
                name = champion == match.black_id ? match.black_name : match.white_name;
            }
            return {true, drawn + "The tournament is finished: " + name + " takes the title", name};
        }
        const auto ready = pairs_ready(*rounds);
        if (ready.empty()) {
            return {true, drawn.empty() ? std::string("The round goes on") : drawn, {}};
        }
        for (const auto& pair : ready) {
            // Pairs go in one at a time, as those of one pass can belong to different rounds. The
            // total fixed at the start is handed back unchanged.
            if (!storage_.draw_round(tournament_id, pair.round, tournament.value->total_rounds,
                                     {{pair.black, pair.white}}, next_scheduled_at)) {
                return {false, "Storage failure", {}};
            }
            drawn += "A game of round " + std::to_string(pair.round) + " drawn. ";
        }
    }
    return {false, "The bracket does not settle", {}};
}

TournamentStep TournamentService::schedule(std::int64_t tournament_id,
                                           const std::string& scheduled_at) {
    if (!is_valid_schedule_text(scheduled_at)) return step(false, "Bad date and time");
    if (!storage_.set_tournament_schedule(tournament_id, scheduled_at)) {
        return step(false, "No tournament with id " + std::to_string(tournament_id));
    }
    return step(true,
                "Tournament " + std::to_string(tournament_id) + " scheduled at " + scheduled_at);
}

TournamentStep TournamentService::cancel(std::int64_t tournament_id) {
    if (!storage_.set_tournament_status(tournament_id, TournamentStatus::Cancelled)) {
        return step(false, "No tournament with id " + std::to_string(tournament_id));
    }
    return step(true, "Tournament " + std::to_string(tournament_id) + " cancelled");
}

// One line per tournament with tab-separated fields, the champion last and only when finished.
// Failing to list the tournaments gives nullopt; a failure on a single one just leaves its line
// poorer.
std::optional<std::string> TournamentService::describe_all() {
    auto all = storage_.all_tournaments();
    if (all.failed) return std::nullopt;
    std::string text;
    for (const auto& tournament : *all.value) {
        auto entries = storage_.tournament_entries(tournament.id);
        // Entries that could not be read show as 0 entrants.
        const auto count = entries.value ? entries.value->size() : 0;
        std::string champion;
        if (tournament.status == TournamentStatus::Finished) {
            if (auto rounds = all_rounds(tournament)) {
                const auto id = champion_of(*rounds);
                // value_or gives an empty list when the entries are missing, so the line goes out
                // without a champion.
                for (const auto& entry : entries.value.value_or(std::vector<TournamentEntry>{})) {
                    if (entry.user_id == id) champion = "\tchampion " + entry.handle_name;
                }
            }
        }
        text += std::to_string(tournament.id) + "\t" + to_text(tournament.status) + "\t" +
                tournament.terms.name_prefix + "\tround " +
                std::to_string(tournament.current_round) + "/" +
                std::to_string(tournament.total_rounds) + "\t" + std::to_string(count) +
                " entrants\t" + tournament.scheduled_at + champion + "\n";
    }
    return text;
}

}  // namespace jorvo::server
