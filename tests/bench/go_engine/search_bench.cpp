// How fast the search runs on the shared network: visits per second on a mid-game position at
// one and two search threads, and the time to judge every position of a real 250-move game at
// 32 visits as the review's whole-game analysis does (a fresh tree per position, one shared
// evaluation cache). The reference of the same run is the network alone: evaluations per
// second of single positions, the cost a search cannot go below. Real KataGo with this network
// needed 26 s for a 220-move game at 32 visits on one thread of this kind of machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "core/constants.h"
#include "core/sgf.h"
#include "network/input_features.h"
#include "network/network.h"
#include "search/network_backend.h"
#include "search/search.h"

namespace jorvo::go_engine {
namespace {

namespace fs = std::filesystem;

const std::string kNetwork =
    JORVO_SHARED_DATA_DIR "/katago/network/g170-b6c96-s175395328-d26788732.bin.gz";
// A real game of exactly 250 moves (11th UEC Cup, 2019).
const fs::path kRecord = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0230.sgf";

std::shared_ptr<const Network> network() {
    static const NetworkLoad load = Network::load(kNetwork);
    return load.network;
}

// The positions of the record, from the empty board to the last move.
std::vector<Position> record_positions() {
    std::ifstream in(kRecord, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const SgfRecord record = _parse_sgf_text(text.str());
    Rules rules = Rules::chinese();
    if (auto komi = record.metadata.find("KM"); komi != record.metadata.end())
        rules.komi = std::stof(komi->second);
    std::vector<Position> positions{Position(rules)};
    for (const MoveRecord& move : record.moves) {
        Position next = positions.back();
        const Color c = move.player == BLACK ? Color::Black : Color::White;
        const int point = move.action == MoveAction::Move ? move.y * kSide + move.x : kPassPoint;
        if (!next.play(c, point)) break;
        positions.push_back(std::move(next));
    }
    return positions;
}

SearchParams analysis_params(int visits, int threads) {
    SearchParams params;
    params.max_visits = visits;
    params.num_threads = threads;
    params.ignore_pre_root_history = true;
    return params;
}

long resident_kilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// The reference: the network evaluating one position at a time.
void BM_NetworkEvaluationsAlone(benchmark::State& state) {
    if (!network()) return state.SkipWithError("no shared network");
    const auto positions = record_positions();
    const Position& p = positions.at(150);
    NetInput input;
    fill_input_features(p, input);
    NetOutput output;
    for (auto _ : state) {
        network()->evaluate(&input, &output, 1, 0);
        benchmark::DoNotOptimize(output.win);
    }
    state.counters["evals/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NetworkEvaluationsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Visits per second of one search of 600 visits from a mid-game position, without help from
// the cache (a fresh evaluator each time).
void BM_SearchVisitsPerSecond(benchmark::State& state) {
    if (!network()) return state.SkipWithError("no shared network");
    const int threads = static_cast<int>(state.range(0));
    const auto positions = record_positions();
    std::int64_t visits = 0;
    double seconds = 0;
    for (auto _ : state) {
        Evaluator evaluator(std::make_unique<NetworkBackend>(network()), EvaluatorOptions{});
        SearchParams params = analysis_params(600, threads);
        params.min_playouts_per_thread = 0;
        Search search(evaluator, params);
        search.set_position(positions.at(150));
        const SearchResult r = search.run();
        visits += r.playouts;
        seconds += r.seconds;
    }
    state.counters["visits/s"] = static_cast<double>(visits) / seconds;
}
BENCHMARK(BM_SearchVisitsPerSecond)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Every position of the record at 32 visits, as the review's whole-game analysis asks for it.
void BM_JudgeWholeGameAt32Visits(benchmark::State& state) {
    if (!network()) return state.SkipWithError("no shared network");
    const int threads = static_cast<int>(state.range(0));
    const auto positions = record_positions();
    long peak_kb = 0;
    for (auto _ : state) {
        Evaluator evaluator(std::make_unique<NetworkBackend>(network()), EvaluatorOptions{});
        Search search(evaluator, analysis_params(32, threads));
        for (const Position& p : positions) {
            search.clear_tree();
            search.set_position(p);
            benchmark::DoNotOptimize(search.run().root.winrate);
        }
        peak_kb = std::max(peak_kb, resident_kilobytes());
    }
    state.counters["positions"] = static_cast<double>(positions.size());
    state.counters["resident_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_JudgeWholeGameAt32Visits)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace jorvo::go_engine
