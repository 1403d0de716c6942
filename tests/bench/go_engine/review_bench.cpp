// The default engine as the client's whole-game review uses it, on a machine of two cores (this
// process and the engines it starts are held to two processors): evaluations per second of our
// network (computed directly, and the engine's `benchmark` sub-command), the time to judge
// every position of a real 250-move record at the review's visits through the analysis
// protocol exactly as the review asks (one query per position, the client's analysis
// configuration, a fresh engine), and the engine's peak resident memory while analysing. Ours
// (the shared network in the user's KataGo data folder) beside the GNU Go back end (no network)
// in the same run, and beside real KataGo's figures with this network on this kind of machine.
//
// GNU Go takes seconds a position, so it judges every k-th position only (--gnugo-every, 10 by
// default; 1 judges them all) and its whole-game time is extrapolated from them.
//
// Usage: go_engine_review_bench [--record FILE] [--cpus N] [--gnugo-every K] [--seconds S]

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"
#include "engine/child_process.h"
#include "engine/katago_files.h"
#include "engine/review_advisor.h"
#include "network/input_features.h"
#include "network/network.h"
#include "review_run.h"

namespace {

namespace fs = std::filesystem;
namespace ge = jorvo::go_engine;
using namespace jorvo;
using namespace jorvo::bench;
using Clock = std::chrono::steady_clock;

// Real KataGo 1.17.2 with this network on this kind of machine (the shared README): about 5 ms
// an evaluation on one core; the 221 positions of a 220-move game in 26 s at 32 visits on one
// thread.
constexpr double kKataGoMsPerEval = 5.0;
constexpr double kKataGoGameSeconds = 26.0;
constexpr double kKataGoGamePositions = 221.0;
// What the issue asks of a whole-game analysis and of the engine's memory.
constexpr double kGoalGameSeconds = 30.0;
constexpr double kGoalResidentMb = 300.0;

struct Options {
    fs::path record = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0230.sgf";
    int cpus = 2;
    int gnugo_every = 10;
    double seconds = 2.0;  // of each direct evaluation figure
};

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--record") {
            options.record = value();
        } else if (arg == "--cpus") {
            options.cpus = std::stoi(value());
        } else if (arg == "--gnugo-every") {
            options.gnugo_every = std::max(1, std::stoi(value()));
        } else if (arg == "--seconds") {
            options.seconds = std::stod(value());
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    return options;
}

// Holds this process, and so every thread and engine it starts later, to the first `count`
// processors it may use; the list of them, or "all" when count is 0 or there are not so many.
std::string hold_to_processors(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (count <= 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        CPU_COUNT(&allowed) < count) {
        return "all";
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &chosen);
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        ++taken;
    }
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) return "all";
    return list;
}

// The network's inputs for two positions of the record (a third and two thirds into it).
std::vector<ge::NetInput> record_inputs(const ReviewRecord& record) {
    ge::Rules rules = ge::Rules::chinese();
    rules.komi = static_cast<float>(record.komi);
    ge::Position position(rules);
    std::vector<ge::NetInput> inputs;
    for (std::size_t i = 0; i < record.moves.size(); ++i) {
        const MoveRecord& move = record.moves[i];
        const ge::Color c = move.player == BLACK ? ge::Color::Black : ge::Color::White;
        const int point =
            move.action == MoveAction::Move ? move.y * ge::kSide + move.x : ge::kPassPoint;
        if (!position.play(c, point)) throw std::runtime_error("illegal move in the record");
        if (i + 1 == record.moves.size() / 3 || i + 1 == 2 * record.moves.size() / 3) {
            inputs.emplace_back();
            ge::fill_input_features(position, inputs.back());
        }
    }
    return inputs;
}

// Evaluations per second of the network alone, `threads` threads each evaluating one position
// at a time.
double network_evals_per_second(const ReviewRecord& record, int threads, double seconds) {
    const ge::NetworkLoad load = ge::Network::load(kSharedNetworkFile);
    if (!load.network) throw std::runtime_error("cannot load the network: " + load.error);
    const std::vector<ge::NetInput> inputs = record_inputs(record);
    std::atomic<long> evals{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const ge::NetInput& input = inputs[static_cast<std::size_t>(t) % inputs.size()];
            ge::NetOutput output;
            while (!stop.load(std::memory_order_relaxed)) {
                load.network->evaluate(&input, &output, 1, 0);
                ++evals;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    return double(evals.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

// The engine's `benchmark` sub-command at the review's visits on two threads: its visits/s,
// or -1 when it gave none.
double benchmark_visits_per_second(const ReviewEngineFolder& folder, int visits, int threads) {
    const fs::path config = folder.env().home_dir / "benchmark.cfg";
    {
        std::ofstream out(config);
        out << minimal_gtp_config_text() << "homeDataDir = " << folder.user_data_dir().string()
            << "\n";
    }
    const auto exe = folder.engine_exe().string();
    auto started =
        ChildProcess::start({{exe, "benchmark", "-config", config.string(), "-model",
                              (folder.env().engine_dir / "model.bin").string(), "-v",
                              std::to_string(visits), "-t", std::to_string(threads), "-n", "40"},
                             folder.env().engine_dir,
                             true});
    if (!started.process) throw std::runtime_error("benchmark did not start: " + started.error);
    const std::regex figure(R"(numSearchThreads =\s*\d+: .*visits/s = ([0-9.]+))");
    double rate = -1;
    for (;;) {
        auto line = started.process->read_stdout_line(std::chrono::minutes(5));
        if (line.status != ReadLineResult::Status::Line) break;
        std::smatch m;
        if (rate < 0 && std::regex_search(line.line, m, figure)) rate = std::stod(m[1]);
    }
    started.process->wait_for_exit(std::chrono::seconds(10));
    return rate;
}

struct GameFigures {
    std::size_t judged = 0;  // positions answered
    std::size_t asked = 0;
    double seconds = 0;     // measured
    double whole_game = 0;  // measured or extrapolated to every position
    double ms_per_position = 0;
    double first_seconds = 0;
    long engine_kb = -1;
    long children_kb = 0;
};

GameFigures judge_game(bool with_network, const ReviewRecord& record, int visits, int every) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < record.positions(); i += static_cast<std::size_t>(every))
        positions.push_back(i);
    ReviewEngineFolder folder(with_network);
    const ReviewRun run = run_review(folder, record, positions, visits);
    GameFigures f;
    f.asked = positions.size();
    f.judged = static_cast<std::size_t>(std::count_if(run.judgements.begin(), run.judgements.end(),
                                                      [](const auto& j) { return j.has_value(); }));
    f.seconds = run.seconds;
    f.first_seconds = run.first_seconds;
    // The first query carries the engine's start; the others stand for the positions left out.
    const double rest = f.asked > 1 ? (run.seconds - run.first_seconds) / double(f.asked - 1) : 0;
    f.whole_game = run.first_seconds + rest * double(record.positions() - 1);
    f.ms_per_position = 1000.0 * run.seconds / double(f.asked);
    f.engine_kb = run.engine_peak_kb;
    f.children_kb = run.children_peak_kb;
    return f;
}

std::string judged_text(const GameFigures& f, std::size_t positions, int every) {
    std::string text = std::to_string(f.judged) + " of " + std::to_string(positions);
    if (every > 1) text += " (every " + std::to_string(every) + "th)";
    return text;
}

std::string seconds_text(const GameFigures& f, int every) {
    char text[64];
    std::snprintf(text, sizeof text, every > 1 ? "%.1f extrapolated" : "%.1f", f.whole_game);
    return text;
}

std::string memory_text(const GameFigures& f) {
    if (f.engine_kb < 0) return "not found";
    char text[64];
    if (f.children_kb > 0) {
        std::snprintf(text, sizeof text, "%.0f + GNU Go %.0f", double(f.engine_kb) / 1024.0,
                      double(f.children_kb) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.0f", double(f.engine_kb) / 1024.0);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        const std::string cpus = hold_to_processors(options.cpus);
        const int threads = options.cpus > 0 ? options.cpus : 2;
        const ReviewRecord record = load_review_record(options.record);
        const int visits = GAME_ANALYSIS_VISITS;
        std::printf(
            "record %s: %zu moves, %zu positions, komi %.1f; processors %s; review at %d "
            "visits a position (GNU Go's review without a network: %d)\n\n",
            record.name.c_str(), record.moves.size(), record.positions(), record.komi, cpus.c_str(),
            visits, EVAL_VISITS);
        std::fflush(stdout);

        const double direct = network_evals_per_second(record, threads, options.seconds);
        double bench_ours = 0;
        double bench_gnugo = 0;
        {
            ReviewEngineFolder ours(true);
            bench_ours = benchmark_visits_per_second(ours, visits, threads);
            ReviewEngineFolder gnugo(false);
            bench_gnugo = benchmark_visits_per_second(gnugo, visits, threads);
        }
        std::fprintf(stderr, "judging the whole game with the network...\n");
        const GameFigures ours = judge_game(true, record, visits, 1);
        std::fprintf(stderr, "judging every %dth position with GNU Go at %d visits...\n",
                     options.gnugo_every, visits);
        const GameFigures gnugo = judge_game(false, record, visits, options.gnugo_every);
        std::fprintf(stderr, "judging every %dth position with GNU Go at %d visits...\n",
                     options.gnugo_every, EVAL_VISITS);
        const GameFigures gnugo_review =
            judge_game(false, record, EVAL_VISITS, options.gnugo_every);

        const double katago_game =
            kKataGoGameSeconds / kKataGoGamePositions * double(record.positions());
        const auto row = [](const char* what, const std::string& a, const std::string& b,
                            const std::string& c, const std::string& d) {
            std::printf("%-44s %-22s %-26s %-28s %s\n", what, a.c_str(), b.c_str(), c.c_str(),
                        d.c_str());
        };
        const auto num = [](const char* format, double v) {
            char text[64];
            std::snprintf(text, sizeof text, format, v);
            return std::string(text);
        };
        row("", "ours (network)", "GNU Go back end", "real KataGo (README)", "goal");
        row(("evaluations/s, network alone, " + std::to_string(threads) + " threads").c_str(),
            num("%.0f", direct), "-", num("%.0f", 1000.0 / kKataGoMsPerEval) + " a core (5 ms)",
            "");
        row(("benchmark visits/s (-v " + std::to_string(visits) + " -t " + std::to_string(threads) +
             ")")
                .c_str(),
            num("%.1f", bench_ours), num("%.1f", bench_gnugo), "-", "");
        std::printf("whole game, %zu positions at %d visits:\n", record.positions(), visits);
        row("  time, s", seconds_text(ours, 1), seconds_text(gnugo, options.gnugo_every),
            num("%.1f", katago_game) + " (26 s / 221, 1 thread)", num("< %.0f", kGoalGameSeconds));
        row("  ms per position", num("%.1f", ours.ms_per_position),
            num("%.1f", gnugo.ms_per_position),
            num("%.1f", 1000.0 * kKataGoGameSeconds / kKataGoGamePositions), "");
        row("  start-up and first query, s", num("%.2f", ours.first_seconds),
            num("%.2f", gnugo.first_seconds), "", "");
        row("  positions judged", judged_text(ours, record.positions(), 1),
            judged_text(gnugo, record.positions(), options.gnugo_every), "", "");
        row("  engine peak resident (VmHWM), MB", memory_text(ours), memory_text(gnugo), "",
            num("< %.0f", kGoalResidentMb));
        std::printf("whole game at %d visits (the review of GNU Go without a network):\n",
                    EVAL_VISITS);
        row("  time, s", "-", seconds_text(gnugo_review, options.gnugo_every), "", "");
        row("  ms per position", "-", num("%.1f", gnugo_review.ms_per_position), "", "");
        row("  positions judged", "-",
            judged_text(gnugo_review, record.positions(), options.gnugo_every), "", "");
        row("  engine peak resident (VmHWM), MB", "-", memory_text(gnugo_review), "", "");
        if (options.gnugo_every > 1) {
            std::printf(
                "\nGNU Go judged every %dth position only; its whole-game time is its first "
                "query (the start) plus the mean of the others times the positions left.\n",
                options.gnugo_every);
        }
        const bool complete = ours.judged == ours.asked && gnugo.judged == gnugo.asked &&
                              gnugo_review.judged == gnugo_review.asked;
        if (!complete) std::printf("\nSome positions were not judged.\n");
        return complete ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "go_engine_review_bench: %s\n", e.what());
        return 1;
    }
}
