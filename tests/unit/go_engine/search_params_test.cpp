// The search's settings read by KataGo's configuration keys, and the score and weighting
// functions its values are made of.

#include "search/search_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "search/score_value.h"

namespace jorvo::go_engine {
namespace {

// set_search_param returns an error text on failure and nothing on success, so EXPECT_FALSE here
// means that the value was accepted.
TEST(SearchParamsTest, KeysSetTheirFieldsWithinKataGosRanges) {
    SearchParams p;
    EXPECT_FALSE(set_search_param(p, "maxVisits", "32"));
    EXPECT_EQ(p.max_visits, 32);
    EXPECT_FALSE(set_search_param(p, "numSearchThreads", "2"));
    EXPECT_EQ(p.num_threads, 2);
    EXPECT_FALSE(set_search_param(p, "maxTime", "1.5"));
    EXPECT_DOUBLE_EQ(p.max_time, 1.5);
    EXPECT_FALSE(set_search_param(p, "useLcbForSelection", "false"));
    EXPECT_FALSE(p.use_lcb_for_selection);
    EXPECT_FALSE(set_search_param(p, "rootNumSymmetriesToSample", "8"));
    EXPECT_EQ(p.root_num_symmetries_to_sample, 8);

    struct Refused {
        const char* key;
        const char* value;
        const char* says;
    };
    // The cases cover a value out of range, text of the wrong type and an unknown key. Only a
    // fragment of each message is checked, so its wording can otherwise change.
    for (const auto& r : {Refused{"maxVisits", "0", "outside"},
                          Refused{"rootNumSymmetriesToSample", "9", "outside"},
                          Refused{"cpuctExploration", "abc", "as a number"},
                          Refused{"numSearchThreads", "1.5", "as an integer"},
                          Refused{"conservativePass", "maybe", "as a boolean"},
                          Refused{"noSuchKey", "1", "Unknown"}}) {
        const auto error = set_search_param(p, r.key, r.value);
        ASSERT_TRUE(error) << r.key;
        EXPECT_NE(error->find(r.says), std::string::npos) << *error;
    }
    EXPECT_EQ(p.max_visits, 32) << "a refused value changes nothing";

    // Every listed key is one set_search_param knows.
    for (auto key : search_param_keys()) {
        // A fresh object for each key keeps one setting from affecting the next. "1" needn't be a
        // valid value for every key, so other errors are let through and only an unknown key
        // fails.
        SearchParams q;
        const auto error = set_search_param(q, key, "1");
        EXPECT_TRUE(!error || error->find("Unknown") == std::string::npos) << key;
    }
}

// The arguments are mean, standard deviation, centre, scale and board side. The worth is an
// arctangent scaled to lie between -1 and 1. In the oddness check, 5 and -1 both lie three points
// from the centre 2.
TEST(ScoreValueTest, ExpectedWorthOfAnUncertainScore) {
    // Known exactly without uncertainty.
    EXPECT_NEAR(expected_score_value(10, 0, 0, 2, 19), std::atan(10.0 / 38) * 2 / std::numbers::pi,
                1e-12);
    // Odd in the score about the centre.
    EXPECT_NEAR(expected_score_value(5, 30, 2, 0.75, 19),
                -expected_score_value(-1, 30, 2, 0.75, 19), 1e-9);
    // Against a fine brute-force integration, for standard deviations up to four times the
    // worth's scale.
    for (double stdev : {1.0, 10.0, 30.0, 57.0}) {
        for (double mean : {-20.0, 0.0, 3.5, 40.0}) {
            double sum = 0, weights = 0;
            // Steps of 1/4000 cover ten standard deviations on each side, so the cut tails are
            // negligible. Dividing by the summed weights makes the normal density's constant
            // factor unnecessary.
            for (int i = -40000; i <= 40000; ++i) {
                const double z = i / 4000.0;
                const double w = std::exp(-0.5 * z * z);
                sum += w * std::atan((mean + stdev * z) / (0.75 * 19)) * 2 / std::numbers::pi;
                weights += w;
            }
            EXPECT_NEAR(expected_score_value(mean, stdev, 0, 0.75, 19), sum / weights, 2e-5)
                << mean << " +- " << stdev;
        }
    }
    // Uncertainty pulls the worth towards zero.
    EXPECT_LT(expected_score_value(10, 30, 0, 2, 19), expected_score_value(10, 0, 0, 2, 19));
    // The second argument is the mean of the squared score, not the variance: 25 - 3 * 3 = 16,
    // whose root is 4.
    EXPECT_DOUBLE_EQ(score_stdev(3, 9 + 16), 4.0);
    // Rounding can push the mean square just below the squared mean. The result must then be 0,
    // not the root of a negative number.
    EXPECT_DOUBLE_EQ(score_stdev(3, 8.9999), 0.0);
}

TEST(ScoreValueTest, StudentTWithThreeDegreesOfFreedom) {
    EXPECT_DOUBLE_EQ(student_t3_cdf(0), 0.5);
    EXPECT_NEAR(student_t3_cdf(1), 0.804499, 1e-6);
    // 3.182446 is the textbook 97.5% quantile for three degrees of freedom, which checks the tail
    // as well as the middle.
    EXPECT_NEAR(student_t3_cdf(3.182446), 0.975, 1e-6);
    EXPECT_NEAR(student_t3_cdf(-2) + student_t3_cdf(2), 1.0, 1e-12);
}

}  // namespace
}  // namespace jorvo::go_engine
