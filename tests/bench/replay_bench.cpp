// How fast whole records replay: the board rebuilds the position from the start at every
// navigation step, on the UI thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/replay.h"
#include "core/sgf.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;

std::vector<MoveHistory> load_shared_games() {
    std::vector<MoveHistory> games;
    const fs::path dir = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real";
    if (!fs::is_directory(dir)) return games;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".sgf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        games.push_back(_parse_sgf_text(text.str()).moves);
    }
    return games;
}

const std::vector<MoveHistory>& shared_games() {
    static const std::vector<MoveHistory> games = load_shared_games();
    return games;
}

void BM_ReplayAllSharedGames(benchmark::State& state) {
    const auto& games = shared_games();
    if (games.empty()) {
        state.SkipWithError("no shared records");
        return;
    }
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (const MoveHistory& game : games) {
            GoGame replayed = replay_moves(game);
            benchmark::DoNotOptimize(replayed.captured_black);
            moves += static_cast<std::int64_t>(game.size());
        }
    }
    state.SetItemsProcessed(moves);  // items per second = moves per second
}
BENCHMARK(BM_ReplayAllSharedGames)->Unit(benchmark::kMillisecond);

// One full replay of a 300-move record: the first 300 moves of the longest shared game.
void BM_Replay300(benchmark::State& state) {
    const auto& games = shared_games();
    const auto longest = std::max_element(
        games.begin(), games.end(),
        [](const MoveHistory& a, const MoveHistory& b) { return a.size() < b.size(); });
    if (longest == games.end() || longest->size() < 300) {
        state.SkipWithError("no shared record with 300 moves");
        return;
    }
    const MoveHistory record(longest->begin(), longest->begin() + 300);
    for (auto _ : state) {
        GoGame replayed = replay_moves(record);
        benchmark::DoNotOptimize(replayed.move_history.data());
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_Replay300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jorvo
