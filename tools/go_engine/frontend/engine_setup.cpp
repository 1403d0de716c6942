#include "engine_setup.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace jorvo::go_engine {

namespace {

void require_keys(EngineSetup& setup) {
    const EngineConfig& config = *setup.config;
    if (setup.command_line.subcommand == "benchmark") {
        // KataGo's benchmark reads only the search settings of its GTP configuration.
    } else if (setup.mode == EngineMode::Gtp) {
        config.get_bool("logAllGTPCommunication");
        config.get_bool("logSearchInfo");
        if (config.contains("allowResignation")) config.get_double("resignThreshold", -1.0, 0.0);
    } else {
        config.get_int("numAnalysisThreads", 1, 16384);
    }
    if (!setup.has_human_model) {
        for (const auto& [key, value] : config.values()) {
            if (needs_human_model(key)) {
                throw ConfigAbort("Config key '" + key +
                                  "' is a human-style setting and needs -human-model");
            }
        }
    }
}

void log_start(EngineSetup& setup, const std::vector<std::string>& raw_args) {
    auto& log = setup.log;
    log.write(std::string(kAdapterName) + " " + kAdapterVersion +
              ": KataGo's command line, GTP and analysis protocol, computed by GNU Go");
    log.write("Arguments: " + nlohmann::json(raw_args).dump());
    log.write("Config file: " + setup.command_line.config_file);
    for (const auto& text : setup.command_line.override_texts) {
        log.write("Override settings: " + text);
    }
    log.write("Running with following config:");
    for (const auto& [key, value] : setup.config->values()) log.write(key + " = " + value);
}

}  // namespace

std::optional<std::string> prepare_engine(const CommandLine& command_line, EngineSetup& setup) {
    setup.command_line = command_line;
    // The benchmark reads a GTP configuration.
    setup.mode = command_line.subcommand == "analysis" ? EngineMode::Analysis : EngineMode::Gtp;
    setup.has_human_model = !command_line.human_model_file.empty();
    std::vector<std::string> raw_args{command_line.subcommand, "-config", command_line.config_file,
                                      "-model", command_line.model_file};
    if (setup.has_human_model) {
        raw_args.insert(raw_args.end(), {"-human-model", command_line.human_model_file});
    }
    for (const auto& text : command_line.override_texts) {
        raw_args.insert(raw_args.end(), {"-override-config", text});
    }
    try {
        setup.config = EngineConfig::load(command_line.config_file, command_line.override_texts);
        setup.log.configure(*setup.config, false);
        log_start(setup, raw_args);
        require_keys(setup);

        auto model = load_adapter_model(command_line.model_file);
        if (!model.model) throw ConfigAbort(model.error);
        setup.model = *model.model;
        setup.log.write("Loaded model " + command_line.model_file);
        if (setup.has_human_model) {
            auto human = load_adapter_model(command_line.human_model_file);
            if (!human.model) throw ConfigAbort(human.error);
            setup.log.write("Loaded human model " + command_line.human_model_file);
        }
        auto gnugo = locate_gnugo(setup.model);
        if (!gnugo) {
            std::string where;
            for (const auto& dir : setup.model.search_dirs) where += ", " + dir.string();
            throw ConfigAbort("Could not find GNU Go (" + setup.model.program + ") on PATH" +
                              where);
        }
        setup.gnugo = *gnugo;
        setup.log.write("GNU Go: " + setup.gnugo.string());
    } catch (const ConfigAbort& e) {
        std::string message = std::string("Uncaught exception: ") + e.what();
        setup.log.warn(message);
        return message;
    }
    return std::nullopt;
}

void warn_unused_keys(EngineSetup& setup) {
    mark_known_keys_used(setup.mode, *setup.config);
    auto unused = setup.config->unused_keys();
    if (unused.empty()) return;
    const std::string where =
        setup.config->file_name() + " and/or command-line and query overrides";
    setup.log.warn(
        "WARNING: Config had unused keys! You may have a typo, an option you "
        "specified is being unused from " +
        where);
    for (const auto& key : unused) setup.log.warn("WARNING: Unused key '" + key + "' in " + where);
}

}  // namespace jorvo::go_engine
