/*
 * Collects counters, gauges and latency histograms and renders them as one page in the Prometheus
 * text format. Registry groups series by name and label text into families, creates a metric on
 * first request and returns a reference to it; histograms are then updated through atomics,
 * without the registry's lock. Sampled gauges hold a function instead of a value, called when the
 * page is made.
 */
#include "metrics/metrics.h"

#include <fmt/format.h>

#include <cmath>

namespace jorvo::server::metrics {

// One slot more than there are bounds, for values above the last. The size comes from bounds_, as
// upper_bounds has been moved from by then.
Histogram::Histogram(std::vector<double> upper_bounds)
    : bounds_(std::move(upper_bounds)),
      counts_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {}

void Histogram::observe(double seconds) {
    // Written as a negation so that NaN, for which the comparison is false, becomes 0 as well as
    // negative values.
    if (!(seconds >= 0)) seconds = 0;
    // A value equal to a bound belongs to that bucket: with latency_bounds, 0.005 stops at index 3
    // and 12 runs on to index 14, the extra slot. This needs the bounds in ascending order.
    std::size_t bucket = 0;
    while (bucket < bounds_.size() && seconds > bounds_[bucket]) ++bucket;
    counts_[bucket].fetch_add(1, std::memory_order_relaxed);
    // Whole microseconds let the sum be an atomic integer: 0.0123456 s adds 12346.
    sum_micros_.fetch_add(static_cast<std::uint64_t>(std::llround(seconds * 1e6)),
                          std::memory_order_relaxed);
}

Histogram::Snapshot Histogram::snapshot() const {
    Snapshot shot;
    shot.upper_bounds = bounds_;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        // Slots of 2, 0 and 3 become 2, 2 and 5, so the last entry is the total count.
        running += counts_[i].load(std::memory_order_relaxed);
        shot.cumulative.push_back(running);
    }
    shot.sum = static_cast<double>(sum_micros_.load(std::memory_order_relaxed)) / 1e6;
    return shot;
}

std::vector<double> latency_bounds() {
    return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
}

// The caller holds mutex_. Help and type are taken from the call that adds a family's first
// series; later calls leave them as they are.
Registry::Series& Registry::series(const std::string& name, const std::string& help, Type type,
                                   const std::string& labels) {
    auto& family = families_[name];
    if (family.series.empty()) {
        family.help = help;
        family.type = type;
    }
    return family.series[labels];
}

Counter& Registry::counter(const std::string& name, const std::string& help,
                           const std::string& labels) {
    std::lock_guard lock(mutex_);
    auto& s = series(name, help, Type::Counter, labels);
    // The metric has its own heap allocation, so the returned reference stays valid for as long as
    // its series exists.
    if (!s.counter) s.counter = std::make_unique<Counter>();
    return *s.counter;
}

Gauge& Registry::gauge(const std::string& name, const std::string& help,
                       const std::string& labels) {
    std::lock_guard lock(mutex_);
    auto& s = series(name, help, Type::Gauge, labels);
    if (!s.gauge) s.gauge = std::make_unique<Gauge>();
    return *s.gauge;
}

Histogram& Registry::histogram(const std::string& name, const std::string& help,
                               const std::string& labels) {
    std::lock_guard lock(mutex_);
    auto& s = series(name, help, Type::Histogram, labels);
    if (!s.histogram) s.histogram = std::make_unique<Histogram>(latency_bounds());
    return *s.histogram;
}

void Registry::sample(const std::string& name, const std::string& help, const std::string& labels,
                      std::function<double()> read) {
    std::lock_guard lock(mutex_);
    // A second call with the same name and labels replaces the reader.
    series(name, help, Type::Gauge, labels).read = std::move(read);
}

void Registry::forget_samples() {
    std::lock_guard lock(mutex_);
    for (auto family = families_.begin(); family != families_.end();) {
        auto& all = family->second.series;
        for (auto s = all.begin(); s != all.end();) {
            // erase returns the following element, so the walk goes on after a removal.
            s = s->second.read ? all.erase(s) : std::next(s);
        }
        // A family left empty goes too, or its HELP and TYPE lines would be printed with no series
        // below.
        family = all.empty() ? families_.erase(family) : std::next(family);
    }
}

namespace {

std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    return fmt::format("{}", value);
}

// `name{labels}` with `extra` joined in (a histogram's `le`).
std::string series_name(const std::string& name, const std::string& labels,
                        const std::string& extra = {}) {
    std::string all = labels;
    // Name x_bucket, labels a="b" and extra le="0.5" give x_bucket{a="b",le="0.5"}; the comma is
    // left out when there are no labels.
    if (!extra.empty()) all += (all.empty() ? "" : ",") + extra;
    return all.empty() ? name : name + "{" + all + "}";
}

// Relies on Registry::Type numbering counters 0 and gauges 1.
const char* type_name(int type) {
    switch (type) {
        case 0:
            return "counter";
        case 1:
            return "gauge";
        default:
            return "histogram";
    }
}

}  // namespace

std::string Registry::render() const {
    // Sampled gauges are read outside the lock: their sources may take locks of their own.
    struct Line {
        std::string text;
        std::function<double()> read;
    };
    std::vector<Line> lines;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, family] : families_) {
            lines.push_back({fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, family.help, name,
                                         type_name(static_cast<int>(family.type))),
                             {}});
            for (const auto& [labels, s] : family.series) {
                if (s.counter) {
                    lines.push_back(
                        {fmt::format("{} {}\n", series_name(name, labels), s.counter->value()),
                         {}});
                } else if (s.gauge) {
                    lines.push_back(
                        {fmt::format("{} {}\n", series_name(name, labels), s.gauge->value()), {}});
                } else if (s.read) {
                    // Only the name for now; the last loop adds the value, which keeps the line in
                    // its place under its family.
                    lines.push_back({series_name(name, labels), s.read});
                } else if (s.histogram) {
                    const auto shot = s.histogram->snapshot();
                    std::string text;
                    for (std::size_t i = 0; i < shot.cumulative.size(); ++i) {
                        const auto bound = i < shot.upper_bounds.size()
                                               ? number(shot.upper_bounds[i])
                                               : std::string("+Inf");
                        text += fmt::format(
                            "{} {}\n",
                            series_name(name + "_bucket", labels, "le=\"" + bound + "\""),
                            shot.cumulative[i]);
                    }
                    text += fmt::format("{} {}\n", series_name(name + "_sum", labels),
                                        number(shot.sum));
                    // Taken from the same snapshot, so it equals the +Inf bucket.
                    text += fmt::format("{} {}\n", series_name(name + "_count", labels),
                                        shot.cumulative.back());
                    lines.push_back({std::move(text), {}});
                }
            }
        }
    }
    std::string page;
    for (const auto& line : lines) {
        page += line.read ? fmt::format("{} {}\n", line.text, number(line.read())) : line.text;
    }
    return page;
}

// Built on first use, and only once even when several threads arrive together.
Registry& process_registry() {
    static Registry registry;
    return registry;
}

}  // namespace jorvo::server::metrics
