#pragma once
// Start-up common to both modes, in KataGo's order: configuration (with its required keys and
// aborts), the engine log, the model files, then GNU Go itself.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "adapter_log.h"
#include "adapter_model.h"
#include "command_line.h"
#include "config_keys.h"
#include "engine_config.h"
#include "network_engine.h"

namespace jorvo::go_engine {

inline constexpr const char* kAdapterName = "jorvo_go_engine";
inline constexpr const char* kAdapterVersion = "1.0";

// What the engine aborts with (KataGo ends such runs with an uncaught exception).
inline constexpr int kAbortExitCode = 134;

struct EngineSetup {
    EngineMode mode = EngineMode::Gtp;
    CommandLine command_line;
    std::optional<EngineConfig> config;
    AdapterLog log;
    AdapterModel model;
    bool has_human_model = false;
    std::filesystem::path gnugo;  // empty when GNU Go is not needed and not found
    // The network the searches compute with; nothing: GNU Go plays and judges.
    std::optional<NetworkEngine> network;
};

// Fills `setup`; on an abort returns its message (already written to standard error).
std::optional<std::string> prepare_engine(const CommandLine& command_line, EngineSetup& setup);

// Writes every "Unused key" warning of the configuration.
void warn_unused_keys(EngineSetup& setup);

}  // namespace jorvo::go_engine
