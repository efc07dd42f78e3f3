// Counts held to the program's limit for one array of the model (1 GiB), and the numbers of
// the messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugins/common/sizes.hpp"
#include "plugins/common/stop_rule.hpp"

using namespace ardvane;

TEST(Sizes, CountsUpToOneGibibyte) {
    const double gib = 1024.0 * 1024.0 * 1024.0;
    // The limit itself is accepted: 2^30 / 8 = 134217728 values of 8 bytes fill exactly 1 GiB, so
    // only the next count up is refused.
    EXPECT_NO_THROW(plugins::check_array_count(gib / 8.0, 8, [] { return std::string("lags"); }));
    EXPECT_NO_THROW(plugins::check_array_count(0.0, 8, [] { return std::string("lags"); }));
    // The count is a double, so values that no integer type holds must be refused too. NaN needs
    // its own care, since a bare "count > limit" is false for it and would let it through.
    for (const auto& [count, text] : {std::pair{gib / 8.0 + 1.0, "134217729"}, std::pair{1e308, "1e+308"},
                                      std::pair{std::nan(""), "nan"}, std::pair{HUGE_VAL, "inf"}}) {
        try {
            plugins::check_array_count(count, 8, [] { return std::string("pelagor: lags"); });
            ADD_FAILURE() << "accepted " << text;
        } catch (const plugins::plugin_error& e) {
            EXPECT_EQ(std::string(e.what()), "*** ERROR *** pelagor: lags " + std::string(text) +
                                                 ": an array of that many values (8 bytes each) would exceed the "
                                                 "limit of 1 GiB for one array of the model");
        }
    }
}

TEST(Sizes, NumbersOfTheMessages) {
    // Whole numbers appear in full, where the six significant digits of a default stream would
    // give 1e+09.
    EXPECT_EQ(plugins::number_text(1000000000.0), "1000000000");
    EXPECT_EQ(plugins::number_text(-1.0), "-1");
    // The text stays short although 0.02 has no exact binary form; seventeen digits would show the
    // rounding.
    EXPECT_EQ(plugins::number_text(0.02), "0.02");
    EXPECT_EQ(plugins::number_text(1e-8), "1e-08");
    EXPECT_EQ(plugins::number_text(1e308), "1e+308");
    EXPECT_EQ(plugins::number_text(90001800009.0), "90001800009");
}
