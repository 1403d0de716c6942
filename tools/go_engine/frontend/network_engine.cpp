/*
 * Assembles a NetworkEngine from the configuration and a network file. Settings are read first, so
 * a bad one aborts before the file is loaded. The two kinds of failure stay apart: a refused
 * setting throws ConfigAbort, while an unreadable network gives an empty result plus error,
 * letting the caller choose to go on without it.
 */
#include "network_engine.h"

#include <algorithm>
#include <thread>

#include "search/network_backend.h"

namespace jorvo::go_engine {

int usable_threads(int asked) {
    // hardware_concurrency may return 0 when the count is unknown; raising it to 1 keeps the clamp
    // bounds valid. On 8 cores, asking for 16 gives 8 and asking for 0 gives 1.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(asked, 1, cores);
}

std::optional<NetworkEngine> load_network_engine(const std::filesystem::path& file,
                                                 const EngineConfig& config,
                                                 const std::string& threads_key,
                                                 std::string& error) {
    NetworkEngine engine;
    // KataGo's analysis engine shows the network no moves from before a query's position unless
    // told otherwise; its GTP engine shows them.
    engine.params.ignore_pre_root_history = threads_key == "numSearchThreadsPerAnalysisThread";
    for (const auto& key : search_param_keys()) {
        const std::string name(key);
        // Keys that are absent leave the SearchParams default untouched.
        if (!config.contains(name)) continue;
        if (auto refused = set_search_param(engine.params, name, config.get_string(name))) {
            throw ConfigAbort(*refused + " (key '" + name + "' in config file " +
                              config.file_name() + ")");
        }
    }
    // The mode's own key wins, then numSearchThreads, then the value already in params; the limit
    // to the core count applies to all three.
    if (config.contains(threads_key)) {
        engine.params.num_threads = config.get_int(threads_key, 1, 1024);
    } else if (config.contains("numSearchThreads")) {
        engine.params.num_threads = config.get_int("numSearchThreads", 1, 1024);
    }
    engine.params.num_threads = usable_threads(engine.params.num_threads);

    EvaluatorOptions options;
    options.cache_size_power_of_two = config.int_or("nnCacheSizePowerOfTwo", -1, 48, 18);
    options.mutex_pool_power_of_two = config.int_or("nnMutexPoolSizePowerOfTwo", -1, 24, 14);
    options.randomize_symmetry = config.bool_or("nnRandomize", true);
    if (config.contains("nnForcedSymmetry")) {
        options.forced_symmetry = config.get_int("nnForcedSymmetry", 0, 7);
    }
    if (config.contains("nnRandSeed")) {
        // Hashing lets any text serve as a seed. The standard promises equal hashes for equal
        // strings only within one execution of the program.
        options.seed = std::hash<std::string>{}(config.get_string("nnRandSeed"));
    }

    auto loaded = Network::load(file.string());
    if (!loaded.network) {
        error = loaded.error;
        return std::nullopt;
    }
    engine.file = file;
    engine.network = loaded.network;
    // The backend is given the same shared network that the engine keeps, so the weights are not
    // loaded twice.
    engine.evaluator =
        std::make_shared<Evaluator>(std::make_unique<NetworkBackend>(engine.network), options);
    return engine;
}

}  // namespace jorvo::go_engine
