#pragma once
// KataGoAnalysisEngine: one long-running engine process in analysis mode answering many
// queries, each carrying the whole move list of its position, so that nothing can drift out of
// step with the board. Queries from several threads may be in flight at once; each is matched
// to its response by id, and all of them are woken at once when the engine dies.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/gtp_vertex.h"
#include "core/move.h"
#include "engine/engine_environment.h"

namespace jorvo {

class ChildProcess;

// Allows the early pass of best_move at all (the callers still choose per query).
extern std::atomic<bool> _EARLY_PASS_ENABLED;

struct ReviewCandidate {
    std::string move;
    double winrate = 0;  // percent, one decimal, from Black's side
};

struct ReviewAnalysis {
    double black = 0;                         // Black's win rate in percent, one decimal
    std::optional<double> score_lead;         // points Black leads by (komi included)
    std::vector<ReviewCandidate> candidates;  // best first
};

// One position judged by the engine, for services that need the numbers themselves.
struct PositionEvaluation {
    double score_lead = 0;  // positive: Black leads (komi included)
    double winrate = 0.5;   // Black's, 0..1
    std::string best_move;  // empty when the engine named none
    std::vector<double> ownership;
};

class KataGoAnalysisEngine {
  public:
    explicit KataGoAnalysisEngine(EngineEnvironment env = engine_environment());
    ~KataGoAnalysisEngine();
    KataGoAnalysisEngine(const KataGoAnalysisEngine&) = delete;
    KataGoAnalysisEngine& operator=(const KataGoAnalysisEngine&) = delete;

    // Launches the engine and returns true. Throws KataGoStartError for a missing binary or
    // model (with the GTP engine's text keys) and std::system_error when the launch fails.
    bool start();

    // The move for the side to move (the one after the last record): a vertex, "pass", or
    // nullopt. A profile query that gives nothing is asked once more without the profile.
    std::optional<std::string> best_move(const MoveHistory& move_history, double komi = 7.5,
                                         int size = 19, const std::string& rules = "chinese",
                                         const std::string& human_profile = {},
                                         int max_visits = 100,
                                         std::optional<double> max_time = std::nullopt,
                                         bool allow_early_pass = false);

    // `setup` are stones on the board before the first move (a handicap); `first_player` is
    // the side to move on an empty move list then (0: the engine's default, Black).
    std::optional<ReviewAnalysis> analyze_position(const MoveHistory& move_history,
                                                   double komi = 7.5, int size = 19,
                                                   const std::string& rules = "chinese",
                                                   int max_visits = 150,
                                                   std::optional<double> max_time = std::nullopt,
                                                   const SetupStones& setup = {},
                                                   int first_player = 0);

    // Score, win rate and best move of the position after an engine move list; nullopt when
    // the engine gave no usable answer within `wait_limit`.
    std::optional<PositionEvaluation> evaluate(const EngineMoveList& moves, double komi,
                                               const std::string& rules, int size, int max_visits,
                                               std::optional<double> max_time,
                                               bool include_ownership,
                                               std::chrono::milliseconds wait_limit);

    // Forgets the process after asking it to end; does not wait for it.
    void stop();
    bool alive() const;

  private:
    struct Shared;
    std::optional<std::string> _gen(const MoveHistory& move_history, double komi, int size,
                                    const std::string& rules, const std::string& human_profile,
                                    int max_visits, std::optional<double> max_time,
                                    bool allow_early_pass);
    // Sends the query under a fresh id with the prefix and waits for its response.
    std::optional<nlohmann::json> run_query(nlohmann::json query, const std::string& id_prefix,
                                            std::chrono::milliseconds wait_limit,
                                            std::string* id_out);

    EngineEnvironment env_;
    std::shared_ptr<Shared> shared_;
    mutable std::mutex process_mutex_;
    std::shared_ptr<ChildProcess> process_;
    std::mutex send_mutex_;
    long counter_ = 0;
    std::mutex early_pass_mutex_;
    std::size_t early_pass_move_count_ = 0;
    int early_pass_streak_ = 0;
};

}  // namespace jorvo
