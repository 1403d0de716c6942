/*
 * Takes the first argument as the sub-command, passes the remaining words to its runner and
 * returns the runner's status. Help prints to standard output with status 0; an unknown or absent
 * command prints the same text to standard error with status 2.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace jorvo::server {

int run_command_line(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    const std::string command = words.empty() ? std::string() : words.front();
    // Without words, begin() + 1 would lie past the end, so the empty range is built from end()
    // twice.
    const std::vector<std::string> rest(words.empty() ? words.end() : words.begin() + 1,
                                        words.end());
    if (command == "serve") return run_serve(rest);
    if (command == "admin") return run_admin(rest);
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s\n%s", kServeUsage, kAdminUsage);
        return kExitOk;
    }
    std::fprintf(stderr, "%s\n%s", kServeUsage, kAdminUsage);
    return kExitUsage;
}

}  // namespace jorvo::server
