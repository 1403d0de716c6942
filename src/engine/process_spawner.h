#pragma once
// Starting a program so that it cannot outlive this process: the child asks the kernel for
// SIGKILL when its parent goes, before it runs the program. The kernel sends that signal when
// the *thread* that forked the child ends, not the process, so every child is forked by one
// thread that lives as long as the process; a child started from a short-lived worker thread
// would otherwise be killed the moment that worker finished.

#include <sys/types.h>

#include <string>
#include <vector>

namespace jorvo {

struct SpawnRequest {
    std::string program;            // an absolute or relative path to run
    std::vector<std::string> argv;  // argv[0] included
    std::string working_dir;        // empty: the caller's
    int stdin_fd = -1;              // each becomes the child's 0, 1, 2
    int stdout_fd = -1;
    int stderr_fd = -1;  // -1: /dev/null
};

struct SpawnResult {
    pid_t pid = -1;  // -1 on failure
    int error = 0;   // errno of the failure (of chdir or exec in the child, or of fork)
};

// The child leads a process group of its own, starts with default signal handling and no
// signal blocked, and runs with this process's environment. Returns once the program has
// been executed or has failed to be.
SpawnResult spawn_tied_to_parent(const SpawnRequest& request);

}  // namespace jorvo
