// A parent for the test of children that must not outlive it: starts the program named by its
// arguments, prints the child's pid and waits to be killed.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "engine/child_process.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto started =
        jorvo::ChildProcess::start({std::vector<std::string>(argv + 1, argv + argc), {}, false});
    if (!started.process) {
        std::cout << "error " << started.error << std::endl;
        return 1;
    }
    std::cout << started.process->pid() << std::endl;
    for (;;) ::pause();
}
