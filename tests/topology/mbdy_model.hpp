#pragma once
// A structure built by the topology from a new_vrc_structure block, set up at time zero, with
// a static solver for bodies clamped at their first node; and output blocks that collect
// `mbdy` channels, for the tests of the main-body sensors and actions.
#include <string>
#include <vector>

#include "body/body.hpp"
#include "body/body_fixture.hpp"
#include "constraint/structure.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "topology/mbdy_actions.hpp"
#include "topology/mbdy_sensors.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_calls.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace mbdy_test {

using namespace ardvane;

// Section of the test beams (the section file's row): mass per length, E, G, I, shear
// factor, area.
constexpr double kM = 5.0, kE = 2e11, kG = 8e10, kI = 1e-4, kK = 0.5, kA = 1e-2;

struct Model {
    ardvane::testing::ScratchDir dir;
    ardvane::testing::CapturedMessages messages;
    core::structure_type& s = core::structure_state().structure;

    explicit Model(const std::string& block) {
        core::GLOBAL_VARS_INIT();
        topology::reset_topology_state();
        core::reset_structure_state();
        body::reset_body_state();
        beam::reset_mbe_state();
        beam::INIT_STIFF_DAMP();
        topology::reset_damping_sampling_state();
        topology::reset_mbdy_sensor_state();
        topology::reset_mbdy_action_state();
        const std::string row = " 5 0 0 0.1 0.1 0 0 2e11 8e10 1e-4 1e-4 2e-4 0.5 0.5 1e-2 0 0 0\n";
        dir.write("sec.st", "#1\n$1 2\n0" + row + "1" + row);
        ardvane::testing::InDir in(dir.dir());
        ardvane::testing::OpenCommandFile cf(dir.write("model.vrc", block + "end ;\n"));
        topology::TOPOLOGI_INPUT(cf.mf);
        topology::TOPOLOGI_INIT(s);
        body_test::set_newmark(0.27, 0.51, 0.01);
        for (auto& b : s.BODY) body_test::start_up(b);
    }
    body::body_type& body(int number) { return s.BODY.at(number - 1); }

    // Static deflection of a body clamped at its first node under its current loads.
    static void solve_clamped(body::body_type& b) {
        b.Q() = b.KQQ.ldlt().solve(VecX(b.QEXTQ()));
    }
};

// A main body along a straight centre line from `from` to `to`.
inline std::string main_body(const std::string& name, int nbodies, int nodes, const Vec3& from, const Vec3& to,
                             const std::string& extra = "") {
    return core::cat("begin main_body ;\nname ", name, " ;\ntype timoschenko ;\nnbodies ", nbodies,
                     " ;\nnode_distribution uniform ", nodes, " ;\n", extra,
                     "begin timoschenko_input ;\nfilename sec.st ;\nset 1 1 ;\nend ;\n"
                     "begin c2_def ;\nnsec 2 ;\nsec 1 ", from.x(), " ", from.y(), " ", from.z(), " 0 ;\nsec 2 ",
                     to.x(), " ", to.y(), " ", to.z(), " 0 ;\nend ;\nend main_body ;\n");
}

// An orientation block with one base entry per main body: name, rotation command, position.
struct base_entry {
    std::string name, rotation = "body_eulerpar 1 0 0 0", pos = "0 0 0";
};
inline std::string orientation(const std::vector<base_entry>& bases) {
    std::string text = "begin orientation ;\n";
    for (const base_entry& b : bases)
        text += "begin base ;\nbody " + b.name + " ;\ninipos " + b.pos + " ;\n" + b.rotation + " ;\nend base ;\n";
    return text + "end orientation ;\n";
}

// An output block that hands its channels to an exchange vector, as a controller's does.
struct Channels {
    core::output_type block;
    Channels() { block.DATA_FORMAT = "ardvane_dll"; }
    // Adds one sensor line, as the output block reader does.
    void add(const std::string& line, int line_number = 7) {
        core::words_type w;
        core::GETWORDS2(line, w);
        core::masterfile_type mf;
        mf.filename = "model.vrc";
        mf.line_number = line_number;
        topology::MBDY_OUTPUT_DEF(w, mf, block);
    }
    // Evaluates every mbdy sensor; the written channels in order.
    const std::vector<core::channel_type>& evaluate() {
        core::UPDATE_OUTPUT_NUMBERS(block);
        block.OV.assign(static_cast<std::size_t>(block.NCHANNEL), core::channel_type{});
        topology::MBDY_OUTPUT_CALC(core::output_mode::later, block, true);
        return block.OV;
    }
    double value(int channel) { return evaluate().at(static_cast<std::size_t>(channel - 1)).VALUE; }
};

}  // namespace mbdy_test
