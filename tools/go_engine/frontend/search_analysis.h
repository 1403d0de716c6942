#pragma once
// Answers analysis tasks with the network search: the position replayed from the task, one
// search with the task's visits and time, and KataGo's response built from what it found. A
// game that two passes ended is counted instead (ownership_count.h), so that the count the
// client and the referee ask for is the board's, not an estimate.

#include <memory>
#include <nlohmann/json.hpp>

#include "analysis_backend.h"
#include "network_engine.h"
#include "search/search.h"

namespace jorvo::go_engine {

class SearchAnalysisWorker : public AnalysisBackend {
  public:
    SearchAnalysisWorker(const NetworkEngine& engine, Perspective perspective, int threads);
    nlohmann::json run(const AnalysisTask& task) override;

  private:
    const NetworkEngine& engine_;
    Perspective perspective_;
    std::unique_ptr<Search> search_;
};

// Whether the moves end with two passes in a row.
bool ended_by_two_passes(const AnalysisTask& task);

}  // namespace jorvo::go_engine
