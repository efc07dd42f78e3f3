// Every block and sub-block of the input language reaches its own reader: none is passed
// over by a dispatcher as unknown or unsupported. Each case nests one empty block inside
// its enclosing blocks and reads the file in this process; a block left unread shows as an
// error naming its begin line, as a skip or unsupported warning, or as its lines falling
// through to the top level. A simulation block after it must still be read, so the block's
// reader also stopped at its own end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "aero_output/aero_output.hpp"
#include "core/command_file_fixture.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "sim/input_file.hpp"
#include "support/run_states.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::ScratchDir;

namespace {

struct BlockCase {
    std::string path;    // enclosing blocks and the block under test, separated by '/'
    std::string before;  // lines of the innermost enclosing block before the block under test
    std::string body;    // lines of the block under test
    std::string prefix;  // top-level lines before everything (a block the case depends on)
    std::string stop;    // a stop the block's own reader makes with an empty body, or empty
};

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> words;
    std::stringstream in(path);
    for (std::string w; std::getline(in, w, '/');) words.push_back(w);
    return words;
}

// Messages of a block or line that no reader took.
const char* const kUnread[] = {"in command line", "Command unknown and ignored", "not yet supported",
                               "not supported yet", "not available in this build", "is skipped",
                               "block skipped", "Unknown force kind", "Unknown begin command"};

const std::string kAeroBlock =
    "begin aero;\nnblades 1;\nhub_vec shaft -3;\nlink 1 mbdy_c2_def blade1;\nae_filename ./a.ae;\n"
    "pc_filename ./a.pc;\ninduction_method 1;\naerocalc_method 1;\naerosections 10;\nae_sets 1;\n"
    "tiploss_method 1;\ndynstall_method 2;\nend aero;\n";

std::vector<BlockCase> cases() {
    std::vector<BlockCase> c = {
        {"simulation", "", "time_stop 1;\n", "", ""},
        {"simulation/newmark", "time_stop 1;\n", "deltat 0.1;\n", "", ""},
        {"new_vrc_structure", "", "", "", ""},
        {"new_vrc_structure/main_body", "", "name a;\n", "", ""},
        {"new_vrc_structure/main_body/timoschenko_input", "", "", "", ""},
        {"new_vrc_structure/main_body/c2_def", "", "", "", ""},
        {"new_vrc_structure/main_body/damping_distributed", "", "", "", ""},
        {"new_vrc_structure/main_body/damping_posdef_distributed", "", "", "", ""},
        {"new_vrc_structure/main_body/visualization_profile", "", "", "", ""},
        {"new_vrc_structure/orientation", "", "", "", ""},
        {"new_vrc_structure/orientation/base", "", "", "", ""},
        {"new_vrc_structure/orientation/relative", "", "", "", ""},
        {"new_vrc_structure/constraint", "", "", "", ""},
        {"new_vrc_structure/ext_sys", "", "", "", "names no library"},
        {"hydro", "", "", "", ""},
        {"hydro/water_properties", "", "", "", ""},
        {"hydro/hydro_element", "", "", "", ""},
        {"soil", "", "", "", ""},
        {"soil/soil_element", "", "", "", ""},
        {"aerodrag", "", "", "", ""},
        {"aerodrag/aerodrag_element", "", "", "", ""},
        {"force/base", "", "", "", ""},
        {"force/dll", "", "", "", ""},
        {"aero", "", "", "", ""},
        {"aero/bemwake_method", "", "", "", ""},
        {"aero/nearwake_method", "", "", "", ""},
        {"aero/vawtwake_method", "", "", "", ""},
        {"aero/dynstall_so", "", "", "", ""},
        {"aero/dynstall_mhh", "", "", "", ""},
        {"aero/dynstall_ateflap", "", "", "", ""},
        {"blade_c2_def", "", "", kAeroBlock, ""},
        {"wind", "", "", "", ""},
        {"wind/mann", "", "", "", ""},
        {"wind/vexa", "", "", "", ""},
        {"wind/tower_shadow_potential", "", "", "", ""},
        {"wind/tower_shadow_jet", "", "", "", ""},
        {"wind/tower_shadow_potential_2", "", "", "", ""},
        {"wind/tower_shadow_jet_2", "", "", "", ""},
        {"wind/turb_export", "", "", "", ""},
        {"wind/met_mast_wind", "scale_time_start 0;\nmet_mast_wind 1;\n", "", "", ""},
        {"wind/wakes", "", "", "", ""},
        {"wind/wakes/mann_meanderturb", "", "", "", ""},
        {"wind/wakes/mann_microturb", "", "", "", ""},
        {"dll", "", "", "", ""},
        {"dll/type2_dll", "", "", "", ""},
        {"dll/type2_dll/init", "", "", "", ""},
        {"dll/type2_dll/output", "", "", "", ""},
        {"dll/type2_dll/actions", "", "", "", ""},
        {"dll/ardvane_dll", "", "", "", ""},
        {"dll/ardvane_dll/output", "", "", "", ""},
        {"dll/ardvane_dll/actions", "", "", "", ""},
        {"output", "", "", "", ""},
        {"output_at_time aero 1", "", "", "", ""},
        {"superelement", "", "", "", ""},
        {"super_element", "", "", "", ""},
        {"superelement/output", "", "", "", ""},
        {"superelement/body_iface_nodes", "", "", "", ""},
        {"superelement/esys_iface_nodes", "", "", "", ""},
        {"superelement/exclude_bodies", "", "", "", ""},
    };
    for (const char* kind : {"fix0", "fix1", "fix2", "fix3", "fix4", "bearing1", "bearing2", "bearing3", "bearing4",
                             "bearing5", "dll"})
        c.push_back({std::string("new_vrc_structure/constraint/") + kind, "", "", "", ""});
    return c;
}

// The file of a case: its blocks opened in turn, the body, the blocks closed in turn (a
// begin line may carry more words than the block word), then a simulation block.
std::string content(const BlockCase& c) {
    const std::vector<std::string> blocks = split(c.path);
    std::string text = c.prefix;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i + 1 == blocks.size()) text += c.before;
        text += "begin " + blocks[i] + ";\n";
    }
    text += c.body;
    for (std::size_t i = blocks.size(); i-- > 0;) text += "end " + blocks[i].substr(0, blocks[i].find(' ')) + ";\n";
    return text + "begin simulation;\ntime_stop 2;\nbegin newmark;\ndeltat 0.1;\nend newmark;\nend simulation;\nexit;\n";
}

// Reads the file of a case; the messages, the number of them that tell of something left
// unread, and the text of a stop (empty without one).
struct Reading {
    std::vector<std::string> lines;
    int unread = 0;
    std::string stop;
    std::string text;
};
Reading read_case(const BlockCase& c) {
    ardvane::testing::reset_run_states();
    Reading r;
    r.text = content(c);
    ScratchDir dir;
    ardvane::testing::InDir here(dir.dir());
    dir.write("main.vrc", r.text);
    CapturedMessages messages;
    try {
        core::READ_INPUTFILE("main.vrc");
    } catch (const StopRun& s) {
        r.stop = s.message.empty() ? "(stop without text)" : s.message;
    }
    for (const char* unread : kUnread) r.unread += messages.count(unread);
    r.lines = messages.lines;
    ardvane::testing::reset_run_states();
    return r;
}

}  // namespace

TEST(BlockCoverage, EveryBlockReachesItsReader) {
    for (const BlockCase& c : cases()) {
        SCOPED_TRACE(c.path);
        const Reading r = read_case(c);
        const std::string all = ::testing::PrintToString(r.lines) + "\n" + r.text;
        EXPECT_EQ(r.unread, 0) << all;
        if (!c.stop.empty()) {
            EXPECT_NE(r.stop.find(c.stop), std::string::npos) << r.stop << "\n" << all;
            continue;
        }
        EXPECT_EQ(r.stop, "") << all;
        const int simulation_blocks = c.path.rfind("simulation", 0) == 0 ? 2 : 1;
        EXPECT_EQ(std::count_if(r.lines.begin(), r.lines.end(),
                                [](const std::string& l) { return l == "Simulation commands read with succes"; }),
                  simulation_blocks)
            << all;
    }
}

// The check sees a block that no reader takes, at the top level and inside every reader
// that has blocks of its own.
TEST(BlockCoverage, AnUnknownBlockIsSeenInEveryReader) {
    for (const char* path :
         {"bogus", "simulation/bogus", "new_vrc_structure/bogus", "new_vrc_structure/main_body/bogus",
          "new_vrc_structure/orientation/bogus", "new_vrc_structure/constraint/bogus", "hydro/bogus", "soil/bogus",
          "aerodrag/bogus", "force/bogus", "aero/bogus", "wind/bogus", "wind/wakes/bogus", "dll/bogus",
          "dll/type2_dll/bogus", "dll/ardvane_dll/bogus", "output_at_time bogus 1", "superelement/bogus"}) {
        SCOPED_TRACE(path);
        const BlockCase c{path, std::string(path).rfind("simulation", 0) == 0 ? "time_stop 1;\n" : "", "", "", ""};
        EXPECT_GT(read_case(c).unread, 0);
    }
}

// Every family of sensor lines and of controller action lines has its reader, and every
// keyword of the aerodynamic sensors its evaluation (the table checks itself when filled).
TEST(BlockCoverage, EverySensorAndActionFamilyHasItsReader) {
    EXPECT_NO_THROW(aero_output::keyword_evaluator(aero_output::KW_TIME));
    for (const char* word : {"general", "mbdy", "body", "constraint", "force", "wind", "wind_wake", "aero", "aero_mr",
                             "dll", "esys"}) {
        const core::sensor_owner_type* owner = core::find_sensor_owner(word);
        EXPECT_TRUE(owner && owner->define && owner->calc) << word;
    }
    for (const char* word : {"body", "mbdy", "constraint", "ext_sys", "esys", "aero", "wind", "general"}) {
        const core::action_owner_type* owner = core::find_action_owner(word);
        EXPECT_TRUE(owner && owner->input && (owner->call || owner->call_tail || owner->call_whole)) << word;
    }
}
