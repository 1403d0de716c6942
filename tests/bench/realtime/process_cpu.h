#pragma once
// Processor time that other processes (the servers under load) have used, read from /proc.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace jorvo::bench {

// User and system time `pid` has used so far, in seconds; 0 when it cannot be read.
double cpu_seconds(pid_t pid);

// The sum over `pids`.
double cpu_seconds(const std::vector<pid_t>& pids);

// A process whose command line (or the title it set itself), split into words at NULs and
// spaces, satisfies `matches`; -1 when there is none.
pid_t find_process(const std::function<bool(const std::vector<std::string>& words)>& matches);

}  // namespace jorvo::bench
