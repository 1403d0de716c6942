#pragma once
// One engine run in analysis mode for a single query: launch, send the query, close the input
// and read until the answer with the query's id, the end of the output or the time limit. The
// process is always ended afterwards.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_environment.h"

namespace jorvo {

struct OneShotOutcome {
    enum class Status { Answered, Failed, TimedOut, NotStarted };
    Status status = Status::Failed;
    nlohmann::json response;                // when Answered
    std::vector<std::string> stderr_lines;  // raw, as captured
    std::string error;                      // when NotStarted
};

OneShotOutcome run_analysis_once(const EngineEnvironment& env, const nlohmann::json& query,
                                 std::chrono::milliseconds limit = std::chrono::seconds(180));

}  // namespace jorvo
