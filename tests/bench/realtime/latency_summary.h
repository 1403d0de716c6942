#pragma once
// Order statistics of a run's latencies and the rate of its messages.

#include <string>
#include <vector>

namespace jorvo::bench {

struct LatencySummary {
    std::size_t samples = 0;
    double median_us = 0;
    double p99_us = 0;
    double max_us = 0;
};

// Nearest-rank percentiles; all zero without samples.
LatencySummary summarize(std::vector<double> latencies_us);

// "median 123 us, p99 456 us, max 789 us (n=1000)"
std::string describe(const LatencySummary& summary);

}  // namespace jorvo::bench
