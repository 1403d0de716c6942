/*
 * Builds a throwaway engine folder, replays a record's positions through the review advisor and
 * measures time and memory from outside the engine process. A record is first loaded into plain
 * moves, setup stones and komi, and each index asked for is then turned into the history up to
 * that move. The engine folder must outlive the run, because the engine is started from it and is
 * found again in /proc by the path of its executable. Memory is read after the last query and
 * before the advisor is stopped.
 */
#include "review_run.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/sgf.h"
#include "core/sgf_game_info.h"
#include "engine/katago_analysis.h"
#include "engine/network_files.h"
#include "engine/review_advisor.h"

namespace jorvo::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kDataDirName = "JorvoGoBench";

// Who moves in the position after `count` moves, as the review window decides it.
int side_after(const ReviewRecord& record, std::size_t count) {
    // The last mover decides, so after three moves ending with Black it is White's turn. With no
    // moves played, the record's first mover counts before the setup stones do, and a record
    // holding only setup stones gives White.
    if (count > 0) return other_color(record.moves[count - 1].player);
    if (!record.moves.empty()) return record.moves.front().player;
    return record.setup.empty() ? BLACK : WHITE;
}

// `count` must not exceed the number of recorded moves, since it is used as an iterator offset. 0
// gives an empty history, 2 gives moves 0 and 1.
ReviewPosition position_of(const ReviewRecord& record, std::size_t count) {
    return {record.setup,
            MoveHistory(record.moves.begin(),
                        record.moves.begin() + static_cast<std::ptrdiff_t>(count)),
            side_after(record, count), record.komi};
}

}  // namespace

ReviewRecord load_review_record(const fs::path& file) {
    auto loaded = load_sgf(file);
    if (!loaded) throw std::runtime_error(file.string() + ": " + loaded.error);
    ReviewRecord record;
    record.name = file.filename().string();
    for (const MoveRecord& move : loaded.record->moves) {
        // A resignation puts nothing on the board, so it must not add a position to judge.
        if (move.action == MoveAction::Resign) break;
        record.moves.push_back(move);
    }
    record.setup = loaded.record->setup;
    if (auto result = loaded.record->metadata.find("RE"); result != loaded.record->metadata.end())
        record.result = result->second;
    // The komi as the client reads a record's.
    record.komi = sgf_game_info_of(*loaded.record).komi;
    return record;
}

ReviewEngineFolder::ReviewEngineFolder(bool with_network) {
    static std::atomic<int> counter{0};
    // The process id separates concurrent runs and the counter separates folders within one run. A
    // leftover folder under the same name is cleared first.
    root_ = fs::temp_directory_path() /
            ("go_engine_review_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "katago");
    fs::create_directories(root_ / "home");
    for (const char* f : {"katago", "model.bin"}) {
        // A real copy gives the executable a path of its own, so the /proc search does not pick up
        // engines started from another folder.
        fs::copy_file(fs::path(JORVO_ENGINE_STAGE_DIR) / f, root_ / "katago" / f);
    }
    if (with_network) {
        fs::create_directories(user_data_dir());
        const fs::path network(kSharedNetworkFile);
        fs::copy_file(network, user_data_dir() / network.filename());
    }
}

ReviewEngineFolder::~ReviewEngineFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

EngineEnvironment ReviewEngineFolder::env() const {
    return {root_ / "katago", root_ / "home", kDataDirName, ""};
}

fs::path ReviewEngineFolder::engine_exe() const {
    return root_ / "katago" / "katago";
}

fs::path ReviewEngineFolder::user_data_dir() const {
    // Uses the same home folder and directory name as env(), so the network is installed where
    // that environment points.
    return user_katago_data_dir(root_ / "home", kDataDirName);
}

ReviewRun run_review(const ReviewEngineFolder& folder, const ReviewRecord& record,
                     const std::vector<std::size_t>& positions, int visits) {
    const EngineEnvironment env = folder.env();
    // As the review window builds its advisor: the engine starts on the first query; no
    // server to fall back on here, so a failed query shows as a missing judgement.
    ReviewAdvisor advisor(
        [env] {
            auto engine = std::make_shared<KataGoAnalysisEngine>(env);
            engine->start();
            return engine;
        },
        nullptr, [] { return 0.0; });
    ReviewRun run;
    const auto started = Clock::now();
    for (std::size_t index : positions) {
        // A failed query still adds an empty entry, which keeps the judgements aligned with
        // `positions`.
        run.judgements.push_back(advisor.judge(position_of(record, index), visits));
        if (run.judgements.size() == 1)
            run.first_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    }
    // Taken before the /proc scans and the stop, so neither counts as judging time.
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The peak is read while the engine still runs: it has ended once the advisor stops it.
    const auto engines = processes_running(folder.engine_exe());
    if (!engines.empty()) {
        run.engine_peak_kb = process_status_kb(engines.front(), "VmHWM");
        for (pid_t child : children_of(engines.front())) {
            const long kb = process_status_kb(child, "VmHWM");
            // Skips the -1 of a child that cannot be read: 1000, -1 and 500 add up to 1500.
            if (kb > 0) run.children_peak_kb += kb;
        }
    }
    advisor.stop();
    return run;
}

std::vector<pid_t> processes_running(const fs::path& exe) {
    std::vector<pid_t> found;
    std::error_code ec;
    // The kernel's exe link holds the resolved path, so a temporary folder reached through a
    // symbolic link would not match unresolved.
    const fs::path wanted = fs::weakly_canonical(exe, ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries are processes; this also drops "self", which would list this
        // process twice.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_ec;
        const fs::path program = fs::read_symlink(entry.path() / "exe", link_ec);
        if (!link_ec && program == wanted) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // "pid (comm) state ppid ...": the program name may hold spaces and parentheses.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        // For "42 (a) b) S 7" the text after the last parenthesis is " S 7", giving state S and
        // parent 7.
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        long parent = -1;
        rest >> state >> parent;
        if (parent == pid) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

long process_status_kb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon makes the whole key match, and stol skips the padding and stops before the
        // unit: "VmHWM:  2048 kB" gives 2048.
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

}  // namespace jorvo::bench
