/*
 * Turns an argument list into either a filled CommandLine or an error text. The first argument
 * picks the subcommand; the rest are read left to right, each split into a name and an optional
 * inline value, and the first one that does not fit ends parsing. The two required options are
 * checked only after the loop, so options may come in any order.
 */
#include "command_line.h"

namespace jorvo::gnugo_engine {

namespace {

// "-config", "--config" and "-config=F" all name the option "config".
bool split_option(const std::string& arg, std::string& name,
                  std::optional<std::string>& inline_value) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    std::string body = arg.substr(arg[1] == '-' ? 2 : 1);
    // Only the first "=" divides name from value: "-override-config=a=b" gives the name
    // "override-config" and the value "a=b".
    if (auto eq = body.find('='); eq != std::string::npos) {
        inline_value = body.substr(eq + 1);
        body.erase(eq);
    }
    name = body;
    // An argument such as "--" or "-=x" leaves no name and is refused like a plain word.
    return !name.empty();
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
    CommandLineResult result;
    if (args.empty()) {
        result.error = "Usage: katago (gtp|analysis|version) -config FILE -model FILE";
        return result;
    }
    CommandLine cl;
    cl.subcommand = args[0];
    if (cl.subcommand != "gtp" && cl.subcommand != "analysis" && cl.subcommand != "version") {
        result.error = "Unknown subcommand: " + cl.subcommand;
        return result;
    }
    // Returns before the loop, so whatever follows "version" is ignored and no config or model is
    // required.
    if (cl.subcommand == "version") {
        result.command_line = cl;
        return result;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name;
        std::optional<std::string> value;
        if (!split_option(args[i], name, value)) {
            result.error = "Unexpected argument: " + args[i];
            return result;
        }
        if (name == "quit-without-waiting" && cl.subcommand == "analysis") {
            cl.quit_without_waiting = true;
            continue;
        }
        const bool takes_value = name == "config" || name == "model" || name == "human-model" ||
                                 name == "override-config" ||
                                 (name == "override-version" && cl.subcommand == "gtp");
        if (!takes_value) {
            result.error = "Couldn't find match for argument " + args[i];
            return result;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                result.error = "Missing a value for the argument " + args[i];
                return result;
            }
            // The next argument is taken whole, even when it starts with a dash. Advancing i keeps
            // the loop from reading it again as an option.
            value = args[++i];
        }
        if (name == "config") {
            // A second -config is refused, while a repeated -model replaces the earlier one and
            // -override-config values pile up.
            if (!cl.config_file.empty()) {
                result.error = "Argument -config given more than once";
                return result;
            }
            cl.config_file = *value;
        } else if (name == "model") {
            cl.model_file = *value;
        } else if (name == "human-model") {
            cl.human_model_file = *value;
        } else if (name == "override-config") {
            cl.override_texts.push_back(*value);
        } else {
            cl.override_version = *value;
        }
    }
    if (cl.config_file.empty()) {
        result.error = "Required argument missing: config";
        return result;
    }
    if (cl.model_file.empty()) {
        result.error = "Required argument missing: model";
        return result;
    }
    result.command_line = cl;
    return result;
}

}  // namespace jorvo::gnugo_engine
