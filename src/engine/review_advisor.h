#pragma once
// What the review window asks of an engine: the evaluation of the position shown, hints, the
// AI's answer and the judgement of every position of a game. One analysis engine per window,
// started on first need (once, whichever thread needs it first); evaluations go to the server's
// judge on machines whose engine is missing or too slow. Every call blocks: run it on a worker.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/game_analysis.h"
#include "core/gtp_vertex.h"
#include "core/move.h"

namespace jorvo {

class KataGoAnalysisEngine;

inline constexpr int EVAL_VISITS = 300;
// The visits of each position of a whole-game analysis on the network engine: the fewest whose
// judgement of the shared games keeps a rank correlation of 0.9 with 400 visits (measured with
// tests/bench/go_engine's judge benchmark). GNU Go, without a network, keeps EVAL_VISITS.
inline constexpr int GAME_ANALYSIS_VISITS = 32;
inline constexpr double EVAL_SECONDS = 20.0;
inline constexpr int MOVE_VISITS = 1000;
inline constexpr double HINT_SECONDS = 2.0;
inline constexpr int AI_MOVE_VISITS = 3000;
inline constexpr double AI_MOVE_SECONDS = 5.0;
inline constexpr double REVIEW_MIN_LOCAL_VPS = 300.0;
inline constexpr double REVIEW_SLOW_LOCAL_SEC = 6.0;

// A position to ask about: the stones set up before the first move, then the moves.
struct ReviewPosition {
    SetupStones setup;
    MoveHistory moves;
    int side_to_move = 0;
    double komi = 7.5;
};

struct ReviewEvaluation {
    std::optional<double> black;  // Black's winning chance in percent; nothing: no evaluation
    std::optional<double> lead;   // only the local engine gives one
    bool from_server = false;
};

class ReviewAdvisor {
  public:
    // Starts an engine; nothing when it cannot be started.
    using EngineStarter = std::function<std::shared_ptr<KataGoAnalysisEngine>()>;
    // The server's judgement of an engine move list with komi: Black's percentage.
    using ServerJudge = std::function<std::optional<double>(const EngineMoveList&, double)>;
    // The measured engine speed in visits per second, 0 when unknown.
    using SpeedProbe = std::function<double()>;

    ReviewAdvisor(EngineStarter start_engine, ServerJudge server_judge, SpeedProbe speed);
    ~ReviewAdvisor();
    ReviewAdvisor(const ReviewAdvisor&) = delete;
    ReviewAdvisor& operator=(const ReviewAdvisor&) = delete;

    // The position's evaluation by the route of the moment (see route_to_server).
    ReviewEvaluation evaluate(const ReviewPosition& position);
    // Up to three points the local engine likes best, best first; empty without it.
    std::vector<Point> hints(const ReviewPosition& position);
    // The local engine's move: a vertex, "pass", "resign", or nothing without an engine.
    std::optional<std::string> ai_move(const ReviewPosition& position);
    // A position of a whole-game analysis: the local engine's chance and lead, else the
    // server's chance alone.
    std::optional<PositionJudgement> judge(const ReviewPosition& position, int visits);

    // True once evaluations go to the server: the measured speed is known and below
    // REVIEW_MIN_LOCAL_VPS (decided on the first evaluation), or a local evaluation was slower
    // than REVIEW_SLOW_LOCAL_SEC.
    bool route_to_server() const;
    bool server_for_good() const { return server_for_good_; }
    // False once starting the engine failed (it is not tried again).
    bool engine_usable() const;

    // Ends the engine; later calls answer nothing from it.
    void stop();

  private:
    std::shared_ptr<KataGoAnalysisEngine> engine();
    bool server_choice();
    std::optional<double> ask_server(const ReviewPosition& position);

    EngineStarter start_engine_;
    ServerJudge server_judge_;
    SpeedProbe speed_;
    mutable std::mutex mutex_;
    enum class EngineState {
        NotTried,
        Started,
        Failed,
        Stopped
    } engine_state_ = EngineState::NotTried;
    std::shared_ptr<KataGoAnalysisEngine> engine_;
    std::optional<bool> server_choice_;
    std::atomic<bool> server_for_good_{false};
};

}  // namespace jorvo
