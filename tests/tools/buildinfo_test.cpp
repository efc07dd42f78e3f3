// Ardvane2buildinfo run as a program from a folder of its own: the usage line, a library that
// is not there, a library without a build block, and the block of the mooring library (found
// beside the tool as the program finds it, under the name written for it, tethrin.dll).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"

namespace {

struct ToolRun {
    int code = -1;
    std::vector<std::string> lines;
};

ToolRun run(const std::string& arguments) {
    ardvane::testing::ScratchDir dir;
    const std::string command = "cd '" + dir.dir().string() + "' && '" BUILDINFO_EXE "' " + arguments + " 2>&1";
    ToolRun r;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    return r;
}

}  // namespace

TEST(BuildinfoTool, UsageMissingLibraryAndLibraryWithoutBlock) {
    const std::string usage = " Usage: " BUILDINFO_EXE " <DLL or EXE file>.";
    const struct {
        std::string arguments;
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 1, {usage}},
        {"tethrin.dll tethrin.dll", 1, {usage}},
        {"x.dll", 1, {" File \"x.dll\" not found !"}},
        {"dravik_18.dll", 0, {" No build information available !"}},
        {"brennic.dll", 0, {" No build information available !"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.lines, c.lines);
    }
}

// The block of 14 lines, 16 with the warning of a build from modified sources.
TEST(BuildinfoTool, BlockOfAPlugin) {
    const ToolRun r = run("tethrin.dll");
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(r.lines.size() == 14u || r.lines.size() == 16u) << r.lines.size();
    const std::string stars = " " + std::string(71, '*');
    EXPECT_EQ(r.lines[0], stars);
    EXPECT_EQ(r.lines[1], " *  Build information for Tethrin.DLL (SVN)");
    EXPECT_EQ(r.lines[2], " *  VUZODOR version");
    EXPECT_EQ(r.lines.back(), stars);
    EXPECT_EQ(r.lines[r.lines.size() - 10].substr(0, 20), " *  Revision      = ");
}
