// Saves one setting over and over, as fast as it can, and prints each value once its save has
// returned. The crash test kills it at a random moment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/window_settings.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <settings db path> <first value> <count>\n", argv[0]);
        return 2;
    }
    const long first = std::strtol(argv[2], nullptr, 10);
    const long count = std::strtol(argv[3], nullptr, 10);
    jorvo::WindowSettings settings(argv[1], "game");
    // Large enough that a write takes a while, so that kills land inside writes too.
    const std::string filler(64 * 1024, 'x');
    for (long value = first; value < first + count; ++value) {
        settings.save("payload", {{"counter", value}, {"filler", filler}, {"tail", "終"}});
        std::printf("%ld\n", value);
        std::fflush(stdout);
    }
    return 0;
}
