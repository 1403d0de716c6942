#pragma once
// The benchmark sub-command: KataGo's command line and the shape of its report, measured in
// this engine's own terms. A visit here is what this engine's analysis answers count as one (a
// position judged by GNU Go, analysis_worker.h), and the search is the very analysis an answer
// comes from, so "visits/s" is the rate at which this engine completes the visits its analysis
// answers report, searching the positions of a built-in game one after another at the visits
// asked for. GNU Go searches a position on one thread: the thread counts asked for would not
// make a search faster, so one thread is measured and the report says so; KataGo's neural-network
// figures (nnEvals/s and the like) are left out, as there is no network.

#include <chrono>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis_backend.h"
#include "engine_setup.h"

namespace jorvo::go_engine {

// Positions are no longer started once this much time has gone into searching; what was
// searched by then is the measurement.
inline constexpr std::chrono::seconds kBenchmarkTimeBudget{60};

struct BenchmarkTally {
    long long visits = 0;  // as the analysis answers count them
    int searched = 0;      // positions whose search ended, answered or not
    int failed = 0;        // of those, the ones without an analysis
    double seconds = 0;    // spent searching
};

// The visits an analysis answer reports (its rootInfo's); 0 for an error or "noResults".
long long answered_visits(const nlohmann::json& response);

// Visits per second of a tally; 0 when nothing was counted.
double visits_per_second(const BenchmarkTally& tally);

// KataGo's result line for one thread count, e.g.
// "numSearchThreads =  1: 10 / 10 positions, visits/s = 7.52 (11.9 secs)".
std::string benchmark_result_line(int threads, const BenchmarkTally& tally, int positions);

// Runs the benchmark of the command line and writes the report to `out`; the exit code (1 when
// no search produced an analysis: then there is no figure to report).
// What is measured: `make` builds a back end whose searches run on that many threads; `what`
// describes it in one line. A back end that searches on one thread only is measured once.
struct BenchmarkBackend {
    std::function<std::unique_ptr<AnalysisBackend>(int threads)> make;
    std::string what;
    bool uses_threads = false;
    int default_threads = 1;
};
int run_benchmark(EngineSetup& setup, const BenchmarkBackend& backend, std::ostream& out);

}  // namespace jorvo::go_engine
