/*
 * Assembles the build block as a list of text lines and prints it on the console. Assembly is
 * separate from printing, so the text can be had without output. A static flag lets the once-only
 * variant print at its first call and keeps it silent until the state is reset.
 */
#include "plugins/common/buildinfo.hpp"

#include <string_view>

#include "plugins/common/stop_rule.hpp"

namespace ardvane::plugins {

namespace {

bool is_modified(std::string_view v) {
    // Trailing blanks do not count, so "Modified  " matches while "Not modified" does not. An
    // empty or blank text has no last character and gives false.
    const auto end = v.find_last_not_of(' ');
    return end != std::string_view::npos && v.substr(0, end + 1) == "Modified";
}

}  // namespace

// The values printed must not be null, since they are appended to strings; those the chosen form
// leaves out are not read.
std::vector<std::string> build_block_lines(const build_block_spec& layout, const build_values& v) {
    const std::string stars(71, '*');
    std::vector<std::string> lines{stars, std::string("*  Build information for ") + layout.title};
    if (layout.batch) lines.emplace_back("*  VUZODOR version");
    if (is_modified(v.modified)) {
        lines.push_back(stars);
        lines.emplace_back("**** WARNING: Executable (DLL or EXE) was built from modified code ****");
    }
    // Closes the title part, or the warning, which then stands between two rows of stars.
    lines.push_back(stars);
    // Labels are 19 characters wide; the value follows without a separator.
    auto field = [&](const char* label, const char* value) { lines.push_back(std::string(label) + value); };
    field("*  Revision      = ", v.revision);
    field("*  Modified      = ", v.modified);
    if (layout.form == block_form::full) {
        field("*  Unversioned   = ", v.unversioned);
        field("*  Date          = ", v.date);
        field("*  TimeNow       = ", v.time_now);
        field("*  RevRange      = ", v.rev_range);
        field("*  IsTagged      = ", v.is_tagged);
        field("*  URL           = ", v.url);
        field("*  isInSVN       = ", v.is_in_svn);
    } else {
        field("*  DateUTC       = ", v.date_utc);
        field("*  TimeNowUTC    = ", v.time_now_utc);
    }
    lines.push_back(stars);
    return lines;
}

void BUILDINFO_ECHO(const build_block_spec& layout, const build_values& v) {
    for (const std::string& line : build_block_lines(layout, v)) console_line(line);
}

void BUILDINFO_ECHO_ONCE(const build_block_spec& layout, const build_values& v) {
    BuildinfoState& s = buildinfo_state();
    if (!s.pending) return;
    s.pending = false;
    BUILDINFO_ECHO(layout, v);
}

BuildinfoState& buildinfo_state() {
    static BuildinfoState s;
    return s;
}

void reset_buildinfo_state() { buildinfo_state() = BuildinfoState{}; }

}  // namespace ardvane::plugins
