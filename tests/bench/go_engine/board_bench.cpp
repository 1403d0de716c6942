// How fast the engine's position plays the shared games and fills the network's inputs, beside
// the client's rules engine replaying the same games (the reference, same run).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "board/position.h"
#include "core/constants.h"
#include "core/replay.h"
#include "core/sgf.h"
#include "network/input_features.h"

namespace jorvo::go_engine {
namespace {

namespace fs = std::filesystem;

// Returns an empty list when the folder is missing, which the benchmarks turn into a skip. The
// directory iterator gives no fixed order, so which game comes first can differ between machines.
std::vector<MoveHistory> load_shared_games() {
    std::vector<MoveHistory> games;
    const fs::path dir = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real";
    if (!fs::is_directory(dir)) return games;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".sgf") continue;
        // Binary mode hands the parser the file's bytes without newline translation.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        games.push_back(_parse_sgf_text(text.str()).moves);
    }
    return games;
}

// The function-local static is filled on the first call and then shared by the benchmarks, which
// call this before their timed loops, so reading and parsing stay out of the figures.
const std::vector<MoveHistory>& shared_games() {
    static const std::vector<MoveHistory> games = load_shared_games();
    return games;
}

// Points are numbered row by row: x = 3, y = 2 gives 2 * kSide + 3. Every action other than a move
// becomes a pass, a resignation too, so callers that must not play one have to stop before
// converting it.
Move engine_move(const MoveRecord& record) {
    const Color c = record.player == BLACK ? Color::Black : Color::White;
    if (record.action != MoveAction::Move) return Move{c, kPassPoint};
    return Move{c, record.y * kSide + record.x};
}

// The client's rules engine: the reference.
void BM_ReferenceReplayWithGoGame(benchmark::State& state) {
    const auto& games = shared_games();
    if (games.empty()) return state.SkipWithError("no shared records");
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (const MoveHistory& game : games) {
            GoGame replayed = replay_moves(game);
            benchmark::DoNotOptimize(replayed.captured_black);
            // Counting moves rather than games makes the reported rate moves per second, whatever
            // the length of the records.
            moves += static_cast<std::int64_t>(game.size());
        }
    }
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_ReferenceReplayWithGoGame)->Unit(benchmark::kMillisecond);

void BM_ReplayWithPosition(benchmark::State& state) {
    const auto& games = shared_games();
    if (games.empty()) return state.SkipWithError("no shared records");
    std::int64_t moves = 0;
    // Argument 0 picks the Chinese rules and 1 Tromp-Taylor; the label set at the end tests the
    // same argument, so the two must change together.
    const Rules rules = state.range(0) == 0 ? Rules::chinese() : Rules::tromp_taylor();
    for (auto _ : state) {
        for (const MoveHistory& game : games) {
            Position position(rules);
            for (const MoveRecord& record : game) {
                if (record.action == MoveAction::Resign) break;
                const Move m = engine_move(record);
                position.play(m.color, m.point);
            }
            benchmark::DoNotOptimize(position.hash());
            // Adds the full record length, as the reference benchmark does, so both rates rest on
            // the same item count.
            moves += static_cast<std::int64_t>(game.size());
        }
    }
    state.SetItemsProcessed(moves);
    state.SetLabel(state.range(0) == 0 ? "simple ko" : "positional superko");
}
BENCHMARK(BM_ReplayWithPosition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a search does for each visit: copy a position and play a move on it.
void BM_CopyAndPlay(benchmark::State& state) {
    const auto& games = shared_games();
    if (games.empty()) return state.SkipWithError("no shared records");
    Position root(Rules::chinese());
    const MoveHistory& game = games.front();
    // Plays at most 150 moves, outside the timed loop, so that the copied position is a developed
    // one.
    for (std::size_t i = 0; i < game.size() && i < 150; ++i) {
        const Move m = engine_move(game[i]);
        root.play(m.color, m.point);
    }
    // Carried over between iterations so that successive children try different points; the
    // legality checks that skip occupied ones are part of the measured time.
    int point = 0;
    for (auto _ : state) {
        Position child = root;
        while (!child.is_legal(point)) point = (point + 1) % kPoints;
        child.play(point);
        benchmark::DoNotOptimize(child.hash());
        point = (point + 1) % kPoints;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyAndPlay);

void BM_FillInputFeatures(benchmark::State& state) {
    const auto& games = shared_games();
    if (games.empty()) return state.SkipWithError("no shared records");
    // Every position of the first few games (a position is some 15 kB).
    std::vector<Position> positions;
    for (const MoveHistory& game : games) {
        // Tested only between games, so the last game is taken whole: 900 positions followed by a
        // game of 250 moves end at 1150.
        if (positions.size() >= 1000) break;
        Position position(Rules::chinese());
        for (const MoveRecord& record : game) {
            if (record.action == MoveAction::Resign) break;
            const Move m = engine_move(record);
            position.play(m.color, m.point);
            // Copied after the move, so the empty board is not among the samples.
            positions.push_back(position);
        }
    }
    NetInput input;
    std::size_t i = 0;
    for (auto _ : state) {
        fill_input_features(positions[i], input);
        benchmark::DoNotOptimize(input.spatial.data());
        // Walks through the stored positions in turn and wraps round, so the figure averages over
        // early and late stages of the games.
        i = (i + 1) % positions.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillInputFeatures);

}  // namespace
}  // namespace jorvo::go_engine
