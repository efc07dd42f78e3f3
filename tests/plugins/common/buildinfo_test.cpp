// The build-information block: its lines in the viewer and batch builds, with and without the
// warning of modified sources, the short form, and the once-per-library echo.
#include <gtest/gtest.h>

#include "plugin_test_support.hpp"
#include "plugins/common/buildinfo.hpp"

using namespace ardvane::plugins;

namespace {

build_values values(const char* modified) {
    return {"345", modified, "No unversioned items", "2026/01/02 03:04:05", "2026/01/02 02:04:05",
            "2026/02/03 04:05:06", "2026/02/03 03:05:06", "1:345", "Not tagged", "https://host/ardvane",
            "versioned"};
}

const std::string stars(71, '*');

}  // namespace

TEST(Buildinfo, LinesOfTheBlock) {
    const build_values clean = values("Not modified");
    const std::vector<std::string> viewer = build_block_lines({"Tethrin.DLL (SVN)", false, block_form::full}, clean);
    const std::vector<std::string> expected = {
        stars,
        "*  Build information for Tethrin.DLL (SVN)",
        stars,
        "*  Revision      = 345",
        "*  Modified      = Not modified",
        "*  Unversioned   = No unversioned items",
        "*  Date          = 2026/01/02 03:04:05",
        "*  TimeNow       = 2026/02/03 04:05:06",
        "*  RevRange      = 1:345",
        "*  IsTagged      = Not tagged",
        "*  URL           = https://host/ardvane",
        "*  isInSVN       = versioned",
        stars,
    };
    EXPECT_EQ(viewer, expected);
    for (std::size_t k = 3; k + 1 < expected.size(); ++k) EXPECT_EQ(expected[k].find("= "), 17u);

    // Line counts: 13 viewer, 14 batch, two more with the warning (trailing blanks ignored).
    struct Case {
        bool batch;
        const char* modified;
        std::size_t lines;
    };
    for (const Case& c : {Case{false, "Not modified", 13}, Case{true, "Not modified", 14},
                          Case{false, "Modified", 15}, Case{true, "Modified   ", 16}}) {
        const auto lines = build_block_lines({"PELAGOR.DLL (SVN)", c.batch, block_form::full}, values(c.modified));
        EXPECT_EQ(lines.size(), c.lines) << c.batch << c.modified;
        EXPECT_EQ(lines[2] == "*  VUZODOR version", c.batch);
        const std::size_t w = c.batch ? 3 : 2;  // where the warning stands
        const bool warned = lines[w] == stars &&
                            lines[w + 1] == "**** WARNING: Executable (DLL or EXE) was built from modified code ****";
        EXPECT_EQ(warned, std::string(c.modified).starts_with("Modified"));
    }

    // The short form of a gearbox library, always a batch build.
    const auto short_form = build_block_lines({"Trandel.DLL (SVN)", true, block_form::short_utc}, clean);
    ASSERT_EQ(short_form.size(), 9u);
    EXPECT_EQ(short_form[2], "*  VUZODOR version");
    EXPECT_EQ(short_form[5], "*  Modified      = Not modified");
    EXPECT_EQ(short_form[6], "*  DateUTC       = 2026/01/02 02:04:05");
    EXPECT_EQ(short_form[7], "*  TimeNowUTC    = 2026/02/03 03:05:06");
}

TEST(Buildinfo, EchoOncePerLibrary) {
    reset_buildinfo_state();
    plugin_test::CapturedConsole console;
    const build_block_spec layout{"Tethrin.DLL (SVN)", true, block_form::full};
    BUILDINFO_ECHO_ONCE(layout, values("Not modified"));
    BUILDINFO_ECHO_ONCE(layout, values("Not modified"));
    EXPECT_EQ(console.lines.size(), 14u);
    BUILDINFO_ECHO(layout, values("Not modified"));  // the form without a flag prints at every call
    EXPECT_EQ(console.lines.size(), 28u);
    reset_buildinfo_state();
}
