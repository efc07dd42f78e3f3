#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/list_reader.hpp"

using namespace ardvane::platform;

TEST(ListReader, EachReadStartsOnANewLineAndMayContinueOnTheNext) {
    // A table file: a title, the counts, a row that runs over two lines with a comment after
    // it, blank lines between reads, and DOS line ends.
    std::istringstream in(
        "Shear table for site A\r\n"
        "3, 2   counts: lateral, vertical\r\n"
        "\r\n"
        "   \t\r\n"
        "1.0 2.5\r\n"
        "  3d1 comment 99\r\n"
        "4 5 6 7\r\n");
    list_reader r(in);
    std::string title;
    ASSERT_EQ(r.read_word(title), list_status::ok);
    EXPECT_EQ(title, "Shear");
    int nv = 0, nw = 0;
    ASSERT_EQ(r.read(nv, nw), list_status::ok);
    EXPECT_EQ(nv, 3);
    EXPECT_EQ(nw, 2);
    float row[3] = {};
    ASSERT_EQ(r.read_array(row, 3), list_status::ok);
    EXPECT_EQ(row[0], 1.0f);
    EXPECT_EQ(row[1], 2.5f);
    EXPECT_EQ(row[2], 30.0f);
    EXPECT_EQ(r.line_number(), 6);
    // The rest of line 6 ("comment 99") is skipped: the next read starts at line 7.
    double d = 0;
    ASSERT_EQ(r.read(d), list_status::ok);
    EXPECT_EQ(d, 4.0);
    EXPECT_EQ(r.line_number(), 7);
    EXPECT_EQ(r.read(d), list_status::end_of_file);
}

TEST(ListReader, MixedReadsAndFreeLayoutForms) {
    std::istringstream in(
        "1 12 0.25 7 2\n"
        "3*1.5 2*, 9\n"
        "\"a b\" 'it''s' x\n"
        "4,,5 , ,6\n");
    list_reader r(in);
    int set = 0, rows = 0, pc = 0, stall = 0;
    float thickness = 0;
    ASSERT_EQ(r.read(set, rows, thickness, pc, stall), list_status::ok);
    EXPECT_EQ(set, 1);
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(thickness, 0.25f);
    EXPECT_EQ(pc, 7);
    EXPECT_EQ(stall, 2);

    // Repeat counts, and null values that leave their targets as they were.
    std::vector<double> v{0, 0, 0, -1, -1, 0};
    ASSERT_EQ(r.read_array(v.data(), 6), list_status::ok);
    EXPECT_EQ(v, (std::vector<double>{1.5, 1.5, 1.5, -1, -1, 9}));

    std::string a, b;
    ASSERT_EQ(r.read(a, b), list_status::ok);
    EXPECT_EQ(a, "a b");
    EXPECT_EQ(b, "it's");

    int n[5] = {0, -1, 0, -1, 0};
    ASSERT_EQ(r.read_array(n, 5), list_status::ok);
    EXPECT_EQ(n[0], 4);
    EXPECT_EQ(n[1], -1);  // between two commas
    EXPECT_EQ(n[2], 5);
    EXPECT_EQ(n[3], -1);  // blanks between two commas
    EXPECT_EQ(n[4], 6);
}

TEST(ListReader, NumbersInFortransFormsAndWhatIsNotANumber) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case reals[] = {
        {"1", true, 1.0},          {"-2.", true, -2.0},        {".5", true, 0.5},
        {"+1.5e2", true, 150.0},   {"1.5D-2", true, 0.015},    {"2.5q1", true, 25.0},
        {"1.0+2", true, 100.0},    {"1e-400", true, 0.0},      {"1e400", false, 0},
        {"abc", false, 0},         {"1.5x", false, 0},         {"0x10", false, 0},
        {"nan", false, 0},         {"1.0e", false, 0},         {".", false, 0},
        {"'1.0'", false, 0},       {"1..0", false, 0},
    };
    for (const Case& c : reals) {
        list_reader r{std::string_view(c.text)};
        double v = -99;
        const list_status s = r.read(v);
        EXPECT_EQ(s, c.ok ? list_status::ok : list_status::bad_value) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(r.line_number(), 1) << c.text;
        }
    }
    const Case ints[] = {
        {"12", true, 12},          {"-3", true, -3},            {"+4", true, 4},
        {"2147483647", true, 2147483647.0},                     {"-2147483648", true, -2147483648.0},
        {"2147483648", false, 0},  {"1.0", false, 0},           {"1e2", false, 0},
        {"-", false, 0},           {"x", false, 0},
    };
    for (const Case& c : ints) {
        list_reader r{std::string_view(c.text)};
        int v = -99;
        EXPECT_EQ(r.read(v), c.ok ? list_status::ok : list_status::bad_value) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, static_cast<int>(c.value)) << c.text;
        }
    }
    // A single-precision value is the nearest float to the decimal, not a rounded double.
    list_reader r{std::string_view("0.1 1.00000005960464477539062500001")};
    float f[2] = {};
    ASSERT_EQ(r.read_array(f, 2), list_status::ok);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_EQ(f[1], std::nextafter(1.0f, 2.0f));
}

TEST(ListReader, EndOfFileAndBadValuesAreToldApart) {
    list_reader r{std::string_view("1 2\n\n3 oops 5\n")};
    double v[3] = {};
    // Needs three values: takes 1, 2 and, past the empty line, 3.
    ASSERT_EQ(r.read_array(v, 3), list_status::ok);
    EXPECT_EQ(v[2], 3.0);
    EXPECT_EQ(r.line_number(), 3);
    // The next read starts after line 3, at the end of the text.
    EXPECT_EQ(r.read(v[0]), list_status::end_of_file);

    list_reader bad{std::string_view("1 2\n3 oops 5\n")};
    EXPECT_EQ(bad.read_array(v, 4), list_status::bad_value);
    EXPECT_EQ(bad.item(), "oops");
    EXPECT_EQ(bad.line_number(), 2);

    // A file that ends inside a read, and an empty file.
    list_reader cut{std::string_view("1 2\n")};
    EXPECT_EQ(cut.read_array(v, 3), list_status::end_of_file);
    list_reader empty{std::string_view("")};
    std::string w;
    EXPECT_EQ(empty.read_word(w), list_status::end_of_file);
}

TEST(ListReader, WholeLinesAreTakenAsTheyStandEvenWhenEmpty) {
    list_reader r{std::string_view("2 5\n\n0.0 1.5 100 1 tip\n")};
    int set = 0, rows = 0;
    ASSERT_EQ(r.read(set, rows), list_status::ok);
    std::string line;
    ASSERT_TRUE(r.read_line(line));
    EXPECT_EQ(line, "");  // the empty line right after the header is the line taken
    ASSERT_TRUE(r.read_line(line));
    // Values read from a line alone: the fifth item is a word, not an integer.
    list_reader row{line};
    float radius = 0, chord = 0, thick = 0;
    int pc = 0, stall = 0;
    EXPECT_EQ(row.read(radius, chord, thick, pc, stall), list_status::bad_value);
    EXPECT_EQ(pc, 1);
    list_reader four{std::string_view("0.0 1.5 100 1")};
    EXPECT_EQ(four.read(radius, chord, thick, pc, stall), list_status::end_of_file);
    EXPECT_FALSE(r.read_line(line));
}
