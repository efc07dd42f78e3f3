// Free-format reads of one line: values, the lone slash, words with slashes, and the errors
// of a data line.
#include <gtest/gtest.h>

#include <string>

#include "plugin_test_support.hpp"
#include "plugins/common/data_lines.hpp"

using namespace ardvane;
using platform::list_status;

namespace {

struct Case {
    const char* line;
    list_status status;
    double a, b;  // values after the read (both start at -1)
};

}  // namespace

// Two reals from one line: separators, the lone slash that keeps the rest at their defaults,
// a slash that belongs to a word, and lines that lack a value or hold text.
TEST(DataLines, OneReadOfOneLine) {
    const Case cases[] = {
        {"1.5 2", list_status::ok, 1.5, 2.0},
        {"1.5,2 9 ; trailing words", list_status::ok, 1.5, 2.0},
        {"  3d2  ,  -4e-1  ", list_status::ok, 300.0, -0.4},
        {"7 /", list_status::ok, 7.0, -1.0},
        {"/ 5 6", list_status::ok, -1.0, -1.0},
        {"7, / 8", list_status::ok, 7.0, -1.0},
        {"7", list_status::end_of_file, 7.0, -1.0},
        {"", list_status::end_of_file, -1.0, -1.0},
        {"7 x", list_status::bad_value, 7.0, -1.0},
        {"7 1/2", list_status::bad_value, 7.0, -1.0},  // a slash inside a word is no end
    };
    for (const Case& c : cases) {
        double a = -1.0, b = -1.0;
        const plugins::line_read r = plugins::read_line_values(c.line, a, b);
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(a, c.a) << c.line;
        EXPECT_EQ(b, c.b) << c.line;
    }
}

TEST(DataLines, WordsKeepTheirSlashes) {
    std::string file, quoted;
    int n = 0;
    EXPECT_TRUE(plugins::read_line_values("./tables/anchor_1.dat 3", file, n).ok());
    EXPECT_EQ(file, "./tables/anchor_1.dat");
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(plugins::read_line_values("'a / b' 4", quoted, n).ok());
    EXPECT_EQ(quoted, "a / b");
    EXPECT_EQ(n, 4);
    // An integer is written as one.
    EXPECT_EQ(plugins::read_line_values("1.0", n).status, list_status::bad_value);
}

// The data text of an init: 256 characters to a line; a read error names the system, the
// line and what went wrong; too few lines are refused.
TEST(DataLines, DataTextOfAnInit) {
    std::string text(3 * 256, ' ');
    text.replace(0, 5, "1 2 3");
    text.replace(256, 7, "4 seven");
    const plugins::data_lines lines(text.data(), static_cast<std::int32_t>(text.size()), "buoyesys");
    EXPECT_EQ(lines.count(), 3);
    EXPECT_EQ(lines.line(1).size(), 256u);
    EXPECT_TRUE(lines.line(4).empty());

    double a = 0, b = 0, c = 0;
    lines.read(1, a, b, c);
    EXPECT_EQ(c, 3.0);
    try {
        lines.read(2, a, b);
        FAIL() << "text read as a number";
    } catch (const plugins::plugin_error& e) {
        EXPECT_STREQ(e.what(), "*** ERROR *** buoyesys: data line 2 ('4 seven'): cannot read 'seven' as the value asked for");
    }
    try {
        lines.read(3, a);
        FAIL() << "an empty line read";
    } catch (const plugins::plugin_error& e) {
        EXPECT_STREQ(e.what(), "*** ERROR *** buoyesys: data line 3 (''): a value is missing");
    }
    EXPECT_NO_THROW(lines.require(3));
    EXPECT_THROW(lines.require(4), plugins::plugin_error);
    EXPECT_EQ(plugins::data_lines(nullptr, 0, "x").count(), 0);
}
