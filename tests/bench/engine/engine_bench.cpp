// The default engine's cost: the adapter's overhead per genmove against GNU Go driven directly
// at the same level (timed in turns, so that drift of the machine hits both alike), the
// latency of analysis queries at the review window's settings, and of the count at the end of
// a game as the referee asks for it, and the review's whole-game analysis beside GNU Go's own
// estimate of the same positions.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/go_game.h"
#include "core/gtp_vertex.h"
#include "core/sgf.h"
#include "engine/child_process.h"
#include "engine/katago_analysis.h"
#include "engine/katago_files.h"
#include "engine/katago_gtp.h"
#include "engine/review_advisor.h"
#include "gtp_pipe.h"

namespace {

namespace fs = std::filesystem;
using namespace jorvo;
using Clock = std::chrono::steady_clock;

// The first 150 moves of a real game: a mid-game position.
MoveHistory mid_game(std::size_t moves = 150) {
    auto loaded = load_sgf(fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0002.sgf");
    if (!loaded) throw std::runtime_error(loaded.error);
    GoGame game;
    for (const auto& r : loaded.record->moves) {
        if (game.move_history.size() >= moves) break;
        game.current_player = r.player;
        if (r.action == MoveAction::Move) game.place_stone(r.x, r.y);
    }
    return game.move_history;
}

// A copy of the staged engine folder in a temporary place.
struct EngineFolder {
    fs::path root;
    EngineFolder() {
        root = fs::temp_directory_path() / ("engine_bench_" + std::to_string(getpid()));
        fs::create_directories(root / "katago");
        fs::create_directories(root / "home");
        for (const char* f : {"katago", "model.bin"}) {
            fs::copy_file(fs::path(JORVO_ENGINE_STAGE_DIR) / f, root / "katago" / f,
                          fs::copy_options::overwrite_existing);
        }
    }
    ~EngineFolder() { fs::remove_all(root); }
    EngineEnvironment env() const { return {root / "katago", root / "home", "JorvoGoBench", ""}; }
};

using bench::GtpPipe;

void BM_GenmoveAdapterVsGnuGo(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int visits = static_cast<int>(state.range(1));  // the visits the adapter maps to it
    EngineFolder folder;
    const EngineEnvironment env = folder.env();
    const KataGoPaths paths = katago_paths(env.engine_dir);
    write_minimal_gtp_config(paths.gtp_config, nullptr);
    // The adapter exactly as the client starts it (resignation judged in the background).
    KataGoGTP settings(visits);
    GtpPipe adapter({{paths.exe.string(), "gtp", "-config", paths.gtp_config.string(), "-model",
                      paths.model.string(), "-override-config",
                      settings.override_config(false, _katago_home_data_dir(env))},
                     env.engine_dir,
                     true});
    GtpPipe direct(bench::direct_gnugo_spec(level));
    for (GtpPipe* p : {&adapter, &direct}) {
        p->command("boardsize 19");
        p->command("clear_board");
        p->command("komi 7.5");
        for (const auto& [color, vertex] : _moves_to_katago(mid_game())) {
            p->command("play " + color + " " + vertex);
        }
        p->command("genmove B");  // warm both caches alike
        p->command("undo");
    }
    double adapter_s = 0;
    double direct_s = 0;
    auto timed = [](GtpPipe& p) {
        const auto start = Clock::now();
        p.command("genmove B");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        p.command("undo");
        return seconds;
    };
    for (auto _ : state) {
        const double a = timed(adapter);
        const double d = timed(direct);
        adapter_s += a;
        direct_s += d;
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["adapter_s"] = adapter_s / n;
    state.counters["gnugo_s"] = direct_s / n;
    state.counters["ratio"] = adapter_s / direct_s;
    state.counters["overhead_%"] = (adapter_s / direct_s - 1.0) * 100.0;
}
BENCHMARK(BM_GenmoveAdapterVsGnuGo)
    ->Args({1, 10})
    ->Args({10, 100000})
    ->Iterations(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The review window steps through a game: evaluation at 300 visits (20 s limit) and hints at
// 1000 visits (2 s limit), one position further each time.
void BM_ReviewQuery(benchmark::State& state) {
    const int visits = static_cast<int>(state.range(0));
    const double max_time = static_cast<double>(state.range(1));
    EngineFolder folder;
    KataGoAnalysisEngine engine(folder.env());
    engine.start();
    const MoveHistory game = mid_game(220);
    std::size_t moves = 150;
    engine.analyze_position(MoveHistory(game.begin(), game.begin() + 149), 7.5, 19, "chinese",
                            visits, max_time);
    for (auto _ : state) {
        auto analysis = engine.analyze_position(
            MoveHistory(game.begin(), game.begin() + static_cast<long>(moves++)), 7.5, 19,
            "chinese", visits, max_time);
        if (!analysis) state.SkipWithError("no analysis");
        benchmark::DoNotOptimize(analysis);
    }
}
BENCHMARK(BM_ReviewQuery)
    ->Args({300, 20})
    ->Args({1000, 2})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// The review window's whole-game analysis, per position: every position of a real 252-move
// game judged at the review's visit count through the window's advisor (a fresh engine,
// started on first need), beside GNU Go's own estimate_score over the same positions, the
// moves played into it one at a time.
void BM_WholeGameAnalysis(benchmark::State& state) {
    const bool direct = state.range(0) == 1;
    auto loaded = load_sgf(fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0116.sgf");
    if (!loaded) throw std::runtime_error(loaded.error);
    const MoveHistory game = loaded.record->moves;
    const double komi = 6.5;
    EngineFolder folder;
    for (auto _ : state) {
        const auto started = Clock::now();
        std::size_t judged = 0;
        if (direct) {
            GtpPipe gnugo(bench::direct_gnugo_spec(10));
            gnugo.command("boardsize 19");
            gnugo.command("clear_board");
            gnugo.command("komi 6.5");
            for (std::size_t i = 0; i <= game.size(); ++i) {
                if (i > 0) {
                    const MoveRecord& r = game[i - 1];
                    gnugo.command(
                        std::string("play ") + (r.player == BLACK ? "B " : "W ") +
                        (r.action == MoveAction::Move ? coords_to_gtp_vertex(r.x, r.y) : "pass"));
                }
                if (gnugo.command("estimate_score").rfind("=", 0) == 0) ++judged;
            }
        } else {
            const EngineEnvironment env = folder.env();
            ReviewAdvisor advisor(
                [env] {
                    auto engine = std::make_shared<KataGoAnalysisEngine>(env);
                    engine->start();
                    return engine;
                },
                nullptr, [] { return 0.0; });
            for (std::size_t i = 0; i <= game.size(); ++i) {
                ReviewPosition position{
                    {},
                    MoveHistory(game.begin(), game.begin() + static_cast<long>(i)),
                    i == 0 ? BLACK : other_color(game[i - 1].player),
                    komi};
                if (advisor.judge(position, EVAL_VISITS)) ++judged;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        if (judged != game.size() + 1) state.SkipWithError("a position was not judged");
        state.counters["positions"] = static_cast<double>(judged);
        state.counters["ms_per_position"] = seconds * 1000.0 / static_cast<double>(game.size() + 1);
    }
}
BENCHMARK(BM_WholeGameAnalysis)
    ->ArgName("gnugo_direct")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The referee's count after two passes (500 visits, ownership): on a board with one stone each,
// and at the end of a real game with dead stones on the board.
void BM_CountAfterTwoPasses(benchmark::State& state) {
    EngineMoveList moves;
    if (state.range(0) == 0) {
        moves = {{"B", "D4"}, {"W", "Q16"}};
    } else {
        auto loaded = load_sgf(fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/gnugo-0074.sgf");
        if (!loaded) throw std::runtime_error(loaded.error);
        for (const auto& r : loaded.record->moves) {
            const std::string color = r.player == BLACK ? "B" : "W";
            moves.emplace_back(color, r.action == MoveAction::Move && on_board(r.x, r.y)
                                          ? coords_to_gtp_vertex(r.x, r.y)
                                          : "pass");
        }
        while (!moves.empty() && moves.back().second == "pass") moves.pop_back();
    }
    const std::string last = moves.back().first;
    moves.emplace_back(last == "B" ? "W" : "B", "pass");
    moves.emplace_back(last, "pass");
    EngineFolder folder;
    KataGoAnalysisEngine engine(folder.env());
    engine.start();
    for (auto _ : state) {
        auto counted = engine.evaluate(moves, 7.5, "chinese", 19, 500, std::nullopt, true,
                                       std::chrono::minutes(10));
        if (!counted) state.SkipWithError("no count");
        benchmark::DoNotOptimize(counted);
    }
}
BENCHMARK(BM_CountAfterTwoPasses)->Arg(0)->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
