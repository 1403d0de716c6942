#pragma once
// Everything the server keeps, behind one interface so that a larger deployment can put another
// database behind it. Implementations never throw: failures are logged and reported by result.
// All operations are safe to call from several threads at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage_types.h"

namespace jorvo::server {

class Storage {
  public:
    virtual ~Storage() = default;

    // Accounts.
    virtual Lookup<UserRecord> find_user(const std::string& handle_name) = 0;
    virtual Lookup<UserRecord> find_user_by_id(std::int64_t user_id) = 0;
    virtual CreateResult create_user(const UserRecord& user) = 0;
    virtual bool set_password_hash(std::int64_t user_id, const std::string& hash) = 0;
    virtual bool set_language(std::int64_t user_id, const std::string& language) = 0;
    virtual bool set_email(std::int64_t user_id, const std::string& email) = 0;
    virtual bool set_is_bot(std::int64_t user_id, bool is_bot) = 0;
    // Stores the rating changes of one finished game together, as changes: each player's stored
    // rating is read and moved by the game's change in one transaction (rating_after_change),
    // so that a game of the same player rated meanwhile, on this process or another, is never
    // overwritten. The game is counted (games and wins, losses or draws), and the change as
    // stored (the ratings before and after) is kept as that player's last rated game. All or
    // nothing. The changes as stored, without players who are gone; nothing on failure.
    virtual std::optional<std::vector<GameRating>> apply_game_ratings(
        const std::vector<GameRating>& changes) = 0;
    // The change of the handle's last rated game, if it has one.
    virtual Lookup<GameRating> last_game_rating(const std::string& handle_name) = 0;

    // Login tokens, kept only as hashes. Storing one drops the user's expired tokens and the
    // oldest beyond `keep_per_user`.
    virtual bool store_token(std::int64_t user_id, const std::string& token_hash, std::int64_t now,
                             std::int64_t expires_at, int keep_per_user) = 0;
    // The owner of a token that has not expired at `now`.
    virtual Lookup<TokenOwner> token_owner(const std::string& token_hash, std::int64_t now) = 0;
    virtual bool delete_tokens(std::int64_t user_id) = 0;

    // One-time codes: one per user and purpose; storing replaces the previous one within the
    // allowance (the code's tries are cut to the guesses the window has left).
    virtual StoreCodeResult store_code(const OneTimeCode& code, const CodeAllowance& allowance,
                                       std::int64_t now) = 0;
    virtual CodeAttempt take_code_attempt(std::int64_t user_id, CodePurpose purpose,
                                          std::int64_t now) = 0;
    // Ends the code but keeps the count of the window (a code expired or never delivered).
    virtual bool retire_code(std::int64_t user_id, CodePurpose purpose) = 0;
    // Ends the code and its window (the code was used).
    virtual bool delete_code(std::int64_t user_id, CodePurpose purpose) = 0;

    // Per-user UI settings. A write stores every pair or none; it is refused when the user
    // would have more than `max_keys` keys.
    virtual Lookup<UiSettingsMap> ui_settings(std::int64_t user_id) = 0;
    virtual UiWriteResult put_ui_settings(std::int64_t user_id, const UiSettingsMap& settings,
                                          std::size_t max_keys) = 0;

    // Game records.
    virtual Lookup<std::int64_t> add_record(const NewGameRecord& record) = 0;
    // Records in which the handle played, newest first, without their SGF text.
    virtual Lookup<std::vector<GameRecord>> records_of(const std::string& handle_name,
                                                       int limit) = 0;
    virtual Lookup<GameRecord> record(std::int64_t game_id) = 0;

    // Running games between people. Keeping one writes it whole, inserted or replacing the
    // stored one, but only while the stored one belongs to `held_by` (a game another process
    // took over is left alone); false when it was not written.
    virtual bool keep_running_game(const RunningGame& game, const std::string& held_by) = 0;
    virtual bool forget_running_game(std::int64_t number) = 0;
    // Forgets every running game of a process the service gave up for lost.
    virtual bool forget_running_games_of(const std::string& owner) = 0;
    // Stores the record of a game that ended and forgets its running state, in one
    // transaction: the game is either still running or recorded, never both or neither.
    virtual Lookup<std::int64_t> add_record_ending_game(const NewGameRecord& record,
                                                        std::int64_t number) = 0;
    // Makes `new_owner` the owner of the running games held by `from_owner` (every running game
    // when it is empty) and returns them, in one transaction: when several processes take
    // at once, each game goes to one of them.
    virtual Lookup<std::vector<RunningGame>> take_running_games(
        const std::string& new_owner, const std::optional<std::string>& from_owner) = 0;

    // Tournaments.
    virtual Lookup<std::int64_t> create_tournament(const TournamentTerms& terms,
                                                   std::int64_t now) = 0;
    virtual Lookup<Tournament> tournament(std::int64_t tournament_id) = 0;
    // Tournaments in registration or running, oldest first.
    virtual Lookup<std::vector<Tournament>> open_tournaments() = 0;
    virtual Lookup<std::vector<Tournament>> all_tournaments() = 0;
    virtual EntryResult enter_tournament(std::int64_t tournament_id, std::int64_t user_id) = 0;
    virtual Lookup<std::vector<TournamentEntry>> tournament_entries(std::int64_t tournament_id) = 0;
    virtual Lookup<std::vector<TournamentMatch>> tournament_matches(std::int64_t tournament_id,
                                                                    int round) = 0;
    // Adds pairings to `round` and makes the tournament running; byes are decided at once. A
    // pair one of whose players has a game of `round` already is left out, so that a draw made
    // twice (two processes at once) stores it once. A round later than the current one becomes
    // current, starting at `scheduled_at`. `total_rounds` is kept when the tournament has one.
    virtual bool draw_round(std::int64_t tournament_id, int round, int total_rounds,
                            const RoundDraw& pairs, const std::string& scheduled_at) = 0;
    // Decides an undecided match; the loser leaves the tournament in that round.
    virtual bool decide_match(std::int64_t match_id, std::int64_t winner_id) = 0;
    virtual bool set_tournament_status(std::int64_t tournament_id, TournamentStatus status) = 0;
    virtual bool set_tournament_schedule(std::int64_t tournament_id,
                                         const std::string& scheduled_at) = 0;

    // Whether the database answers a trivial query now (the readiness check).
    virtual bool reachable() = 0;
};

}  // namespace jorvo::server
