#pragma once
// The engine's speed in visits per second, which the game server uses to decide where robot
// moves are computed: measured by the engine's own benchmark once per engine executable (a new
// executable after an update is measured again) and kept in kata_capability.json.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo {

inline constexpr const char* KATA_CAPABILITY_FILE = "kata_capability.json";
// A first benchmark of a real engine also tunes it for the machine, which takes minutes.
inline constexpr std::chrono::seconds KATA_BENCHMARK_LIMIT{1800};

// The number of the last "visits/s = N" in a benchmark's output (blanks around "=" optional);
// nullopt when there is none or N is no number.
std::optional<double> last_visits_per_second(std::string_view output);

// The executable's modification time in whole seconds, as text; "" when it cannot be read.
std::string engine_executable_key(const std::filesystem::path& exe);

// The figure kept for `key`: only when the file holds that key and a kata_vps above 0.
std::optional<double> read_capability_cache(const std::filesystem::path& file,
                                            const std::string& key);
// Writes kata_vps and key; false when the file cannot be written.
bool write_capability_cache(const std::filesystem::path& file, double vps, const std::string& key);

// Set when the program closes: a running benchmark then ends its engine at once and gives
// nothing, so that the end of the program never waits for it.
using BenchmarkStop = std::shared_ptr<const std::atomic<bool>>;

// Runs "benchmark -model <model.bin> -config <default_gtp.cfg> -v 800 -t 8" in the engine
// folder and reads the figure from its output followed by its error text. Nullopt without the
// executable, the model or the configuration, on a launch error, past `limit` or once `stop`
// is set (the engine is then ended) and without a figure.
std::optional<double> run_engine_benchmark(const std::filesystem::path& engine_dir,
                                           std::chrono::milliseconds limit = KATA_BENCHMARK_LIMIT,
                                           const BenchmarkStop& stop = {});

// The kept figure while the executable is unchanged; otherwise `measure`'s, kept when it is
// above 0 (a write error only loses the keeping).
std::optional<double> engine_speed(const std::filesystem::path& cache_file,
                                   const std::filesystem::path& exe,
                                   const std::function<std::optional<double>()>& measure);

}  // namespace jorvo
