#pragma once
// The score part of a position's worth, as KataGo values it: a final score s is worth
// atan((s - center) / (scale * sqrt(board area))) * 2 / pi, between -1 and 1, and a position
// whose score is uncertain (normal with a mean and a standard deviation) is worth the
// expectation of that. Scores here are in points for the side whose worth is asked.

namespace jorvo::go_engine {

// The worth of a known final score.
double score_value_of(double score, double center, double scale, double sqrt_board_area);

// The expected worth of a score that is normal with this mean and standard deviation.
double expected_score_value(double mean, double stdev, double center, double scale,
                            double sqrt_board_area);

// The standard deviation from a mean and a mean of squares (0 when they disagree by rounding).
double score_stdev(double mean, double mean_sq);

// The cumulative distribution of Student's t with three degrees of freedom: how the search
// weighs a child by how likely it is that the child is really better than its siblings' mean.
double student_t3_cdf(double t);

}  // namespace jorvo::go_engine
