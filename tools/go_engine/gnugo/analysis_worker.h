#pragma once
// Answers analysis tasks on one GNU Go process, one at a time.
//
// For a position it asks GNU Go for its move at the level the visits (or the human profile)
// call for, for its other good moves (top_moves) and for its judgement of the position
// (position_evaluation.h). With a larger visit budget it also judges the position after each
// of its best moves, one candidate per 100 visits up to 8 (as time allows), so that the
// candidates carry their own score and win rate; with a smaller one only the chosen move is
// reported, with the position's own figures. `visits` counts the positions judged. There is no
// policy: GNU Go has no move probabilities, so `policy` and `humanPolicy` are never written.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "analysis_backend.h"
#include "analysis_query.h"
#include "engine_setup.h"
#include "gnugo_session.h"

namespace jorvo::go_engine {

class AnalysisWorker : public AnalysisBackend {
  public:
    AnalysisWorker(EngineSetup& setup, Perspective perspective);
    // The response line for the task: the analysis, KataGo's error object, or its "noResults"
    // answer when the time limit ran out before GNU Go produced anything.
    nlohmann::json run(const AnalysisTask& task) override;

  private:
    bool ensure_session(const GnuGoRules& rules, int level);

    EngineSetup& setup_;
    Perspective perspective_;
    std::unique_ptr<GnuGoSession> session_;
    PositionRecord on_session_;
};

}  // namespace jorvo::go_engine
