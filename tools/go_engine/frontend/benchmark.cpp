#include "benchmark.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "analysis_worker.h"
#include "benchmark_game.h"

namespace jorvo::go_engine {

namespace {

AnalysisTask search_task(const PositionRecord& position, long long visits, int index) {
    AnalysisTask task;
    task.id = "benchmark" + std::to_string(index);
    task.turn_number = static_cast<int>(position.moves.size());
    task.position = position;
    task.to_move = side_to_move(position);
    task.rules = GnuGoRules{};  // area scoring, simple ko: the rules the client plays
    task.max_visits = visits;
    return task;
}

std::string thread_list(const std::vector<int>& threads) {
    std::string text;
    for (int t : threads) text += (text.empty() ? "" : ",") + std::to_string(t);
    return text;
}

}  // namespace

long long answered_visits(const nlohmann::json& response) {
    if (!response.is_object() || response.contains("error") || response.contains("noResults")) {
        return 0;
    }
    auto root = response.find("rootInfo");
    if (root == response.end() || !root->is_object()) return 0;
    auto visits = root->find("visits");
    if (visits == root->end() || !visits->is_number_integer()) return 0;
    return std::max<long long>(0, visits->get<long long>());
}

double visits_per_second(const BenchmarkTally& tally) {
    if (tally.visits <= 0 || tally.seconds <= 0) return 0;
    return static_cast<double>(tally.visits) / tally.seconds;
}

std::string benchmark_result_line(int threads, const BenchmarkTally& tally, int positions) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "numSearchThreads = %2d: %d / %d positions, visits/s = %.2f (%.1f secs)", threads,
                  tally.searched, positions, visits_per_second(tally), tally.seconds);
    return line;
}

int run_benchmark(EngineSetup& setup, std::ostream& out) {
    const BenchmarkArgs& args = setup.command_line.benchmark;
    out << "Loading model and initializing benchmark..." << std::endl;
    out << kAdapterName << " " << kAdapterVersion
        << ": GNU Go behind KataGo's analysis protocol; a visit is a position judged by GNU Go, "
           "counted as this engine's analysis answers count them"
        << std::endl;
    out << "Testing using " << args.visits << " visits." << std::endl;
    if (!args.threads.empty() || args.tune) {
        out << "GNU Go searches a position on one thread; "
            << (args.threads.empty()
                    ? "other thread counts"
                    : "the thread counts asked for (" + thread_list(args.threads) + ")")
            << " would search no faster, so one thread is measured." << std::endl;
    }
    out << std::endl;

    AnalysisWorker worker(setup, Perspective::SideToMove);
    // GNU Go's start is not part of a search: an untimed one-visit search on the empty board.
    worker.run(search_task(PositionRecord{}, 1, 0));

    const auto positions = benchmark_positions(args.positions);
    BenchmarkTally tally;
    const auto started = Clock::now();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0 && Clock::now() - started >= kBenchmarkTimeBudget) break;
        const nlohmann::json answer =
            worker.run(search_task(positions[i], args.visits, static_cast<int>(i) + 1));
        const long long visits = answered_visits(answer);
        tally.visits += visits;
        ++tally.searched;
        if (visits == 0) {
            ++tally.failed;
            setup.log.warn("Benchmark position " + std::to_string(i + 1) +
                           " gave no analysis: " + answer.dump());
        }
        tally.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    }
    if (tally.visits == 0) {
        out << "Benchmark failed: GNU Go analysed none of the positions." << std::endl;
        return 1;
    }
    const int total = static_cast<int>(positions.size());
    out << benchmark_result_line(1, tally, total) << std::endl;
    out << std::endl << "Ordered summary of results: " << std::endl << std::endl;
    out << benchmark_result_line(1, tally, total) << " (EloDiff baseline)" << std::endl;
    out << std::endl << "Using 1 numSearchThreads!" << std::endl;
    return 0;
}

}  // namespace jorvo::go_engine
