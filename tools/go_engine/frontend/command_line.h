#pragma once
// KataGo's command line, as far as the client uses it:
//   katago gtp -config F -model M [-human-model H] [-override-config S]...
//   katago analysis -config F -model M [-human-model H] [-override-config S]...
//                   [-quit-without-waiting]
//   katago version
//   katago benchmark -config F -model M [-v VISITS] [-t T1,T2,...] [-n POSITIONS] [-s]
//                    [-i SECONDS] [-override-config S]...
// Options are accepted with one or two leading dashes and as "-name=value".

#include <optional>
#include <string>
#include <vector>

namespace jorvo::go_engine {

// What the benchmark is asked to measure; KataGo's defaults.
struct BenchmarkArgs {
    long long visits = 800;    // -v: visits per search
    std::vector<int> threads;  // -t: thread counts to try; empty: let the benchmark choose
    int positions = 10;        // -n: positions of the built-in game
    bool tune = false;         // -s: try thread counts automatically
    double move_seconds = 5;   // -i: the typical time of a move in play
};

struct CommandLine {
    std::string subcommand;  // "gtp", "analysis", "benchmark" or "version"
    std::string config_file;
    std::string model_file;
    std::string human_model_file;             // empty without -human-model
    std::vector<std::string> override_texts;  // in the order given
    bool quit_without_waiting = false;
    std::string override_version;  // gtp: the answer to "version" when given
    BenchmarkArgs benchmark;
};

struct CommandLineResult {
    std::optional<CommandLine> command_line;
    std::string error;  // why the arguments were refused
};

CommandLineResult parse_command_line(const std::vector<std::string>& args);

}  // namespace jorvo::go_engine
