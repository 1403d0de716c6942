/*
 * Brings an engine run from parsed command line to ready state in one pass over a shared
 * EngineSetup. prepare_engine loads the configuration, sets up the log, checks keys, then tries a
 * network and last GNU Go. The order matters, because load_gnugo_settings decides from the
 * network's presence whether a missing settings file or GNU Go program is fatal. The helpers
 * report a fatal problem by throwing ConfigAbort, which prepare_engine turns into its returned
 * message. warn_unused_keys is a separate call that needs a loaded configuration.
 */
#include "engine_setup.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "network_locator.h"

namespace jorvo::go_engine {

namespace fs = std::filesystem;

namespace {

// The values read here are thrown away: the getters are called so that a missing or out-of-range
// key stops the run at start-up instead of during a session.
void require_keys(EngineSetup& setup) {
    const EngineConfig& config = *setup.config;
    if (setup.command_line.subcommand == "benchmark") {
        // KataGo's benchmark reads only the search settings of its GTP configuration.
    } else if (setup.mode == EngineMode::Gtp) {
        config.get_bool("logAllGTPCommunication");
        config.get_bool("logSearchInfo");
        // Presence of allowResignation is what counts, not its value, so the threshold is read
        // here even when resignation is switched off.
        if (config.contains("allowResignation")) config.get_double("resignThreshold", -1.0, 0.0);
    } else {
        config.get_int("numAnalysisThreads", 1, 16384);
    }
    if (!setup.has_human_model) {
        // The first matching key in iteration order ends the scan, so the abort names one key even
        // when several are set.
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
    // Dumping the arguments as a JSON array keeps those with blanks or quotes distinguishable in
    // the log.
    log.write("Arguments: " + nlohmann::json(raw_args).dump());
    log.write("Config file: " + setup.command_line.config_file);
    for (const auto& text : setup.command_line.override_texts) {
        log.write("Override settings: " + text);
    }
    log.write("Running with following config:");
    for (const auto& [key, value] : setup.config->values()) log.write(key + " = " + value);
}

// The folder of the running executable: the engine folder.
fs::path engine_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the working directory stands in for the engine folder; the
    // error_code overloads keep either lookup from throwing a filesystem error.
    return ec ? fs::current_path(ec) : exe.parent_path();
}

// Leaves setup.network empty, without aborting, when no network is found or when one picked up
// from a folder fails to load.
void load_network(EngineSetup& setup) {
    const EngineConfig& config = *setup.config;
    const fs::path named = setup.command_line.model_file;
    NetworkSearch search{named, engine_dir(),
                         config.contains("homeDataDir") ? fs::path(config.get_string("homeDataDir"))
                                                        : default_home_data_dir()};
    auto file = locate_network(search);
    if (!file) {
        setup.log.write("No KataGo network in " + search.engine_dir.string() + " or " +
                        search.home_data_dir.string() + ": GNU Go plays and judges");
        return;
    }
    const std::string threads_key = setup.mode == EngineMode::Analysis
                                        ? "numSearchThreadsPerAnalysisThread"
                                        : "numSearchThreads";
    std::string error;
    auto engine = load_network_engine(*file, config, threads_key, error);
    if (!engine) {
        // A network the command line named must load, as with KataGo; one found in a folder
        // that does not is passed over.
        if (*file == named) throw ConfigAbort("Error loading or parsing model file " + error);
        setup.log.warn("Could not load the network " + file->string() + ": " + error +
                       "; GNU Go plays and judges");
        return;
    }
    const NetworkInfo& info = engine->network->info();
    setup.log.write("Loaded network " + file->string() + ": " + info.name + ", model version " +
                    std::to_string(info.model_version) + ", " + std::to_string(info.blocks) +
                    " blocks, " + std::to_string(info.trunk_channels) + " channels");
    // Stored only after a complete load, since load_gnugo_settings takes a filled network to mean
    // that GNU Go is optional.
    setup.network = std::move(engine);
}

// GNU Go's settings: the -model file when it is not a network, else the engine folder's
// model.bin, else the built-in ones.
void load_gnugo_settings(EngineSetup& setup) {
    const fs::path named = setup.command_line.model_file;
    fs::path settings = named;
    // A -model file that served as the network cannot also hold settings, so model.bin beside the
    // executable is tried instead. If the network came from elsewhere, the -model file stays the
    // settings candidate.
    if (setup.network && fs::path(named) == setup.network->file) {
        settings = engine_dir() / "model.bin";
    }
    std::error_code ec;
    // Without a network the load is attempted even if the file does not exist, and its failure
    // aborts. With a network, an absent file is skipped and one that fails to load leaves
    // setup.model as it was.
    if (!setup.network || fs::exists(settings, ec)) {
        auto model = load_adapter_model(settings);
        if (!model.model) {
            if (!setup.network) throw ConfigAbort(model.error);
        } else {
            setup.model = *model.model;
            setup.log.write("Loaded GNU Go settings " + settings.string());
        }
    }
    // Also applies when a settings file was loaded but gave no search folders.
    if (setup.model.search_dirs.empty())
        setup.model.search_dirs = {"/usr/games", "/usr/local/games"};
    if (setup.has_human_model) {
        // Only whether the file loads matters at this point; its contents are not kept in setup.
        auto human = load_adapter_model(setup.command_line.human_model_file);
        if (!human.model) throw ConfigAbort(human.error);
        setup.log.write("Loaded human model " + setup.command_line.human_model_file);
    }
    auto gnugo = locate_gnugo(setup.model);
    if (gnugo) {
        setup.gnugo = *gnugo;
        setup.log.write("GNU Go: " + setup.gnugo.string());
        return;
    }
    // With a network the run goes on and setup.gnugo stays an empty path, so users of it must
    // check for that.
    if (setup.network) return;
    std::string where;
    // Each folder brings its own leading comma, so with the default folders the message ends in
    // "on PATH, /usr/games, /usr/local/games".
    for (const auto& dir : setup.model.search_dirs) where += ", " + dir.string();
    throw ConfigAbort("Could not find GNU Go (" + setup.model.program + ") on PATH" + where);
}

}  // namespace

// Only ConfigAbort is turned into a message; other exceptions pass through to the caller. After an
// abort, setup may be partly filled, and config is empty if loading it was what failed.
std::optional<std::string> prepare_engine(const CommandLine& command_line, EngineSetup& setup) {
    setup.command_line = command_line;
    // The benchmark reads a GTP configuration.
    setup.mode = command_line.subcommand == "analysis" ? EngineMode::Analysis : EngineMode::Gtp;
    setup.has_human_model = !command_line.human_model_file.empty();
    // The logged arguments are rebuilt from the parsed command line, so they appear in this fixed
    // order and not as typed.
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
        // The log takes its settings from the configuration, so this comes after the load and
        // before log_start writes its first line.
        setup.log.configure(*setup.config, false);
        log_start(setup, raw_args);
        require_keys(setup);

        load_network(setup);
        load_gnugo_settings(setup);
    } catch (const ConfigAbort& e) {
        std::string message = std::string("Uncaught exception: ") + e.what();
        setup.log.warn(message);
        return message;
    }
    return std::nullopt;
}

void warn_unused_keys(EngineSetup& setup) {
    // Must precede unused_keys, so that keys known to this mode but not read during this run are
    // not reported. Dereferencing config here requires that prepare_engine has loaded it.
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
