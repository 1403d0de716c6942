#pragma once
// Counters, gauges and histograms an operator's monitoring reads, and their page in the
// Prometheus text format. Updating one is a few atomic operations, so that the hot paths
// (relaying a move, a storage call) can afford it on every call.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jorvo::server::metrics {

class Counter {
  public:
    void add(std::uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::uint64_t> value_{0};
};

class Gauge {
  public:
    void set(std::int64_t value) { value_.store(value, std::memory_order_relaxed); }
    std::int64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::int64_t> value_{0};
};

// Observations in seconds, counted into buckets by their upper bounds (each bucket counts what
// is at most its bound; the page shows them cumulated, as Prometheus expects).
class Histogram {
  public:
    explicit Histogram(std::vector<double> upper_bounds);
    void observe(double seconds);

    struct Snapshot {
        std::vector<double> upper_bounds;
        std::vector<std::uint64_t> cumulative;  // one per bound, then +Inf
        double sum = 0;
    };
    Snapshot snapshot() const;

  private:
    const std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  // bounds_.size() + 1
    std::atomic<std::uint64_t> sum_micros_{0};
};

// Bounds from 0.5 ms to 10 s, fit for both a relayed move and a storage call.
std::vector<double> latency_bounds();

class Registry {
  public:
    // The series of `name` with `labels` (such as `result="accepted"`; empty for none), made on
    // first use; the same object afterwards. The reference stays valid as long as the registry.
    Counter& counter(const std::string& name, const std::string& help,
                     const std::string& labels = {});
    Gauge& gauge(const std::string& name, const std::string& help, const std::string& labels = {});
    Histogram& histogram(const std::string& name, const std::string& help,
                         const std::string& labels = {});
    // A gauge read when the page is made, on the thread that makes it; a later call with the
    // same name and labels replaces it. `read` must be safe from any thread.
    void sample(const std::string& name, const std::string& help, const std::string& labels,
                std::function<double()> read);
    // Drops every sampled gauge (their sources are going away).
    void forget_samples();

    // The page: families in name order, each with its HELP and TYPE lines.
    std::string render() const;

  private:
    enum class Type { Counter, Gauge, Histogram };
    struct Series {
        std::unique_ptr<Counter> counter;
        std::unique_ptr<Gauge> gauge;
        std::unique_ptr<Histogram> histogram;
        std::function<double()> read;
    };
    struct Family {
        std::string help;
        Type type = Type::Counter;
        std::map<std::string, Series> series;  // by labels
    };
    Series& series(const std::string& name, const std::string& help, Type type,
                   const std::string& labels);

    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

// The process's registry, which the server's parts report into.
Registry& process_registry();

}  // namespace jorvo::server::metrics
