// jorvo_go_engine: installed as katago/katago, it answers the client the way KataGo does and
// computes with GNU Go. See engine_setup.h for start-up, gtp_frontend.h and
// analysis_frontend.h for the two protocols, benchmark.h for its speed report, adapter_model.h
// for strength and gnugo_readings.h for how scores, win rates and ownership are derived.

#include <iostream>
#include <string>
#include <vector>

#include "analysis_frontend.h"
#include "analysis_worker.h"
#include "benchmark.h"
#include "command_line.h"
#include "engine_setup.h"
#include "gtp_frontend.h"

int main(int argc, char** argv) {
    using namespace jorvo::go_engine;
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parse_command_line(args);
    if (!parsed.command_line) {
        std::cerr << "Error: " << parsed.error << std::endl;
        return 1;
    }
    if (parsed.command_line->subcommand == "version") {
        std::cout << kAdapterName << " " << kAdapterVersion
                  << " (KataGo command line, GTP and analysis protocol; computes with GNU Go)"
                  << std::endl;
        return 0;
    }
    EngineSetup setup;
    if (prepare_engine(*parsed.command_line, setup)) return kAbortExitCode;
    try {
        if (parsed.command_line->subcommand == "benchmark") {
            warn_unused_keys(setup);
            BenchmarkBackend gnugo{
                [&setup](int) {
                    return std::make_unique<AnalysisWorker>(setup, Perspective::SideToMove);
                },
                "GNU Go behind KataGo's analysis protocol; a visit is a position judged by GNU Go, "
                "counted as this engine's analysis answers count them",
                false, 1};
            return run_benchmark(setup, gnugo, std::cout);
        }
        if (setup.mode == EngineMode::Gtp) {
            GtpSettings settings = read_gtp_settings(setup);
            warn_unused_keys(setup);
            GtpFrontend frontend(setup, settings);
            return frontend.run(std::cin, std::cout);
        }
        AnalysisFrontend frontend(setup, [&setup](Perspective perspective) {
            return std::make_unique<AnalysisWorker>(setup, perspective);
        });
        warn_unused_keys(setup);
        return frontend.run(std::cin, std::cout);
    } catch (const ConfigAbort& e) {
        setup.log.warn(std::string("Uncaught exception: ") + e.what());
        return kAbortExitCode;
    }
}
