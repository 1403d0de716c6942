#pragma once
// KataGo's command line, as far as the client uses it:
//   katago gtp -config F -model M [-human-model H] [-override-config S]...
//   katago analysis -config F -model M [-human-model H] [-override-config S]...
//                   [-quit-without-waiting]
//   katago version
// Options are accepted with one or two leading dashes and as "-name=value".

#include <optional>
#include <string>
#include <vector>

namespace jorvo::gnugo_engine {

struct CommandLine {
    std::string subcommand;  // "gtp", "analysis" or "version"
    std::string config_file;
    std::string model_file;
    std::string human_model_file;             // empty without -human-model
    std::vector<std::string> override_texts;  // in the order given
    bool quit_without_waiting = false;
    std::string override_version;  // gtp: the answer to "version" when given
};

struct CommandLineResult {
    std::optional<CommandLine> command_line;
    std::string error;  // why the arguments were refused
};

CommandLineResult parse_command_line(const std::vector<std::string>& args);

}  // namespace jorvo::gnugo_engine
