#pragma once
// The storage in one SQLite file (see SqliteConnection): parameterised statements only, schema
// migrated by version on open, connections pooled.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/sql_storage.h"

namespace SQLite {
class Database;
}

namespace jorvo::server {

class SqliteConnection;

class SqliteStorage final : public SqlStorage {
  public:
    // Opens or creates the file and brings its schema up to date; nullptr (logged) when the
    // file cannot be opened, is not a database of ours, or is newer than this program.
    static std::unique_ptr<SqliteStorage> open(const std::filesystem::path& file);
    ~SqliteStorage() override;

    static int schema_version();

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
    bool reachable() override;

  protected:
    bool with_connection(const char* what,
                         const std::function<void(SqlConnection&)>& work) override;

  private:
    explicit SqliteStorage(std::filesystem::path file);

    bool with_connection(const char* what, const std::function<void(SQLite::Database&)>& work);

    Lookup<std::vector<Tournament>> tournaments_where(const char* what, const char* condition);

    std::filesystem::path file_;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace jorvo::server
