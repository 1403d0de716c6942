#pragma once
// What answers one analysis task: the network search, or GNU Go where there is no network. The
// analysis front end runs one back end per analysis thread; the benchmark measures one.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "analysis_query.h"

namespace jorvo::go_engine {

class AnalysisBackend {
  public:
    virtual ~AnalysisBackend() = default;
    // The response line for the task: the analysis, KataGo's error object, or its "noResults"
    // answer when nothing could be computed in time.
    virtual nlohmann::json run(const AnalysisTask& task) = 0;
};

using AnalysisBackendFactory = std::function<std::unique_ptr<AnalysisBackend>(Perspective)>;

}  // namespace jorvo::go_engine
