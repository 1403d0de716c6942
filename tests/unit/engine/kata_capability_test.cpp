// The engine's speed for the server: the figure read from a benchmark's output, the file that
// keeps it per engine executable, and the benchmark run itself (against stand-in engines).

#include "engine/kata_capability.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/katago_files.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id keeps test programs that run at the same time apart, and the counter keeps
// folders within one program apart. The folder and all it holds go when the object leaves scope,
// so a path taken from it must not be used later.
struct TempFolder {
    fs::path path = fs::temp_directory_path() /
                    ("kata_cap_" + std::to_string(::getpid()) + "_" + std::to_string(++serial()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
    static int& serial() {
        static int n = 0;
        return n;
    }
};

// The temporary stream is closed at the end of the statement, so the text is on file before the
// function returns and a script written here can be started at once. The parent folder must exist:
// a failed open or write is not reported.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, which the JSON parser then refuses by
// throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KataCapability, TakesTheLastVisitsPerSecondOfTheOutput) {
    // In the first output both lines hold a figure and the later 640.0 wins over 512.3. Blanks and
    // tabs around the equals sign do not matter. A number must be whole, so "1.2.3" gives nothing
    // rather than 1.2, and rates under other names are not taken.
    const std::pair<const char*, std::optional<double>> outputs[] = {
        {"numSearchThreads =  4: 10 / 10 positions, visits/s = 512.3 nnEvals/s = 400.1\n"
         "numSearchThreads =  8: 10 / 10 positions, visits/s = 640.0 nnEvals/s = 530.2\n",
         640.0},
        {"visits/s=12", 12.0},
        {"visits/s   =\t3.5 (2.0 secs)", 3.5},
        {"nnEvals/s = 100 nnBatches/s = 50", std::nullopt},
        {"visits/s = fast", std::nullopt},
        {"visits/s = 1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, figure] : outputs) {
        EXPECT_EQ(last_visits_per_second(output), figure) << output;
    }
}

TEST(KataCapability, KeepsTheFigureForTheSameExecutableOnly) {
    TempFolder dir;
    const fs::path cache = dir.path / KATA_CAPABILITY_FILE;
    const fs::path exe = dir.path / "katago";
    write_file(exe, "engine");
    const std::string key = engine_executable_key(exe);
    ASSERT_FALSE(key.empty());
    // The key is decimal digits only, so finding no other character means npos.
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    EXPECT_EQ(engine_executable_key(dir.path / "missing"), "");

    int measured = 0;
    // The counter tells an answer taken from the cache from a fresh measurement, since both give
    // 640.5.
    auto measure = [&]() -> std::optional<double> {
        ++measured;
        return 640.5;
    };
    EXPECT_EQ(engine_speed(cache, exe, measure), 640.5);
    EXPECT_EQ(engine_speed(cache, exe, measure), 640.5);
    EXPECT_EQ(measured, 1);  // the second connection reads the file
    auto kept = nlohmann::json::parse(read_file(cache));
    // The whole object is compared, so an additional member in the cache file would fail here too.
    EXPECT_EQ(kept, (nlohmann::json{{"kata_vps", 640.5}, {"key", key}}));

    // An updated executable is measured again.
    fs::last_write_time(exe, fs::last_write_time(exe) + 10s);
    // The content of the executable is unchanged and only its modification time moved by ten
    // seconds; that alone must make the kept key stale and raise the count to 2.
    EXPECT_EQ(engine_speed(cache, exe, measure), 640.5);
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(nlohmann::json::parse(read_file(cache))["key"], engine_executable_key(exe));

    // A failed measurement keeps nothing; one that cannot be kept is still the answer.
    fs::remove(cache);
    // With the cache removed above, nothing kept can answer and the failing measurement really is
    // asked.
    EXPECT_EQ(engine_speed(cache, exe, [] { return std::optional<double>(); }), std::nullopt);
    EXPECT_FALSE(fs::exists(cache));
    // The parent folder is absent, so the cache cannot be written there, yet the caller still gets
    // 640.5.
    EXPECT_EQ(engine_speed(dir.path / "no_folder" / KATA_CAPABILITY_FILE, exe, measure), 640.5);
}

TEST(KataCapability, IgnoresACacheThatDoesNotHoldAUsableFigure) {
    TempFolder dir;
    const fs::path cache = dir.path / KATA_CAPABILITY_FILE;
    // The key "100" is given directly, so no executable is needed. A usable file is an object with
    // a number above zero and a key stored as text: a figure in quotes or a key written as the
    // bare number 100 is refused, not converted.
    const std::pair<const char*, std::optional<double>> files[] = {
        {R"({"kata_vps": 12.5, "key": "100"})", 12.5},
        {R"({"kata_vps": 0, "key": "100"})", std::nullopt},
        {R"({"kata_vps": -3, "key": "100"})", std::nullopt},
        {R"({"kata_vps": "12.5", "key": "100"})", std::nullopt},
        {R"({"kata_vps": 12.5, "key": 100})", std::nullopt},
        {R"({"kata_vps": 12.5})", std::nullopt},
        {R"([12.5])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [text, figure] : files) {
        write_file(cache, text);
        EXPECT_EQ(read_capability_cache(cache, "100"), figure) << text;
    }
    write_file(cache, R"({"kata_vps": 12.5, "key": "100"})");
    // The figure itself is good here; the key alone makes it unusable.
    EXPECT_EQ(read_capability_cache(cache, "101"), std::nullopt);
}

// An engine folder whose "katago" is a shell script.
struct ScriptEngine {
    TempFolder dir;
    // Lays out executable, model and configuration where katago_paths looks for them. Passing
    // false leaves only the configuration out, so that its absence is the one thing tested.
    explicit ScriptEngine(const std::string& script, bool with_config = true) {
        const auto paths = katago_paths(dir.path);
        write_file(paths.exe, "#!/bin/sh\n" + script);
        // A file made by a stream has no execute permission, and the system would refuse to start
        // the script without it.
        fs::permissions(paths.exe, fs::perms::owner_all);
        write_file(paths.model, "model");
        if (with_config) write_file(paths.gtp_config, "logAllGTPCommunication = false\n");
    }
};

TEST(KataCapability, RunsTheEnginesBenchmarkAndReadsItsErrorTextLast) {
    // The script writes 512.3 to standard output and 700.25 to standard error. Since the last
    // figure counts, getting 700.25 shows that the error text is put after the normal output, even
    // though the streams are separate.
    ScriptEngine engine(
        "echo \"$@\" > args.txt\n"
        "echo 'numSearchThreads =  8: 10 / 10 positions, visits/s = 512.3'\n"
        "echo 'numSearchThreads =  8: 10 / 10 positions, visits/s = 700.25' >&2\n");
    EXPECT_EQ(run_engine_benchmark(engine.dir.path), 700.25);
    const auto paths = katago_paths(engine.dir.path);
    // The script wrote to a relative path, so finding args.txt here also shows that the engine
    // runs with its own folder as working directory.
    EXPECT_EQ(read_file(engine.dir.path / "args.txt"), "benchmark -model " + paths.model.string() +
                                                           " -config " + paths.gtp_config.string() +
                                                           " -v 800 -t 8\n");
}

TEST(KataCapability, ABenchmarkThatCannotGiveAFigureGivesNone) {
    // The script would print a figure if it ran, so no figure means the absent configuration was
    // enough to give up.
    ScriptEngine no_config("echo 'visits/s = 5'\n", false);
    EXPECT_EQ(run_engine_benchmark(no_config.dir.path), std::nullopt);

    ScriptEngine silent("echo 'Benchmark failed' >&2; exit 1\n");
    EXPECT_EQ(run_engine_benchmark(silent.dir.path), std::nullopt);

    // The figure is printed before the hang, and a run cut off at its time limit must still give
    // none. With exec the sleep takes over the shell's process, so ending that one process leaves
    // no child behind holding the output open.
    ScriptEngine stuck("echo 'visits/s = 5'\nexec sleep 60\n");
    EXPECT_EQ(run_engine_benchmark(stuck.dir.path, 300ms), std::nullopt);

    // The closing program ends a benchmark that would run for minutes.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The flag is captured as a shared pointer by value, so it stays alive for whichever thread
    // uses it last.
    std::thread closing([stop] {
        std::this_thread::sleep_for(200ms);
        stop->store(true);
    });
    // The same stuck script now gets the full time limit, so the flag set after 200 ms is what
    // ends it early.
    EXPECT_EQ(run_engine_benchmark(stuck.dir.path, KATA_BENCHMARK_LIMIT, stop), std::nullopt);
    // A thread still joinable at its destruction would terminate the whole test program.
    closing.join();

    TempFolder empty;
    EXPECT_EQ(run_engine_benchmark(empty.path), std::nullopt);
}

}  // namespace
}  // namespace jorvo
