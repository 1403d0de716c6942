/*
 * Reads /proc to tell how much processor time processes have used and to find a process by its
 * command line. A process that cannot be read counts as 0 seconds or is passed over, since
 * processes may end at any moment.
 */
#include "process_cpu.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace jorvo::bench {

double cpu_seconds(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The command name in parentheses may hold spaces; the fields after it are plain numbers.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name: state, then fields 4 to 13; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 13; ++i) fields >> field;
    // The loop above has skipped eleven fields, 3 to 13, so the next two are the times, counted in
    // clock ticks.
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    // With 100 ticks a second, 250 user and 50 system ticks give 3.0 seconds.
    return ticks > 0 ? static_cast<double>(user + system) / static_cast<double>(ticks) : 0;
}

double cpu_seconds(const std::vector<pid_t>& pids) {
    double total = 0;
    // A pid that is not positive or has ended adds 0, so a sum taken later can be smaller than an
    // earlier one.
    for (const auto pid : pids) total += cpu_seconds(pid);
    return total;
}

pid_t find_process(const std::function<bool(const std::vector<std::string>& words)>& matches) {
    // With this error code, a /proc that cannot be opened gives an empty loop and the result -1
    // instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        // Process directories have purely numeric names; other entries of /proc are skipped.
        if (name.empty() || !std::all_of(name.begin(), name.end(),
                                         [](unsigned char c) { return std::isdigit(c) != 0; })) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Arguments are separated by NULs; as spaces they can be split by the stream below, which
        // also splits an argument that itself contains spaces.
        std::replace(line.begin(), line.end(), '\0', ' ');
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        // An empty command line, as kernel threads have, is never passed to matches. The first
        // match in directory order wins.
        if (!words.empty() && matches(words)) return static_cast<pid_t>(std::atoi(name.c_str()));
    }
    return -1;
}

}  // namespace jorvo::bench
