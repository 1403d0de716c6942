#pragma once
// The storage's queries, written once for the SQLite file and the PostgreSQL database: each
// runs on a connection that the database's own storage lends it (its pool, its way of opening
// and its schema migrations are its own).

#include <functional>

#include "storage/storage.h"

namespace jorvo::server {

class SqlConnection;

class SqlStorage : public Storage {
  public:
    Lookup<UserRecord> find_user(const std::string& handle_name) override;
    Lookup<UserRecord> find_user_by_id(std::int64_t user_id) override;
    CreateResult create_user(const UserRecord& user) override;
    bool set_password_hash(std::int64_t user_id, const std::string& hash) override;
    bool set_language(std::int64_t user_id, const std::string& language) override;
    bool set_email(std::int64_t user_id, const std::string& email) override;
    bool set_is_bot(std::int64_t user_id, bool is_bot) override;
    std::optional<std::vector<GameRating>> apply_game_ratings(
        const std::vector<GameRating>& changes) override;
    Lookup<GameRating> last_game_rating(const std::string& handle_name) override;

    bool store_token(std::int64_t user_id, const std::string& token_hash, std::int64_t now,
                     std::int64_t expires_at, int keep_per_user) override;
    Lookup<TokenOwner> token_owner(const std::string& token_hash, std::int64_t now) override;
    bool delete_tokens(std::int64_t user_id) override;

    StoreCodeResult store_code(const OneTimeCode& code, const CodeAllowance& allowance,
                               std::int64_t now) override;
    CodeAttempt take_code_attempt(std::int64_t user_id, CodePurpose purpose,
                                  std::int64_t now) override;
    bool retire_code(std::int64_t user_id, CodePurpose purpose) override;
    bool delete_code(std::int64_t user_id, CodePurpose purpose) override;

    Lookup<UiSettingsMap> ui_settings(std::int64_t user_id) override;
    UiWriteResult put_ui_settings(std::int64_t user_id, const UiSettingsMap& settings,
                                  std::size_t max_keys) override;

    Lookup<std::int64_t> add_record(const NewGameRecord& record) override;
    Lookup<std::vector<GameRecord>> records_of(const std::string& handle_name, int limit) override;
    Lookup<GameRecord> record(std::int64_t game_id) override;

    bool keep_running_game(const RunningGame& game, const std::string& held_by) override;
    bool forget_running_game(std::int64_t number) override;
    bool forget_running_games_of(const std::string& owner) override;
    Lookup<std::int64_t> add_record_ending_game(const NewGameRecord& record,
                                                std::int64_t number) override;
    Lookup<std::vector<RunningGame>> take_running_games(
        const std::string& new_owner, const std::optional<std::string>& from_owner) override;

    Lookup<std::int64_t> create_tournament(const TournamentTerms& terms, std::int64_t now) override;
    Lookup<Tournament> tournament(std::int64_t tournament_id) override;
    Lookup<std::vector<Tournament>> open_tournaments() override;
    Lookup<std::vector<Tournament>> all_tournaments() override;
    EntryResult enter_tournament(std::int64_t tournament_id, std::int64_t user_id) override;
    Lookup<std::vector<TournamentEntry>> tournament_entries(std::int64_t tournament_id) override;
    Lookup<std::vector<TournamentMatch>> tournament_matches(std::int64_t tournament_id,
                                                            int round) override;
    bool draw_round(std::int64_t tournament_id, int round, int total_rounds, const RoundDraw& pairs,
                    const std::string& scheduled_at) override;
    bool decide_match(std::int64_t match_id, std::int64_t winner_id) override;
    bool set_tournament_status(std::int64_t tournament_id, TournamentStatus status) override;
    bool set_tournament_schedule(std::int64_t tournament_id,
                                 const std::string& scheduled_at) override;

  protected:
    // Runs `work` on a connection of the pool; false (logged with `what`) when it throws. A
    // transaction `work` begins and does not commit is rolled back. `work` may run more than
    // once (a connection the database closed is replaced), so it sets its results afresh
    // each time it runs.
    virtual bool with_connection(const char* what,
                                 const std::function<void(SqlConnection&)>& work) = 0;

  private:
    // Sets one column of one user's row; whether the row was there (false also on failure).
    template <class Value>
    bool set_user_column(const char* what, const char* column, const Value& value,
                         std::int64_t user_id);
    // Adds a game record in the open transaction; its id.
    static std::int64_t insert_record(SqlConnection& db, const NewGameRecord& record);
    Lookup<std::vector<Tournament>> tournaments_where(const char* what, const char* condition);
};

}  // namespace jorvo::server
