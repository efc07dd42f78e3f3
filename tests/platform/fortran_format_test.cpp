/*
 * Checks Fortran-style output editing, from single number fields up to whole records driven by a
 * format string. Tables of hand-written results go through check, which labels a failure with the
 * format concerned. For E and F fields a second, independent route builds the expected text from
 * printf digits and compares it over thousands of values. The last tests cover how a format is
 * reused when values outnumber its fields, and which formats and value types are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "platform/fortran_format.hpp"

using namespace ardvane;
using namespace ardvane::platform;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The got text is computed while the table is being built, so a formatter that throws ends the
// test before any row is compared.
struct Case {
    const char* what;
    std::string got;
    const char* want;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace

// Expected fields worked out by hand from the Fortran editing rules: right-adjusted in the
// field, rounded to nearest, asterisks over the whole field when the value does not fit, the
// leading zero before the decimal point dropped only when that makes it fit.
TEST(FortranFormat, IntegerFields) {
    // In I5.3 the 3 is a minimum digit count, so 7 becomes 007 with any sign in front, and with a
    // minimum of 0 the value zero prints as blanks. Width 0 means just as wide as needed. The
    // smallest long long fills all 20 columns and has no positive counterpart, so it can't simply
    // be negated to get its digits.
    check({
        {"I5 42", format_I(42, 5), "   42"},
        {"I5 -42", format_I(-42, 5), "  -42"},
        {"I3 1234", format_I(1234, 3), "***"},
        {"I3 -99", format_I(-99, 3), "-99"},
        {"I2 -99", format_I(-99, 2), "**"},
        {"I5.3 7", format_I(7, 5, 3), "  007"},
        {"I5.3 -7", format_I(-7, 5, 3), " -007"},
        {"I4.0 0", format_I(0, 4, 0), "    "},
        {"I0 -123", format_I(-123, 0), "-123"},
        {"I20 min", format_I(std::numeric_limits<long long>::min(), 20), "-9223372036854775808"},
    });
}

TEST(FortranFormat, FixedPointFields) {
    // Rounding comes before the width check: 9.999 becomes 10.00 and exactly fills F5.2. In F4.3,
    // 0.500 needs five columns and loses its zero, while F3.3 is too narrow even for .500. F2.0
    // keeps the zero of 0. because no other digit would remain. A negative value that rounds to
    // zero keeps its minus sign.
    check({
        {"F10.3", format_F(123.456789, 10, 3), "   123.457"},
        {"F10.3 overflow", format_F(12345678.9, 10, 3), "**********"},
        {"F8.2 huge", format_F(1e300, 8, 2), "********"},
        {"F6.3 0.5", format_F(0.5, 6, 3), " 0.500"},
        {"F4.3 drops the zero", format_F(0.5, 4, 3), ".500"},
        {"F5.3 negative", format_F(-0.5, 5, 3), "-.500"},
        {"F3.3 too narrow", format_F(0.5, 3, 3), "***"},
        {"F6.3 -0.0", format_F(-0.0, 6, 3), "-0.000"},
        {"F6.3 rounds to -0", format_F(-0.0001, 6, 3), "-0.000"},
        {"F5.2 carry", format_F(9.999, 5, 2), "10.00"},
        {"F5.0", format_F(3.7, 5, 0), "   4."},
        {"F2.0 keeps its digit", format_F(0.3, 2, 0), "0."},
        {"F0.3", format_F(0.5, 0, 3), "0.500"},
        {"F0.1", format_F(-2.5, 0, 1), "-2.5"},
    });
}

TEST(FortranFormat, ExponentFields) {
    const double x = 123.456789;
    // Without a scale factor 123.456789 is written as 0.12346 times 10**3. A scale factor k moves
    // the point and lowers the exponent by k: 1P gives 1.23457E+02 and 2P gives 12.3457E+01, both
    // with d + 1 digits, whereas -1P gives 0.01235E+04 with d - 1. A three-digit exponent takes
    // the place of the letter, as in 0.15000+101, so the field keeps its width.
    check({
        {"E12.5", format_E(x, 12, 5), " 0.12346E+03"},
        {"E10.5 drops the zero", format_E(x, 10, 5), ".12346E+03"},
        {"E10.5 negative", format_E(-x, 10, 5), "**********"},
        {"E11.5 negative", format_E(-x, 11, 5), "-.12346E+03"},
        {"E12.5 zero", format_E(0.0, 12, 5), " 0.00000E+00"},
        {"E12.5 -0.0", format_E(-0.0, 12, 5), "-0.00000E+00"},
        {"E12.5 rounding carries into the exponent", format_E(9.999999, 12, 5), " 0.10000E+02"},
        {"E12.5 exponent 100", format_E(1.5e100, 12, 5), " 0.15000+101"},
        {"E12.5 exponent -99", format_E(1e-100, 12, 5), " 0.10000E-99"},
        {"E12.5 exponent -100", format_E(2.5e-101, 12, 5), " 0.25000-100"},
        {"E12.5E1 exponent too wide", format_E(1e10, 12, 5, 1), "************"},
        {"E13.5E3", format_E(x, 13, 5, 3), " 0.12346E+003"},
        {"1PE12.5", format_E(x, 12, 5, 0, 1), " 1.23457E+02"},
        {"2PE12.5", format_E(x, 12, 5, 0, 2), " 12.3457E+01"},
        {"-1PE12.5", format_E(x, 12, 5, 0, -1), " 0.01235E+04"},
        {"1PE12.5 zero", format_E(0.0, 12, 5, 0, 1), " 0.00000E+00"},
        {"D12.5", format_E(x, 12, 5, 0, 0, 'D'), " 0.12346D+03"},
        {"ES12.5", format_ES(x, 12, 5), " 1.23457E+02"},
        {"ES12.5 exponent 100", format_ES(1e100, 12, 5), " 1.00000+100"},
        {"ES10.3", format_ES(-0.000123456, 10, 3), "-1.235E-04"},
        {"ES12.5 zero", format_ES(0.0, 12, 5), " 0.00000E+00"},
        {"ES12.5 subnormal", format_ES(4.9406564584124654e-324, 12, 5), " 4.94066-324"},
    });
    EXPECT_THROW(format_E(x, 12, 5, 0, 7), std::invalid_argument);   // k >= d + 2
    EXPECT_THROW(format_E(x, 12, 5, 0, -5), std::invalid_argument);  // k <= -d
}

// E and F fields are made from correctly rounded decimal digits. The reference here takes
// them from the C library's printf, so the fields must match it on every value: ties and
// carries into a new power of ten, exponents of one to three digits, zeros of both signs,
// subnormals and random bit patterns over the whole range.
namespace {

// Reference for format_E, for finite v only: printf writes infinity without an e, and the digit
// loop would run past the end of the text. With d = 5 and k = 1, 123.456789 prints as 1.23457e+02,
// giving digits 123457, exponent 2 + 1 - 1 = 2 and the field 1.23457E+02.
std::string printf_E(double v, int w, int d, int e, int k, char letter) {
    // Counts the significant digits. A negative k spends -k of the d decimals on zeros: d = 5 and
    // k = -2 leave 3 digits after 0.00.
    const int n = k <= 0 ? d + k : d + 1;
    char s[400];
    std::snprintf(s, sizeof s, "%.*e", n - 1, std::fabs(v));
    std::string digits;
    const char* p = s;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    // printf has one digit before the point, this form has k, hence the + 1 - k. Zero has no
    // meaningful exponent and is pinned to 0; otherwise k = 0 would give E+01.
    const int X = v == 0.0 ? 0 : std::atoi(p + 1) + 1 - k;
    std::string body = k <= 0 ? "0." + std::string(size_t(-k), '0') + digits
                              : digits.substr(0, size_t(k)) + "." + digits.substr(size_t(k));
    const std::string ax = std::to_string(std::abs(X));
    const std::string es = X < 0 ? "-" : "+";
    // An explicit exponent width is binding: with e = 1 an exponent of 10 turns the whole field
    // into asterisks.
    if (e > 0) {
        if (ax.size() > size_t(e)) return std::string(size_t(w), '*');
        body += letter + es + std::string(size_t(e) - ax.size(), '0') + ax;
    } else {
        body += ax.size() <= 2 ? letter + es + std::string(2 - ax.size(), '0') + ax : es + ax;
    }
    // signbit rather than v < 0, so that -0.0 gets its minus sign.
    std::string field = std::signbit(v) ? "-" : "";
    field += body;
    // Only a field exactly one column too wide is rescued. The first 0 found is the one before the
    // point, since at most a sign precedes it: 0.12346E+03 becomes .12346E+03 in width 10.
    if (field.size() > size_t(w) && k <= 0 && field.size() - 1 == size_t(w))
        field.erase(field.find('0'), 1);
    if (field.size() > size_t(w)) return std::string(size_t(w), '*');
    return std::string(size_t(w) - field.size(), ' ') + field;
}

// Starts with chosen values around rounding limits: at six digits 9.9999995e-1 carries up to
// 1.00000, while 9.9999949999e-1 stays at 9.99999E-01. The fixed seed makes the random part
// repeatable, so a mismatch can be reproduced.
std::vector<double> awkward_values() {
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 123.456789, 9.9999995e-1,
                             9.9999949999e-1, 9.999995, -9.999995, 0.99999951, 9.9999995e99,
                             9.9999995e-100, 1e-99, 1e100, 9.9999995e-101, 1.25e-5, 2.5e-5,
                             0.125, 1.0000005, 1.0000015, 2.5e-6, 99999.95, 999999.5,
                             std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308,
                             1.7976931348623157e308 / 3.0, 1e-300, 1e300, 5e-324 * 1e10};
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 4000; ++i) {
        const std::uint64_t bits = rng();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // Random bits can also form NaN or infinity, which printf_E can't handle.
        if (std::isfinite(x)) v.push_back(x);                         // any exponent
        // Scales by powers from 10**-20 to 10**19.
        v.push_back(unit(rng) * std::pow(10.0, double(int(rng() % 40) - 20)));  // result-like
    }
    return v;
}

}  // namespace

TEST(FortranFormat, ExponentAndFixedFieldsMatchPrintfRounding) {
    struct Form { int w, d, e, k; char letter; };
    // The widths are chosen to hit the limits. E11.5 fits a positive value exactly and drops the
    // zero of a negative one, 1PE10.5 is one column short for any value, and the last two forms
    // ask for 18 and 20 digits, more than are needed to identify a double.
    const Form forms[] = {{12, 5, 0, 1, 'E'}, {12, 5, 0, 0, 'E'}, {13, 5, 3, 0, 'E'}, {10, 3, 1, 1, 'E'},
                          {12, 5, 0, 2, 'D'}, {12, 5, 0, -2, 'E'}, {11, 5, 0, 0, 'E'}, {10, 5, 0, 1, 'E'},
                          {26, 17, 0, 1, 'E'}, {30, 20, 4, 0, 'E'}};
    const std::vector<double> values = awkward_values();
    int mismatches = 0;
    for (const Form& f : forms)
        for (double x : values) {
            const std::string want = printf_E(x, f.w, f.d, f.e, f.k, f.letter);
            const std::string got = format_E(x, f.w, f.d, f.e, f.k, f.letter);
            // The counter goes up on each mismatch, but only the first 19 are printed, so a
            // systematic error doesn't flood the log. Both loops share it, and the final check
            // reports the total.
            if (got != want && ++mismatches < 20)
                ADD_FAILURE() << "E" << f.w << "." << f.d << "E" << f.e << " " << f.k << "P of "
                              << x << ": " << got << " instead of " << want;
        }
    for (int d : {0, 1, 3, 6, 12})
        for (double x : values) {
            if (std::fabs(x) > 1e30) continue;
            char s[400];
            std::snprintf(s, sizeof s, "%.*f", d, std::fabs(x));
            std::string want = std::signbit(x) ? "-" : "";
            // printf omits the point when there are no decimals, but an F field keeps it, as in 4.
            // for F5.0.
            want.append(s).append(d == 0 ? "." : "");
            const std::string got = format_F(x, 0, d);
            if (got != want && ++mismatches < 20)
                ADD_FAILURE() << "F0." << d << " of " << x << ": " << got << " instead of " << want;
        }
    EXPECT_EQ(mismatches, 0);

    // A result line: the record writer's own path gives the same fields.
    const fortran_format row("(*(1X,1PE12.5))");
    std::string line, want;
    std::vector<double> some(values.begin(), values.begin() + 200);
    // NaN and infinity are left out of the printf comparison, so here format_E itself supplies the
    // expected fields.
    some.push_back(not_a_number);
    some.push_back(-inf);
    row.write(line, some);
    for (size_t i = 0; i < some.size(); ++i)
        want.append(" ").append(format_E(some[i], 12, 5, 0, 1));
    EXPECT_EQ(line, want);
}

TEST(FortranFormat, GeneralFields) {
    // A value that rounds into the range from 0.1 to below 10**d is written in F form with d
    // significant digits, followed by blanks where the exponent would stand: four by default, five
    // for E3. So 123.456789 gets two decimals, and 99999.7, which rounds to 100000, switches to E
    // form. The scale factor acts on the E form only.
    check({
        {"G12.5 as F", format_G(123.456789, 12, 5), "  123.46    "},
        {"G12.5 zero", format_G(0.0, 12, 5), "  0.0000    "},
        {"G12.5 0.1", format_G(0.1, 12, 5), " 0.10000    "},
        {"G12.5 0.01 as E", format_G(0.01, 12, 5), " 0.10000E-01"},
        {"G12.5 1e6 as E", format_G(1e6, 12, 5), " 0.10000E+07"},
        {"G12.5 rounds past 10^d", format_G(99999.7, 12, 5), " 0.10000E+06"},
        {"G12.5 just below 10^d", format_G(99999.4, 12, 5), "  99999.    "},
        {"G10.3E3", format_G(5.0, 10, 3, 3), " 5.00     "},
        {"1PG12.5 as E", format_G(1e6, 12, 5, 0, {1, false}), " 1.00000E+06"},
        {"1PG12.5 as F ignores P", format_G(2.5, 12, 5, 0, {1, false}), "  2.5000    "},
    });
}

TEST(FortranFormat, NotANumberAndInfinities) {
    // The long word is used when it fits with its sign, so -Infinity needs nine columns; below
    // that comes Inf or -Inf, and asterisks when even this is too wide. Width 0 picks the short
    // form.
    check({
        {"F10.3 NaN", format_F(not_a_number, 10, 3), "       NaN"},
        {"F2.0 NaN", format_F(not_a_number, 2, 0), "**"},
        {"E12.5 +Inf", format_E(inf, 12, 5), "    Infinity"},
        {"E12.5 -Inf", format_E(-inf, 12, 5), "   -Infinity"},
        {"F8.1 +Inf", format_F(inf, 8, 1), "Infinity"},
        {"F8.1 -Inf", format_F(-inf, 8, 1), "    -Inf"},
        {"F9.1 -Inf", format_F(-inf, 9, 1), "-Infinity"},
        {"F7.1 +Inf", format_F(inf, 7, 1), "    Inf"},
        {"F4.1 -Inf", format_F(-inf, 4, 1), "-Inf"},
        {"F3.1 +Inf", format_F(inf, 3, 1), "Inf"},
        {"F3.1 -Inf", format_F(-inf, 3, 1), "***"},
        {"G12.5 NaN", format_G(not_a_number, 12, 5), "         NaN"},
        {"ES10.3 -Inf", format_ES(-inf, 10, 3), " -Infinity"},
        {"F0.3 -Inf", format_F(-inf, 0, 3), "-Inf"},
    });
}

TEST(FortranFormat, Records) {
    const Vec3 v(1.0, 2.0, 3.0);
    // Output runs until a field finds no value left, so literal text after the last value still
    // appears unless a colon comes first. X and T only move the position: in the tab case abc
    // starts in column 5, X then overwrites the a and y the c. Settings such as 1P and SP stay in
    // force for later fields, which is why 1.5 prints as 15.00 in the F field after 1P.
    check({
        {"mixed", fortran_format("(1x,A,I5,3F12.4)")("time", 12, 1.0, -2.5, 3.14159),
         " time   12      1.0000     -2.5000      3.1416"},
        {"1x,1PE12.5", fortran_write("(1x,1PE12.5)", 123.456789), "  1.23457E+02"},
        {"A widths", fortran_write("(a,a5,a2)", "abc", "abc", "abc"), "abc  abcab"},
        {"text after the last value", fortran_write("(i3,' m')", 5), "  5 m"},
        {"colon stops", fortran_write("(i3,:,' m')", 5), "  5"},
        {"no values", fortran_write("('header',i5)"), "header"},
        {"trailing X does not extend", fortran_write("(i3,5x)", 5), "  5"},
        {"slash", fortran_write("(i2/i2)", 1, 2), " 1\n 2"},
        {"tabs", fortran_write("(t5,a,tl3,a,tr1,a)", "abc", "X", "y"), "    Xby"},
        {"scale factor persists, F scaled", fortran_write("(1p,e12.5,f8.2)", 123.456789, 1.5),
         " 1.23457E+02   15.00"},
        {"sign modes", fortran_write("(sp,i4,f6.2,ss,i3)", 5, 1.5, 7), "  +5 +1.50  7"},
        {"quotes", fortran_write("('it''s',i2,\" \"\"q\"\"\")", 1), "it's 1 \"q\""},
        {"nested groups", fortran_write("(2(i1,'-'),i1)", 1, 2, 3), "1-2-3"},
        {"G for any type", fortran_write("(3g6.2)", 3, "ab", true), "     3    ab     T"},
        {"logical", fortran_write("(l2,l1)", false, true), " FT"},
        {"Eigen vector", fortran_write("(3f5.1)", v), "  1.0  2.0  3.0"},
        {"unlimited group", fortran_write("(a,*(1x,f4.1))", "v", std::vector<double>{1, 2, 3, 4}),
         "v  1.0  2.0  3.0  4.0"},
        {"upper case", fortran_write("(1X,ES10.3E1,I3)", 2.0, 4), "   2.000E+0  4"},
    });
}

TEST(FortranFormat, ReversionStartsANewRecord) {
    // When values remain at the end of the format, a new record begins at the last group in
    // parentheses, with its repeat count, or at the start if there is no group. Text before that
    // group, such as head, is therefore not repeated. A matrix is handed over column by column, so
    // the rows 1 2 and 3 4 arrive as 1, 3, 2, 4.
    check({
        {"to the start", fortran_write("(2i3)", 1, 2, 3, 4, 5), "  1  2\n  3  4\n  5"},
        {"to the last group", fortran_write("('head',(2i3))", 1, 2, 3), "head  1  2\n  3"},
        {"group repeat kept", fortran_write("(a,2(1x,i1))", "x", 1, 2, 3, 4, 5),
         "x 1 2\n 3 4\n 5"},
        {"matrix in column order", fortran_write("(2f4.0)", (Eigen::Matrix2d() << 1, 2, 3, 4).finished()),
         "  1.  3.\n  2.  4."},
    });
    // A format object is reused: nothing of one record leaks into the next write.
    const fortran_format f("(1p,e12.5)");
    std::string line;
    f.write(line, 123.456789);
    // The second write has to replace the first record in line rather than add to it.
    f.write(line, 123.456789);
    EXPECT_EQ(line, " 1.23457E+02");
}

TEST(FortranFormat, FaultsOfTheProgramAreRefused) {
    // Among these, *(1x) would repeat forever because nothing in the group uses up a value, and t0
    // is refused because columns count from 1.
    for (const char* bad : {"(i5", "(f10)", "(q5)", "(e12.5", "(es12)", "(-2x)", "(3'a')",
                            "(i5))", "(en12.3)", "(e0.3)", "(*(1x))", "(0i3)", "(t0,i2)"})
        EXPECT_THROW(fortran_format{bad}, std::invalid_argument) << bad;
    EXPECT_THROW(fortran_write("(i5)", 1.0), std::invalid_argument);
    EXPECT_THROW(fortran_write("(f5.1)", 1), std::invalid_argument);
    EXPECT_THROW(fortran_write("(a)", 1.0), std::invalid_argument);
    EXPECT_THROW(fortran_write("('text')", 1), std::invalid_argument);
    // The first value fits i2, but the format then restarts at the group ('x'), which takes no
    // value, so the second one could never be written.
    EXPECT_THROW(fortran_write("(i2,('x'))", 1, 2), std::invalid_argument);
}
