#pragma once
// Plain rows exchanged with the storage. Times are seconds since the Unix epoch.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jorvo::server {

// The answer of a lookup: `failed` when the storage could not answer, else the row if any.
template <class T>
struct Lookup {
    bool failed = false;
    std::optional<T> value;

    static Lookup failure() { return {true, std::nullopt}; }
};

struct UserRecord {
    std::int64_t id = 0;
    std::string handle_name;
    std::string real_name;
    std::string email;
    std::string password_hash;
    std::string rank;
    double elo = 0;
    std::string language = "ja";
    bool is_bot = false;
    int games = 0;
    int wins = 0;
    int losses = 0;
    int draws = 0;
    std::int64_t created_at = 0;
};

enum class CreateResult { Created, Taken, Failed };

enum class RatingOutcome { None, Win, Loss, Draw };

// A login token as the storage knows it.
struct TokenOwner {
    std::int64_t user_id = 0;
    std::int64_t expires_at = 0;
};

// One player's rating change from a game the server saw end. The server computes it; a
// client's report of its own new rating is only compared with the last one kept.
struct GameRating {
    std::string handle_name;
    std::string opponent;
    double old_elo = 0;
    double new_elo = 0;
    RatingOutcome outcome = RatingOutcome::None;
    std::int64_t rated_at = 0;
};

enum class CodePurpose { PasswordReset, EmailChange };

struct OneTimeCode {
    std::int64_t user_id = 0;
    CodePurpose purpose = CodePurpose::PasswordReset;
    std::string code_hash;  // hex
    std::string salt;       // hex
    std::string payload;    // the new address of an e-mail change
    std::int64_t expires_at = 0;
    int tries_left = 0;
};

// How many codes one account may be sent for one purpose, and how many guesses it may make at
// them, within one window: a new code replaces the old one but brings no new guesses.
struct CodeAllowance {
    std::int64_t window_s = 24 * 3600;
    int codes = 5;
    int guesses = 10;
};
enum class StoreCodeResult { Stored, TooMany, Failed };

// One attempt at a code, taken before the code is compared so that parallel guesses cannot
// exceed the allowance.
enum class AttemptState { Granted, NoCode, Expired, Exhausted, Failed };
struct CodeAttempt {
    AttemptState state = AttemptState::Failed;
    OneTimeCode code;
};

// UI settings of one user: combined key to the JSON text of the value, or null.
using UiSettingsMap = std::map<std::string, std::optional<std::string>>;
enum class UiWriteResult { Stored, TooMany, Failed };

struct NewGameRecord {
    std::string black_name;
    std::string white_name;
    std::string black_rank;
    std::string white_rank;
    std::string result;
    double komi = 7.5;
    std::string sgf;
    std::int64_t recorded_at = 0;
    std::string kind = "normal";  // "tournament" for a tournament game
};

struct GameRecord : NewGameRecord {
    std::int64_t id = 0;
};

// A game between people as it stands while it runs, kept so that a server started again on the
// same data, or another process of the service, carries it on. `state` is the game itself as
// the real-time side writes it (terms, seats, moves, clocks); the storage keeps it as text.
struct RunningGame {
    std::int64_t number = 0;  // the game's number in the service
    std::string owner;        // the process that runs it; empty: free for any process to take
    std::string black_name;
    std::string white_name;
    std::string state;
    std::int64_t saved_at = 0;
};

enum class TournamentStatus { Registration, Running, Finished, Cancelled };

struct TournamentTerms {
    std::string name_prefix;
    int main_time_s = 600;
    int byoyomi_s = 30;
    int byoyomi_count = 5;
    double komi = 6.5;
};

struct Tournament {
    std::int64_t id = 0;
    TournamentTerms terms;
    TournamentStatus status = TournamentStatus::Registration;
    int current_round = 0;     // 0 before the first draw
    int total_rounds = 0;      // fixed by the first draw
    std::string scheduled_at;  // ISO 8601 start of the current round, may be empty
    std::int64_t created_at = 0;
};

struct TournamentEntry {
    std::int64_t user_id = 0;
    std::string handle_name;
    int eliminated_in_round = 0;  // 0 while still in
};

struct TournamentMatch {
    std::int64_t id = 0;
    int round = 0;
    std::int64_t black_id = 0;
    std::int64_t white_id = 0;   // 0: a bye, black goes through
    std::int64_t winner_id = 0;  // 0 while undecided
    std::string black_name;
    std::string white_name;
};

enum class EntryResult { Entered, AlreadyEntered, Closed, Failed };

// One round's pairings; a pair with second 0 is a bye.
using RoundDraw = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::string to_text(TournamentStatus status);
std::optional<TournamentStatus> tournament_status_from_text(const std::string& text);
std::string to_text(CodePurpose purpose);
std::string to_text(RatingOutcome outcome);  // "win", "loss", "draw" or ""
std::optional<RatingOutcome> rating_outcome_from_text(const std::string& text);
// A game's rating change applied to the rating stored now: the game's own change
// (`new_elo` - `old_elo`), never below the lowest rating. Another game of the player rated
// meanwhile keeps its own change that way.
double rating_after_change(double stored, const GameRating& change);

}  // namespace jorvo::server
