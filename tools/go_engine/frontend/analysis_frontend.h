#pragma once
// Analysis mode: queries are read from standard input one per line and answered on standard
// output one per line, in the order they finish. numAnalysisThreads GNU Go processes work at
// once; waiting positions are taken by priority, then in arrival order. At the end of input the
// queued work is finished first, unless -quit-without-waiting was given.

#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "analysis_backend.h"
#include "analysis_query.h"
#include "engine_setup.h"

namespace jorvo::go_engine {

class AnalysisFrontend {
  public:
    AnalysisFrontend(EngineSetup& setup, AnalysisBackendFactory make_backend);
    int run(std::istream& in, std::ostream& out);

  private:
    void worker_loop();
    void write(const nlohmann::json& message);
    void terminate(const std::string& id, const std::optional<std::vector<int>>& turns);

    EngineSetup& setup_;
    AnalysisBackendFactory make_backend_;
    QueryDefaults defaults_;
    Perspective perspective_ = Perspective::SideToMove;
    int threads_ = 1;
    bool log_requests_ = false;
    bool log_responses_ = false;
    bool log_errors_ = true;

    std::ostream* out_ = nullptr;
    std::mutex out_mutex_;
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<AnalysisTask> queue_;
    int busy_ = 0;
    bool input_ended_ = false;
    long next_sequence_ = 0;
};

}  // namespace jorvo::go_engine
