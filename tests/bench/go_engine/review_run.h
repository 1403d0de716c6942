#pragma once
// The client's whole-game review run against the staged default engine, for the engine's
// benchmarks: a temporary engine folder (with the shared network installed in the user's KataGo
// data folder, or without any network: the GNU Go back end), a real record's positions, and the
// positions asked for judged through the review's advisor exactly as the review window asks
// (one analysis query per position, the client's analysis configuration), with the engine
// process's peak resident memory read before it ends.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/game_analysis.h"
#include "core/move.h"
#include "engine/engine_environment.h"

namespace jorvo::bench {

inline constexpr const char* kSharedNetworkFile =
    JORVO_SHARED_DATA_DIR "/katago/network/g170-b6c96-s175395328-d26788732.bin.gz";

struct ReviewRecord {
    std::string name;    // the file's name
    std::string result;  // RE as recorded
    MoveHistory moves;
    SetupStones setup;
    double komi = 7.5;
    // Positions of a whole-game analysis: before the first move, then after each move.
    std::size_t positions() const { return moves.size() + 1; }
};

// Throws std::runtime_error when the record cannot be read.
ReviewRecord load_review_record(const std::filesystem::path& file);

// A copy of the staged engine folder and an empty home folder in a temporary place, removed at
// the end.
class ReviewEngineFolder {
  public:
    // with_network: the shared network goes in the user's KataGo data folder, where the client
    // downloads one (the analysis configuration names that folder).
    explicit ReviewEngineFolder(bool with_network);
    ~ReviewEngineFolder();
    ReviewEngineFolder(const ReviewEngineFolder&) = delete;
    ReviewEngineFolder& operator=(const ReviewEngineFolder&) = delete;

    EngineEnvironment env() const;
    std::filesystem::path engine_exe() const;
    std::filesystem::path user_data_dir() const;

  private:
    std::filesystem::path root_;
};

struct ReviewRun {
    // One per position asked for, in the order asked.
    std::vector<std::optional<PositionJudgement>> judgements;
    double seconds = 0;         // every query, the engine's start included
    double first_seconds = 0;   // the first query, which starts the engine
    long engine_peak_kb = -1;   // VmHWM of the engine process; -1 when it was not found
    long children_peak_kb = 0;  // the VmHWM of the processes it started (GNU Go), summed
};

// A fresh engine (started on the first query, as the review starts it) judges `positions` (by
// index: the number of moves played) at `visits`.
ReviewRun run_review(const ReviewEngineFolder& folder, const ReviewRecord& record,
                     const std::vector<std::size_t>& positions, int visits);

// The running processes of this user whose program is `exe`.
std::vector<pid_t> processes_running(const std::filesystem::path& exe);
// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid);
// A /proc/<pid>/status figure in kB ("VmHWM", "VmRSS"); -1 when unreadable.
long process_status_kb(pid_t pid, const std::string& key);

}  // namespace jorvo::bench
