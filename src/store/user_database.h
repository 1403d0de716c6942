#pragma once
// The local SQLite database: records of games played without the server, the whole-game
// analyses made on this machine, and the users table that earlier installations kept (the
// running client only stores a language choice in it).
// Every statement is parameterised; every write commits at once. Operations never throw: a
// database failure is logged on the "store" channel and reported by the result.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/game_analysis.h"
#include "core/move.h"

namespace SQLite {
class Database;
}

namespace jorvo {

// The failure text of create_user for a handle name that is already taken.
inline constexpr const char* HANDLE_TAKEN_MESSAGE = "そのハンドルネームは既に使われています";

// A row of `users` as the client may see it: never the password, its hash or its salt.
struct LocalUser {
    std::int64_t id = 0;
    std::string real_name;
    std::string handle_name;
    std::string rank;
    bool is_admin = false;
    std::string created_at;
    int elo_rating = 0;
    std::string language = "ja";
};

struct CreateUserResult {
    bool ok = false;
    std::string message;  // empty on success
    explicit operator bool() const { return ok; }
};

struct GameRecordSummary {
    std::int64_t id = 0;
    std::string played_at;  // local time "YYYY/MM/DD HH:MM"
    std::string black_name;
    std::string white_name;
    std::string result;
};

struct SaveRecordResult {
    std::optional<std::int64_t> id;  // the new record's id
    std::string error;               // why nothing was stored
    explicit operator bool() const { return id.has_value(); }
};

class UserDatabase {
  public:
    // The database at _get_db_path(), seeded with the administrator password of the
    // installation's settings (see configured_admin_password).
    UserDatabase();
    // The database at `path`. When `users` is empty an administrator "admin" is created with
    // `initial_admin_password`; without one (or with an empty one) no administrator is created.
    UserDatabase(std::filesystem::path path, std::optional<std::string> initial_admin_password);
    ~UserDatabase();
    UserDatabase(const UserDatabase&) = delete;
    UserDatabase& operator=(const UserDatabase&) = delete;

    // False when the file could not be opened or migrated (a damaged or foreign file is left
    // as it is); every operation then fails. Opens it when no operation has yet.
    bool is_open() const;
    const std::string& open_error() const;
    const std::filesystem::path& path() const { return path_; }

    CreateUserResult create_user(const std::string& real_name, const std::string& handle_name,
                                 const std::string& password, const std::string& rank,
                                 int is_admin = 0, int elo_rating = 0,
                                 const std::string& language = "ja");
    // The user when the handle exists and the password matches its hash.
    std::optional<LocalUser> authenticate(const std::string& handle_name,
                                          const std::string& password);
    bool update_elo(std::int64_t user_id, int new_elo, const std::string& new_rank);
    bool set_user_language(std::int64_t user_id, const std::string& language);
    // Ordered by id.
    std::vector<LocalUser> get_all_users();
    bool delete_user(std::int64_t user_id);

    // Stores the game with its SGF text (the record writer's shape, 19 lines) and the local
    // time now. The move count is the number of stones written: passes, the first resignation
    // and everything after it are not counted.
    SaveRecordResult save_game_record(const std::string& black_name, const std::string& black_rank,
                                      const std::string& white_name, const std::string& white_rank,
                                      const std::string& result, double komi,
                                      const MoveHistory& move_history);
    // Every record in which the handle played either colour, highest id first.
    std::vector<GameRecordSummary> get_game_records_for_user(const std::string& handle_name);
    // nullopt when no record has that id (or the database failed).
    std::optional<std::string> get_game_record_sgf(std::int64_t record_id);

    // Keeps the analysis of the game of these moves, set-up stones and komi (analysed_game_key),
    // replacing one kept before. False, keeping nothing, when it does not fit the moves (one
    // position before the first move and one after each up to the first resignation), judges no
    // position, or the database failed.
    bool save_game_analysis(const MoveHistory& moves, const SetupStones& setup, double komi,
                            const GameAnalysis& analysis);
    // The analysis kept of exactly that game; nothing when there is none, or when the one kept
    // cannot be read or no longer fits the moves.
    std::optional<GameAnalysis> find_game_analysis(const MoveHistory& moves,
                                                   const SetupStones& setup, double komi);

  private:
    // The connection, opened by the first operation rather than when the database is made:
    // the login window needs none, and opening (schema, migrations, the administrator) ran the
    // database engine's code before the window came. Null when it could not be opened (then
    // open_error_ says why). Called with mutex_ held.
    SQLite::Database* opened() const;
    void open() const;
    void seed_administrator(const std::optional<std::string>& password) const;

    std::filesystem::path path_;
    std::optional<std::string> initial_admin_password_;
    mutable bool open_tried_ = false;
    mutable std::string open_error_;
    mutable std::unique_ptr<SQLite::Database> db_;
    // The client uses the connection from the UI thread only; the lock keeps multi-statement
    // operations whole should another thread ever call in.
    mutable std::mutex mutex_;
};

}  // namespace jorvo
