/*
 * Runs an analysis back end over a fixed series of positions, once for each thread count, and
 * prints the rate of visits. run_benchmark chooses the thread counts, makes a back end for each
 * and passes it to measure, which turns each answer into a number through answered_visits and
 * gathers the sums in a BenchmarkTally. The result lines and the choice of the best thread count
 * both take their rate from visits_per_second, so the printed figures and the winner rest on the
 * same calculation.
 */
#include "benchmark.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "benchmark_game.h"

namespace jorvo::go_engine {

namespace {

// The index serves only to form the id. The warm-up search passes 0 and the measured positions
// count from 1, so ids do not repeat within one call of measure.
AnalysisTask search_task(const PositionRecord& position, long long visits, int index) {
    AnalysisTask task;
    task.id = "benchmark" + std::to_string(index);
    task.turn_number = static_cast<int>(position.moves.size());
    task.position = position;
    task.to_move = side_to_move(position);
    task.rules = GnuGoRules{};  // area scoring, simple ko: the rules the client plays
    task.rules_text = "chinese";
    task.max_visits = visits;
    return task;
}

std::string thread_list(const std::vector<int>& threads) {
    std::string text;
    for (int t : threads) text += (text.empty() ? "" : ",") + std::to_string(t);
    return text;
}

}  // namespace

// Checks the type at each level before reading, so a missing or oddly typed field counts as 0
// instead of raising a JSON exception. measure takes that 0 as a failed position.
long long answered_visits(const nlohmann::json& response) {
    if (!response.is_object() || response.contains("error") || response.contains("noResults")) {
        return 0;
    }
    auto root = response.find("rootInfo");
    if (root == response.end() || !root->is_object()) return 0;
    auto visits = root->find("visits");
    if (visits == root->end() || !visits->is_number_integer()) return 0;
    // A negative count becomes 0, so that one answer cannot lower the sum of the others.
    return std::max<long long>(0, visits->get<long long>());
}

double visits_per_second(const BenchmarkTally& tally) {
    // The test on seconds keeps a tally without elapsed time from dividing by zero. With 8000
    // visits in 16 seconds the rate is 500.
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

namespace {

BenchmarkTally measure(EngineSetup& setup, AnalysisBackend& worker,
                       const std::vector<PositionRecord>& positions, long long visits) {
    // Starting the back end is not part of a search: an untimed one-visit search on the empty
    // board.
    worker.run(search_task(PositionRecord{}, 1, 0));
    BenchmarkTally tally;
    // The clock starts after the warm-up search, which keeps start-up costs out of the rate.
    const auto started = Clock::now();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // The budget is checked between positions, so a search under way is finished even when it
        // runs past the limit, and the first position is searched in any case. With searches of 25
        // seconds, three start (at 0, 25 and 50) and the check at 75 ends the loop.
        if (i > 0 && Clock::now() - started >= kBenchmarkTimeBudget) break;
        const nlohmann::json answer =
            worker.run(search_task(positions[i], visits, static_cast<int>(i) + 1));
        const long long answered = answered_visits(answer);
        tally.visits += answered;
        ++tally.searched;
        if (answered == 0) {
            ++tally.failed;
            setup.log.warn("Benchmark position " + std::to_string(i + 1) +
                           " gave no analysis: " + answer.dump());
        }
        // Updated after each position, failed ones included, so the time matches the positions
        // counted in searched when the budget ends the loop early.
        tally.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    }
    return tally;
}

}  // namespace

int run_benchmark(EngineSetup& setup, const BenchmarkBackend& backend, std::ostream& out) {
    const BenchmarkArgs& args = setup.command_line.benchmark;
    out << "Loading model and initializing benchmark..." << std::endl;
    out << kAdapterName << " " << kAdapterVersion << ": " << backend.what << std::endl;
    out << "Testing using " << args.visits << " visits." << std::endl;
    std::vector<int> thread_counts{1};
    if (backend.uses_threads) {
        thread_counts =
            args.threads.empty() ? std::vector<int>{backend.default_threads} : args.threads;
    } else if (!args.threads.empty() || args.tune) {
        out << "This back end searches a position on one thread; "
            << (args.threads.empty()
                    ? "other thread counts"
                    : "the thread counts asked for (" + thread_list(args.threads) + ")")
            << " would search no faster, so one thread is measured." << std::endl;
    }
    out << std::endl;

    // Built once, so that the thread counts are compared on the same positions.
    const auto positions = benchmark_positions(args.positions);
    const int total = static_cast<int>(positions.size());
    std::vector<std::pair<int, BenchmarkTally>> results;
    for (int threads : thread_counts) {
        // The back end lives for one round of the loop: it is destroyed before the next thread
        // count gets its own.
        std::unique_ptr<AnalysisBackend> worker = backend.make(threads);
        BenchmarkTally tally = measure(setup, *worker, positions, args.visits);
        // One thread count without visits ends the whole run, even if earlier counts gave figures.
        if (tally.visits == 0) {
            out << "Benchmark failed: no position was analysed." << std::endl;
            return 1;
        }
        out << benchmark_result_line(threads, tally, total) << std::endl;
        results.emplace_back(threads, tally);
    }
    out << std::endl << "Ordered summary of results: " << std::endl << std::endl;
    for (std::size_t i = 0; i < results.size(); ++i) {
        out << benchmark_result_line(results[i].first, results[i].second, total)
            << (i == 0 ? " (EloDiff baseline)" : "") << std::endl;
    }
    // results has at least one entry here, because thread_counts is never empty and a failed
    // measurement has already returned; best can therefore be dereferenced. On equal rates
    // max_element keeps the first, so with "-t 4,8" and the same rate for both, 4 is reported.
    auto best = std::max_element(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return visits_per_second(a.second) < visits_per_second(b.second);
    });
    out << std::endl << "Using " << best->first << " numSearchThreads!" << std::endl;
    return 0;
}

}  // namespace jorvo::go_engine
