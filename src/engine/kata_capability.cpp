/*
 * Finds the engine's speed by running its benchmark as a child process and taking the last figure
 * from its text, then keeps it in a JSON file next to a key made from the executable. engine_speed
 * ties this together: it computes the key, tries the cache and calls the measurement only on a
 * miss. During a benchmark, the reader threads fill a shared buffer under its mutex while the
 * caller waits for both streams to end, the time limit or the stop flag.
 */
#include "engine/kata_capability.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <regex>

#include "base/json_file.h"
#include "engine/child_process.h"
#include "engine/katago_files.h"

namespace jorvo {

namespace fs = std::filesystem;

std::optional<double> last_visits_per_second(std::string_view output) {
    static const std::regex figure(R"(visits/s\s*=\s*([0-9.]+))");
    std::optional<std::string> last;
    for (std::cregex_iterator it(output.data(), output.data() + output.size(), figure), end;
         it != end; ++it) {
        // Each match replaces the one before: "visits/s = 850" and later "visits/s = 1200.5" give
        // 1200.5.
        last = (*it)[1].str();
    }
    if (!last) return std::nullopt;
    char* stop = nullptr;
    const double value = std::strtod(last->c_str(), &stop);
    if (stop != last->c_str() + last->size()) return std::nullopt;  // "1.2.3" is no number
    return value;
}

std::string engine_executable_key(const fs::path& exe) {
    struct stat st {};
    if (exe.empty() || ::stat(exe.c_str(), &st) != 0) return {};
    return std::to_string(static_cast<long long>(st.st_mtime));
}

std::optional<double> read_capability_cache(const fs::path& file, const std::string& key) {
    auto cached = read_json_object(file);
    if (!cached) return std::nullopt;
    auto vps = cached->find("kata_vps");
    auto kept_key = cached->find("key");
    if (vps == cached->end() || !vps->is_number() || kept_key == cached->end() ||
        !kept_key->is_string() || kept_key->get<std::string>() != key) {
        return std::nullopt;
    }
    const double value = vps->get<double>();
    if (!(value > 0)) return std::nullopt;
    return value;
}

bool write_capability_cache(const fs::path& file, double vps, const std::string& key) {
    nlohmann::ordered_json cached = {{"kata_vps", vps}, {"key", key}};
    return write_json_atomically(file, cached);
}

namespace {

// Both streams of the run, each gathered by its reader thread, and the ends of both.
struct BenchmarkOutput {
    std::mutex mutex;
    std::condition_variable changed;
    std::string out;
    std::string err;
    // How many of the two streams have ended; at 2 both texts are complete.
    int ended = 0;
};

}  // namespace

std::optional<double> run_engine_benchmark(const fs::path& engine_dir,
                                           std::chrono::milliseconds limit,
                                           const BenchmarkStop& stop) {
    const KataGoPaths paths = katago_paths(engine_dir);
    std::error_code ec;
    if (!fs::exists(paths.exe, ec) || !fs::exists(paths.model, ec) ||
        !fs::exists(paths.gtp_config, ec)) {
        return std::nullopt;
    }
    // Shared with the callbacks, because the reader threads may still append after a timeout or a
    // stop has made this function return.
    auto output = std::make_shared<BenchmarkOutput>();
    // The member pointer chooses the text a handler appends to, so one lambda serves both streams.
    auto collect = [output](std::string BenchmarkOutput::*stream) {
        return [output, stream](std::string_view line) {
            std::lock_guard lock(output->mutex);
            (*output.*stream).append(line);
        };
    };
    auto ended = [output] {
        std::lock_guard lock(output->mutex);
        ++output->ended;
        output->changed.notify_all();
    };
    ProcessSpec spec{{paths.exe.string(), "benchmark", "-model", paths.model.string(), "-config",
                      paths.gtp_config.string(), "-v", "800", "-t", "8"},
                     engine_dir,
                     false};
    auto started = ChildProcess::start(
        spec, {collect(&BenchmarkOutput::out), ended, collect(&BenchmarkOutput::err), ended});
    if (!started.process) return std::nullopt;
    started.process->close_stdin();
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The stop is looked at every tenth of a second: the closing program sets it without
        // knowing of this wait.
        constexpr auto kStopCheck = std::chrono::milliseconds(100);
        std::unique_lock lock(output->mutex);
        while (output->ended < 2) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || (stop && stop->load())) {
                // Unlocked first, so that the reader threads aren't held at the mutex while the
                // process is killed.
                lock.unlock();
                started.process->kill();
                return std::nullopt;
            }
            // Sleeps for the shorter of the check interval and the time left: 30 ms before the
            // deadline it waits 30 ms, not 100.
            output->changed.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(kStopCheck, deadline - now));
        }
    }
    // The streams can end shortly before the process does, so it gets a bounded time to exit and
    // be reaped.
    started.process->wait_for_exit(std::chrono::seconds(10));
    std::lock_guard lock(output->mutex);
    // The error text comes second, so a figure in it wins over one in standard output.
    return last_visits_per_second(output->out + output->err);
}

std::optional<double> engine_speed(const fs::path& cache_file, const fs::path& exe,
                                   const std::function<std::optional<double>()>& measure) {
    const std::string key = engine_executable_key(exe);
    if (auto kept = read_capability_cache(cache_file, key)) return kept;
    auto measured = measure();
    // A missing or zero figure isn't kept, so the next call measures again.
    if (measured && *measured > 0) write_capability_cache(cache_file, *measured, key);
    return measured;
}

}  // namespace jorvo
