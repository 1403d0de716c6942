/*
 * Reduces a list of latencies to its count, median, 99th percentile and maximum, and formats them
 * as one line of text.
 */
#include "latency_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jorvo::bench {

namespace {

double nearest_rank(const std::vector<double>& sorted, double fraction) {
    // Needs at least one sample, which summarize() ensures. With 5 samples, 0.5 gives ceil(2.5) =
    // 3, so index 2; 0.99 gives ceil(4.95) = 5, the largest.
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

LatencySummary summarize(std::vector<double> latencies_us) {
    LatencySummary summary;
    if (latencies_us.empty()) return summary;
    // Sorts the by-value parameter, so the caller's order is kept.
    std::sort(latencies_us.begin(), latencies_us.end());
    summary.samples = latencies_us.size();
    summary.median_us = nearest_rank(latencies_us, 0.5);
    summary.p99_us = nearest_rank(latencies_us, 0.99);
    summary.max_us = latencies_us.back();
    return summary;
}

std::string describe(const LatencySummary& summary) {
    char text[160];
    std::snprintf(text, sizeof text, "median %8.0f us, p99 %8.0f us, max %8.0f us (n=%zu)",
                  summary.median_us, summary.p99_us, summary.max_us, summary.samples);
    return text;
}

}  // namespace jorvo::bench
