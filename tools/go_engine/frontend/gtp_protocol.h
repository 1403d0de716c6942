#pragma once
// What every GTP front end of this engine shares: reading command lines as GTP defines them,
// the argument forms, and the loop that answers each command with "=" or "?" and a blank line.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace jorvo::go_engine {

struct GtpAnswer {
    bool ok = true;
    std::string text;
};

// The commands both GTP front ends answer, and the answers to list_commands and known_command.
const std::vector<std::string>& gtp_command_names();
GtpAnswer gtp_list_commands();
GtpAnswer gtp_known_command(const std::vector<std::string>& args);

// The command line as GTP defines it: control characters dropped, tabs as blanks, comments cut.
std::string clean_gtp_line(const std::string& raw);

std::string lower_ascii(std::string text);

// "b", "black", "W", ... → 'B' or 'W'.
std::optional<char> parse_gtp_color(const std::string& text);

// A number in the C locale, the whole text.
std::optional<double> parse_gtp_number(const std::string& text);

// Answers one command; sets `quit` to end the session after the answer.
using GtpHandler = std::function<GtpAnswer(const std::string& name,
                                           const std::vector<std::string>& args, bool& quit)>;
// Called with "Controller: ..." and "Engine: ..." lines when the exchange is to be logged.
using GtpLogger = std::function<void(const std::string& line)>;

// Serves commands until "quit" or the end of input.
void serve_gtp(std::istream& in, std::ostream& out, const GtpHandler& handle, const GtpLogger& log);

}  // namespace jorvo::go_engine
