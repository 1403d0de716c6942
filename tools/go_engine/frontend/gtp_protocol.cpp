/*
 * Runs the GTP conversation for the front ends. serve_gtp cleans and splits each input line, takes
 * off an optional numeric id, passes the command name and arguments to the handler, and writes the
 * reply under the same id. list_commands and known_command draw on one shared name list, so their
 * answers agree.
 */
#include "gtp_protocol.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

namespace jorvo::go_engine {

// Listing a name only announces it: serve_gtp passes every command to the handler whether or not
// it appears here.
const std::vector<std::string>& gtp_command_names() {
    static const std::vector<std::string> kNames = {
        "protocol_version",
        "name",
        "version",
        "known_command",
        "list_commands",
        "quit",
        "boardsize",
        "clear_board",
        "komi",
        "play",
        "undo",
        "genmove",
        "time_settings",
        "kgs-time_settings",
        "time_left",
        "final_score",
        "final_status_list",
        "showboard",
        "fixed_handicap",
        "place_free_handicap",
        "set_free_handicap",
    };
    return kNames;
}

GtpAnswer gtp_list_commands() {
    std::string list;
    // The newline goes before every name but the first, so the answer has no trailing newline to
    // add to the blank line that ends a response.
    for (const auto& c : gtp_command_names()) list += (list.empty() ? "" : "\n") + c;
    return {true, list};
}

GtpAnswer gtp_known_command(const std::vector<std::string>& args) {
    const auto& names = gtp_command_names();
    const bool known =
        !args.empty() && std::find(names.begin(), names.end(), args[0]) != names.end();
    return {true, known ? "true" : "false"};
}

std::string clean_gtp_line(const std::string& raw) {
    std::string line;
    // The carriage return of a CRLF line falls out here as a control character. The unsigned cast
    // keeps bytes above 127, which would be negative where char is signed.
    for (char c : raw) {
        if (c == '#') break;
        if (c == '\t') {
            line += ' ';
        } else if (static_cast<unsigned char>(c) >= 32 && c != 127) {
            line += c;
        }
    }
    return line;
}

std::string lower_ascii(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<char> parse_gtp_color(const std::string& text) {
    const std::string c = lower_ascii(text);
    if (c == "b" || c == "black") return 'B';
    if (c == "w" || c == "white") return 'W';
    return std::nullopt;
}

std::optional<double> parse_gtp_number(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // Requiring end of input rejects trailing text: "7.5" gives 7.5, while "7.5x" stops at the x
    // and yields nothing.
    if (in.fail() || !in.eof()) return std::nullopt;
    return value;
}

void serve_gtp(std::istream& in, std::ostream& out, const GtpHandler& handle,
               const GtpLogger& log) {
    std::string raw;
    bool quit = false;
    // quit is tested before the next read, so the command that sets it still gets its answer and
    // no further line is consumed.
    while (!quit && std::getline(in, raw)) {
        const std::string line = clean_gtp_line(raw);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (tokens.empty()) continue;
        std::string id;
        // A first word of digits only is the id: "12 name" runs name and answers "=12 ...". A line
        // holding just an id gets no reply.
        if (std::all_of(tokens[0].begin(), tokens[0].end(),
                        [](unsigned char c) { return std::isdigit(c); })) {
            id = tokens[0];
            tokens.erase(tokens.begin());
            if (tokens.empty()) continue;
        }
        if (log) log("Controller: " + line);
        const std::string name = tokens[0];
        tokens.erase(tokens.begin());
        const GtpAnswer answer = handle(name, tokens, quit);
        const std::string response = (answer.ok ? "=" : "?") + id + " " + answer.text;
        if (log) log("Engine: " + response);
        // Flushed at once, because a controller on a pipe waits for the reply before sending its
        // next command.
        out << response << "\n\n" << std::flush;
    }
}

}  // namespace jorvo::go_engine
