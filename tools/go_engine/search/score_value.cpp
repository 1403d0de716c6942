#include "search/score_value.h"

#include <array>
#include <cmath>
#include <numbers>

namespace jorvo::go_engine {

namespace {

// Nodes and weights of a trapezoid rule over a standard normal, +-6 standard deviations. The
// worth is analytic, so the rule converges geometrically: with steps of 1/8 standard deviation
// it is exact to about 1e-5 for standard deviations up to four times the worth's scale.
constexpr int kNodes = 97;
constexpr double kBound = 6.0;

struct NormalRule {
    std::array<double, kNodes> z{};
    std::array<double, kNodes> w{};
};

const NormalRule& normal_rule() {
    static const NormalRule rule = [] {
        NormalRule r;
        double total = 0;
        for (int i = 0; i < kNodes; ++i) {
            double z = -kBound + 2.0 * kBound * i / (kNodes - 1);
            r.z[i] = z;
            r.w[i] = std::exp(-0.5 * z * z);
            total += r.w[i];
        }
        for (double& w : r.w) w /= total;
        return r;
    }();
    return rule;
}

}  // namespace

double score_value_of(double score, double center, double scale, double sqrt_board_area) {
    return std::atan((score - center) / (scale * sqrt_board_area)) * 2.0 / std::numbers::pi;
}

double expected_score_value(double mean, double stdev, double center, double scale,
                            double sqrt_board_area) {
    const double unit = scale * sqrt_board_area;
    const double m = (mean - center) / unit;
    const double s = stdev / unit;
    if (!(s > 1e-9)) return std::atan(m) * 2.0 / std::numbers::pi;
    const auto& rule = normal_rule();
    double sum = 0;
    for (int i = 0; i < kNodes; ++i) sum += rule.w[i] * std::atan(m + s * rule.z[i]);
    return sum * 2.0 / std::numbers::pi;
}

double score_stdev(double mean, double mean_sq) {
    double variance = mean_sq - mean * mean;
    return variance > 0 ? std::sqrt(variance) : 0.0;
}

double student_t3_cdf(double t) {
    const double u = t / std::sqrt(3.0);
    return 0.5 + (u / (1.0 + u * u) + std::atan(u)) / std::numbers::pi;
}

}  // namespace jorvo::go_engine
