// jorvo_go_engine: installed as katago/katago, it answers the client the way KataGo does. With a
// KataGo network (network_locator.h) it searches with that network (search_gtp.h,
// search_analysis.h); without one it computes with GNU Go as before (gnugo_gtp.h,
// analysis_worker.h). benchmark.h measures whichever it has.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analysis_frontend.h"
#include "analysis_worker.h"
#include "benchmark.h"
#include "command_line.h"
#include "engine_setup.h"
#include "gnugo_gtp.h"
#include "search_analysis.h"
#include "search_gtp.h"

namespace {

using namespace jorvo::go_engine;

// A human-style profile of a kyu player is imitated by GNU Go at the matching level: the
// network has no human model, and at any visit count it plays far above such a player.
bool plays_as_human_kyu(EngineSetup& setup) {
    if (!setup.has_human_model || !setup.config->contains("humanSLProfile")) return false;
    auto profile = parse_human_profile(setup.config->string_or("humanSLProfile", ""));
    return profile && profile->kind == HumanProfile::Kind::Kyu && !setup.gnugo.empty();
}

// Analysis tasks of a human-style kyu profile go to GNU Go at the profile's level (as
// plays_as_human_kyu says why), every other one to the network search.
class ProfileRouting : public AnalysisBackend {
  public:
    ProfileRouting(EngineSetup& setup, Perspective perspective)
        : setup_(setup),
          perspective_(perspective),
          search_(*setup.network, perspective, setup.network->params.num_threads) {}

    nlohmann::json run(const AnalysisTask& task) override {
        const bool kyu = setup_.has_human_model && task.profile &&
                         task.profile->kind == HumanProfile::Kind::Kyu && !setup_.gnugo.empty();
        if (!kyu) return search_.run(task);
        if (!gnugo_) gnugo_ = std::make_unique<AnalysisWorker>(setup_, perspective_);
        return gnugo_->run(task);
    }

  private:
    EngineSetup& setup_;
    Perspective perspective_;
    SearchAnalysisWorker search_;
    std::unique_ptr<AnalysisWorker> gnugo_;
};

int run_benchmark_mode(EngineSetup& setup) {
    if (setup.network) {
        const NetworkEngine& engine = *setup.network;
        BenchmarkBackend search{
            [&engine](int threads) {
                // Each thread count searches the positions afresh, not from the cache of the
                // previous one.
                engine.evaluator->clear_cache();
                return std::make_unique<SearchAnalysisWorker>(engine, Perspective::SideToMove,
                                                              threads);
            },
            "the KataGo network " + engine.network->info().name + " searched on the CPU", true,
            engine.params.num_threads};
        return run_benchmark(setup, search, std::cout);
    }
    BenchmarkBackend gnugo{
        [&setup](int) { return std::make_unique<AnalysisWorker>(setup, Perspective::SideToMove); },
        "GNU Go behind KataGo's analysis protocol; a visit is a position judged by GNU Go, "
        "counted as this engine's analysis answers count them",
        false, 1};
    return run_benchmark(setup, gnugo, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parse_command_line(args);
    if (!parsed.command_line) {
        std::cerr << "Error: " << parsed.error << std::endl;
        return 1;
    }
    if (parsed.command_line->subcommand == "version") {
        std::cout << kAdapterName << " " << kAdapterVersion
                  << " (KataGo command line, GTP and analysis protocol; searches a KataGo network "
                     "on the CPU, or computes with GNU Go without one)"
                  << std::endl;
        return 0;
    }
    EngineSetup setup;
    if (prepare_engine(*parsed.command_line, setup)) return kAbortExitCode;
    try {
        if (parsed.command_line->subcommand == "benchmark") {
            warn_unused_keys(setup);
            return run_benchmark_mode(setup);
        }
        if (setup.mode == EngineMode::Gtp) {
            GtpSettings settings = read_gtp_settings(setup);
            warn_unused_keys(setup);
            if (setup.network && !plays_as_human_kyu(setup)) {
                SearchGtpFrontend frontend(setup, settings, *setup.network);
                return frontend.run(std::cin, std::cout);
            }
            GnuGoGtpFrontend frontend(setup, settings);
            return frontend.run(std::cin, std::cout);
        }
        AnalysisBackendFactory make_backend = [&setup](Perspective perspective) {
            return std::make_unique<AnalysisWorker>(setup, perspective);
        };
        if (setup.network) {
            make_backend = [&setup](Perspective perspective) {
                return std::make_unique<ProfileRouting>(setup, perspective);
            };
        }
        AnalysisFrontend frontend(setup, make_backend);
        warn_unused_keys(setup);
        return frontend.run(std::cin, std::cout);
    } catch (const ConfigAbort& e) {
        setup.log.warn(std::string("Uncaught exception: ") + e.what());
        return kAbortExitCode;
    }
}
