/*
 * Passes the process arguments to run_command_line, whose result becomes the exit status.
 */
#include "cli/command_line.h"

int main(int argc, char** argv) {
    return jorvo::server::run_command_line(argc, argv);
}
