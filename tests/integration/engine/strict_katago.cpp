// A stand-in for a real KataGo 1.17 that is exactly as strict as one about how it is started and
// spoken to (the facts recorded from a real one beside the game records: the command line, the
// config keys it requires, the override combinations it refuses, its GTP answers), and plays
// legal but naive moves. Installed as <engine folder>/katago, it shows whether the client would
// work with a real engine dropped into that folder.
//
// A refused start prints the engine's own message and exits with 134, as KataGo aborts. Every
// warning and every refused command is also appended to "strict_log" in the working folder, so
// that a test can tell what a real engine would have complained about.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/go_game.h"
#include "core/gtp_vertex.h"
#include "core/move.h"

namespace {

namespace fs = std::filesystem;

// The file is opened for appending and closed again on every call, so a line is already written
// when the process exits right after it. The relative name puts the log in the working folder,
// which the launcher chooses.
void note(const std::string& line) {
    std::ofstream("strict_log", std::ios::app) << line << "\n";
}

// Never returns, so callers can use a value straight after checking it. The code 134 is what a
// shell reports for an abort: 128 plus signal 6.
[[noreturn]] void abort_start(const std::string& why) {
    std::cerr << why << std::endl;
    note("refused start: " + why);
    std::exit(134);
}

// Text made only of blanks gives an empty string. Carriage returns are stripped as well, so lines
// with Windows endings parse the same.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "key = value" lines; '#' starts a comment.
std::map<std::string, std::string> read_config(const fs::path& path) {
    std::ifstream in(path);
    if (!in) abort_start("Could not open config file " + path.string());
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);) {
        // Without a '#', find returns npos and substr keeps the whole line. Cutting before
        // trimming also removes the blanks in front of a comment.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) abort_start("Could not parse line in config: " + line);
        // The split is at the first '=', so "a = b = c" gives key "a" and value "b = c". A key
        // that appears twice keeps its last value.
        keys[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return keys;
}

// "k1=v1,k2=v2" as KataGo's -override-config takes it.
std::map<std::string, std::string> read_overrides(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::stringstream items(text);
    // Commas always separate items, so a value cannot contain one. Empty items, as in "a=1,,b=2",
    // are skipped.
    for (std::string item; std::getline(items, item, ',');) {
        item = trim(item);
        if (item.empty()) continue;
        const auto equals = item.find('=');
        if (equals == std::string::npos) abort_start("Could not parse override: " + item);
        keys[trim(item.substr(0, equals))] = trim(item.substr(equals + 1));
    }
    return keys;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The length is compared first because the subtraction is unsigned and would wrap around for a
    // text shorter than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Flags are stored with their leading dash, as in "-model", and lookups must use the same
// spelling.
struct CommandLine {
    std::string mode;
    std::map<std::string, std::string> flags;
};

CommandLine parse_command_line(int argc, char** argv) {
    if (argc < 2) abort_start("No subcommand given");
    CommandLine out{argv[1], {}};
    static const std::set<std::string> modes = {"gtp", "analysis", "benchmark", "version"};
    if (!modes.count(out.mode)) abort_start("Unknown subcommand: " + out.mode);
    static const std::set<std::string> flags = {"-config",          "-model", "-human-model",
                                                "-override-config", "-v",     "-t"};
    // Every flag takes exactly one value, so the loop advances twice per round: once in its header
    // and once where the value is stored. The value is taken as it stands, even if it begins with
    // a dash.
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (!flags.count(flag)) abort_start("PARSE ERROR: Argument: " + flag + " not recognised");
        if (i + 1 >= argc) abort_start("PARSE ERROR: Argument: " + flag + " needs a value");
        if (out.flags.count(flag)) abort_start("PARSE ERROR: Argument: " + flag + " given twice");
        out.flags[flag] = argv[++i];
    }
    return out;
}

// Stops at the first problem, so the order of the checks decides which message is printed. The
// version mode needs no files and skips them all.
void check_start(const CommandLine& command) {
    if (command.mode == "version") return;
    for (const char* required : {"-config", "-model"}) {
        if (!command.flags.count(required)) {
            // Adding 1 to the pointer skips the dash, so "-config" is reported as "config".
            abort_start(std::string("PARSE ERROR: Required argument missing: ") + (required + 1));
        }
    }
    const std::string model = command.flags.at("-model");
    if (!fs::exists(model)) abort_start("Could not open model file " + model);
    if (!ends_with(model, ".bin") && !ends_with(model, ".bin.gz")) {
        abort_start("Model file name must end in .bin or .bin.gz: " + model);
    }
    auto keys = read_config(command.flags.at("-config"));
    if (command.flags.count("-override-config")) {
        // Overrides are merged before any key is examined, so they replace values from the file
        // and can also supply a key that the file lacks.
        for (const auto& [key, value] : read_overrides(command.flags.at("-override-config"))) {
            keys[key] = value;
        }
    }
    if (command.mode == "gtp" && !keys.count("logAllGTPCommunication")) {
        abort_start("Could not find key 'logAllGTPCommunication' in config file " +
                    command.flags.at("-config"));
    }
    // allowResignation=true on its own is refused, while the same setting together with a
    // resignThreshold passes. Any value other than "true" needs no threshold.
    const auto resign = keys.find("allowResignation");
    if (resign != keys.end() && resign->second == "true" && !keys.count("resignThreshold")) {
        abort_start("Could not find key 'resignThreshold' in config file");
    }
    const bool human_model = command.flags.count("-human-model") > 0;
    if (human_model && !fs::exists(command.flags.at("-human-model"))) {
        abort_start("Could not open human model file " + command.flags.at("-human-model"));
    }
    for (const auto& [key, value] : keys) {
        // This key also begins with "humanSL", so it has to be handled before the prefix test, or
        // a mere warning would become a refused start. humanSLProfile is the other exception and
        // is accepted without a human model.
        if (key == "humanSLOpponentProfile") {
            note("WARNING: Unused key '" + key + "'");
        } else if (key.rfind("humanSL", 0) == 0 && key != "humanSLProfile" && !human_model) {
            abort_start("Config key " + key + " requires a human model (-human-model)");
        }
    }
}

// GTP as KataGo answers it, with naive moves: the first legal point of a spiral from the centre.
class Engine {
  public:
    // Returns the reply without the blank line that ends it, which main adds. quit is only ever
    // set to true here, so the caller must initialise it.
    std::string answer(const std::string& line, bool& quit) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit") {
            quit = true;
            return "= ";
        }
        if (command == "name") return "= KataGo";
        if (command == "version") return "= 1.17.2";
        if (command == "protocol_version") return "= 2";
        if (command == "boardsize") {
            int size = 0;
            words >> size;
            // A missing or unreadable number leaves size at 0 and is refused like any size other
            // than 19. An accepted size also empties the board.
            if (size != 19) return refuse(line, "? unacceptable size");
            game_ = {};
            return "= ";
        }
        if (command == "clear_board") {
            game_ = {};
            return "= ";
        }
        if (command == "komi") return "= ";
        if (command == "time_settings" || command == "kgs-time_settings") {
            // The arguments are not read; the command alone allows later stone counts. The flag
            // survives boardsize and clear_board.
            overtime_ = true;
            return "= ";
        }
        if (command == "time_left") {
            std::string colour;
            double seconds = 0;
            // A line that ends before the third value leaves the -1 in place, which is how a
            // missing count is told from a real 0. "B 30 0" is accepted at any time, "B 30 1" only
            // after time settings.
            int stones = -1;
            words >> colour >> seconds >> stones;
            if (stones < 0) return refuse(line, "? Expected two numbers for time_left");
            if (stones > 0 && !overtime_) {
                return refuse(line,
                              "? stones left in period is > 0 but the time control used does "
                              "not have any overtime periods");
            }
            return "= ";
        }
        if (command == "play") {
            std::string colour, vertex;
            words >> colour >> vertex;
            const auto player = colour_of(colour);
            if (!player) return refuse(line, "? Could not parse color: '" + colour + "'");
            // The side to move is set from the command and not from the game's own turn, so one
            // colour may play several times in a row, as GTP allows.
            game_.current_player = *player;
            const jorvo::GtpVertex point = jorvo::gtp_vertex_to_coords(vertex);
            if (point.kind == jorvo::MoveAction::Pass) {
                pass();
                return "= ";
            }
            if (point.kind != jorvo::MoveAction::Move || point.x < 0 || point.y < 0) {
                return refuse(line, "? Could not parse vertex: '" + vertex + "'");
            }
            if (!game_.place_stone(point.x, point.y).ok) {
                return refuse(line, "? illegal move");
            }
            return "= ";
        }
        if (command == "genmove") {
            std::string colour;
            words >> colour;
            const auto player = colour_of(colour);
            if (!player) return refuse(line, "? Could not parse color: '" + colour + "'");
            game_.current_player = *player;
            // Each candidate is tried on a copy, so a refused point leaves the real game
            // untouched, and the first accepted copy becomes the game. On an empty board that is
            // column 9, row 9, answered as K10. With no legal point left, the engine passes.
            for (const auto& [x, y] : spiral()) {
                jorvo::GoGame trial = game_;
                if (trial.place_stone(x, y).ok) {
                    game_ = trial;
                    return "= " + jorvo::coords_to_gtp_vertex(x, y);
                }
            }
            pass();
            return "= pass";
        }
        return refuse(line, "? unknown command");
    }

  private:
    // The engine plays on after two passes, as KataGo does when told more moves.
    void pass() {
        // The flag must be cleared after the pass, since the pass is what can end the game; a set
        // flag could block the moves that follow.
        game_.pass_turn();
        game_.game_over = false;
    }
    static std::optional<int> colour_of(std::string colour) {
        // Works on its own copy of the word, so "B", "b" and "Black" all match while refusals can
        // still quote the original spelling.
        std::transform(colour.begin(), colour.end(), colour.begin(), ::tolower);
        if (colour == "b" || colour == "black") return jorvo::BLACK;
        if (colour == "w" || colour == "white") return jorvo::WHITE;
        return std::nullopt;
    }
    // Logs and hands back the answer, so a caller can refuse within its return statement and no
    // refusal goes unrecorded.
    static std::string refuse(const std::string& line, const std::string& answer) {
        note("refused '" + line + "': " + answer);
        return answer;
    }
    // Points outward from the centre, so that the moves stay apart from a user's corner play.
    static std::vector<std::pair<int, int>> spiral() {
        std::vector<std::pair<int, int>> points;
        for (int y = 0; y < 19; ++y) {
            for (int x = 0; x < 19; ++x) points.emplace_back(x, y);
        }
        // Sorts by the larger of the two distances from the centre, which gives square rings:
        // column 3, row 15 is in ring 6. The stable sort keeps row order within a ring, so column
        // 8, row 8 follows the centre and the moves are the same on every run.
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
            const auto d = [](const auto& p) {
                return std::max(std::abs(p.first - 9), std::abs(p.second - 9));
            };
            return d(a) < d(b);
        });
        return points;
    }

    jorvo::GoGame game_;
    bool overtime_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command = parse_command_line(argc, argv);
    check_start(command);
    if (command.mode == "version") {
        std::cout << "KataGo v1.17.2" << std::endl;
        return 0;
    }
    if (command.mode != "gtp") {
        // Only the game engine is emulated; the analysis engine's exchange is checked against
        // the recorded answers elsewhere.
        note("started in " + command.mode + " mode");
        std::cerr << "Only gtp is emulated" << std::endl;
        return 1;
    }
    // Everything except GTP answers goes to stderr, because a client reads stdout as protocol
    // replies. The line appears only after the start checks have passed.
    std::cerr << "GTP ready, beginning main protocol loop" << std::endl;
    Engine engine;
    bool quit = false;
    // quit is tested before the next read, so the loop ends without waiting for more input. It
    // also ends when the client closes the pipe.
    for (std::string line; !quit && std::getline(std::cin, line);) {
        line = trim(line);
        if (line.empty()) continue;
        // The blank line marks the end of a GTP answer. The flush is needed because output to a
        // pipe is buffered, and a client waiting for this reply would send nothing further.
        std::cout << engine.answer(line, quit) << "\n\n" << std::flush;
    }
    return 0;
}
