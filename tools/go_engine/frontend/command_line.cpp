/*
 * Turns the argument list, which starts with the subcommand and not the program name, into a
 * CommandLine or an error text. parse_command_line walks the options: split_option separates a
 * name from its inline value, the subcommand decides whether the name is accepted, and the
 * benchmark's own options go on to read_benchmark_option. The first problem ends the walk and
 * leaves command_line empty, so a caller can tell success from refusal by that field.
 */
#include "command_line.h"

#include <exception>
#include <string>

namespace jorvo::go_engine {

namespace {

// "-config", "--config" and "-config=F" all name the option "config".
bool split_option(const std::string& arg, std::string& name,
                  std::optional<std::string>& inline_value) {
    // The length test refuses a lone "-" and also makes the look at arg[1] below valid.
    if (arg.size() < 2 || arg[0] != '-') return false;
    std::string body = arg.substr(arg[1] == '-' ? 2 : 1);
    // Only the first '=' separates, so "-override-config=maxVisits=50" gives the name
    // "override-config" and the value "maxVisits=50". "-config=" gives a value that is present but
    // empty, which keeps the parser from taking the next argument instead.
    if (auto eq = body.find('='); eq != std::string::npos) {
        inline_value = body.substr(eq + 1);
        body.erase(eq);
    }
    name = body;
    return !name.empty();
}

// Whole numbers of at least 1, as KataGo reads them; nullopt for anything else.
std::optional<long long> positive_number(const std::string& text) {
    // Eighteen digits are at most 999999999999999999, which fits a long long, so the loop below
    // cannot overflow. Leading zeros count towards the length.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1) return std::nullopt;
    return value;
}

// One benchmark option; false with the error set when it is not one or its value is bad.
bool read_benchmark_option(const std::string& name, const std::string& value, BenchmarkArgs& args,
                           std::string& error) {
    // Returns false so that a caller can set the error and leave in one statement.
    auto bad_value = [&] {
        error = "Couldn't read argument value from string '" + value + "' for -" + name;
        return false;
    };
    if (name == "v" || name == "visits") {
        auto visits = positive_number(value);
        if (!visits) return bad_value();
        args.visits = *visits;
    } else if (name == "n" || name == "numpositions") {
        auto count = positive_number(value);
        if (!count || *count > 1000) return bad_value();
        args.positions = static_cast<int>(*count);
    } else if (name == "t" || name == "threads") {
        // A repeated -t replaces the earlier list instead of adding to it.
        args.threads.clear();
        std::size_t start = 0;
        // The comparison includes the end of the text so that an empty last piece is still looked
        // at: for "1,2," start reaches 4, the size, and the empty piece is refused. An empty value
        // is refused in the same way.
        while (start <= value.size()) {
            std::size_t comma = value.find(',', start);
            if (comma == std::string::npos) comma = value.size();
            auto count = positive_number(value.substr(start, comma - start));
            if (!count || *count > 1024) return bad_value();
            args.threads.push_back(static_cast<int>(*count));
            start = comma + 1;
        }
    } else if (name == "i" || name == "time") {
        try {
            // std::stod stops at the first character it cannot use, so the count of characters
            // read must match the length: "5s" reads one of two and is refused. The negated
            // comparison also refuses NaN, for which "seconds <= 0" would be false.
            std::size_t used = 0;
            double seconds = std::stod(value, &used);
            if (used != value.size() || !(seconds > 0)) return bad_value();
            args.move_seconds = seconds;
        } catch (const std::exception&) {
            return bad_value();
        }
    } else {
        error = "Couldn't find match for argument -" + name;
        return false;
    }
    return true;
}

// Must name the same options as the branches of read_benchmark_option. The parser asks here first,
// so an option added only there would be refused before reaching it.
bool is_benchmark_option(const std::string& name) {
    return name == "v" || name == "visits" || name == "n" || name == "numpositions" ||
           name == "t" || name == "threads" || name == "i" || name == "time";
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
    CommandLineResult result;
    if (args.empty()) {
        result.error = "Usage: katago (gtp|analysis|benchmark|version) -config FILE -model FILE";
        return result;
    }
    CommandLine cl;
    cl.subcommand = args[0];
    if (cl.subcommand != "gtp" && cl.subcommand != "analysis" && cl.subcommand != "benchmark" &&
        cl.subcommand != "version") {
        result.error = "Unknown subcommand: " + cl.subcommand;
        return result;
    }
    // Returns before the options are looked at, so "version" needs neither a configuration nor a
    // model, and further arguments are ignored.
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
        // Flags are dealt with before the options that take a value, so they never consume the
        // argument after them.
        if (name == "quit-without-waiting" && cl.subcommand == "analysis") {
            cl.quit_without_waiting = true;
            continue;
        }
        const bool benchmark = cl.subcommand == "benchmark";
        if (benchmark && (name == "s" || name == "tune")) {
            cl.benchmark.tune = true;
            continue;
        }
        // Acceptance depends on the subcommand: -human-model is refused for the benchmark, and
        // -override-version is taken only by gtp. The chain of assignments below relies on this
        // filter.
        const bool takes_value =
            name == "config" || name == "model" || (name == "human-model" && !benchmark) ||
            name == "override-config" || (name == "override-version" && cl.subcommand == "gtp") ||
            (benchmark && is_benchmark_option(name));
        if (!takes_value) {
            result.error = "Couldn't find match for argument " + args[i];
            return result;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                result.error = "Missing a value for the argument " + args[i];
                return result;
            }
            // The next argument is taken as it stands, even when it begins with a dash; advancing
            // i keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (name == "config") {
            // Only -config is refused when repeated. A later -model or -human-model replaces the
            // earlier one, and -override-config texts pile up in order.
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
        } else if (benchmark) {
            if (!read_benchmark_option(name, *value, cl.benchmark, result.error)) return result;
        } else {
            // Only "override-version" can arrive here, since takes_value has let no other name
            // through.
            cl.override_version = *value;
        }
    }
    // Tests the text and not whether the option was seen, so "-config=" also counts as missing.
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

}  // namespace jorvo::go_engine
