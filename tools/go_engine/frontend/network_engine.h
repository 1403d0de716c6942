#pragma once
// The network side of the engine, shared by every search of the process: the network, the
// evaluator with its cache (so that analysis threads and the GTP player share evaluations) and
// the search settings the configuration gives.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine_config.h"
#include "network/network.h"
#include "search/evaluator.h"
#include "search/search_params.h"

namespace jorvo::go_engine {

struct NetworkEngine {
    std::filesystem::path file;
    std::shared_ptr<const Network> network;
    std::shared_ptr<Evaluator> evaluator;
    SearchParams params;
};

enum class EngineMode;

// Loads the network and reads the search settings of the configuration (marking their keys
// used). `threads_key` is the key of the search thread count for the mode. Raises ConfigAbort
// for a setting out of range; returns nothing (with `error`) for a network that cannot be read.
std::optional<NetworkEngine> load_network_engine(const std::filesystem::path& file,
                                                 const EngineConfig& config,
                                                 const std::string& threads_key,
                                                 std::string& error);

// Thread counts above the machine's cores only slow a CPU search down.
int usable_threads(int asked);

}  // namespace jorvo::go_engine
