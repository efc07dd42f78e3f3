#pragma once
// A rotor built in the test: main bodies with straight or given centre lines, small ae and
// pc files of our own, and an aero input filled by hand.
#include <string>
#include <vector>

#include "aero/aero.hpp"
#include "aero/blade_c2_def.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "topology/topologi_typesnvars.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::testing {

struct RotorFixture {
    ScratchDir dir;
    topology::structure_input_type structure;
    aero::aero_input_type input;
    aero::aero_rotor_type rotor;

    RotorFixture() {
        topology::reset_topology_state();
        aero::reset_aero_state();
        aero::reset_blade_c2_state();
        wind::reset_wind_state();
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        input.NAME = "rotor1";
        rotor.NAME = "rotor1";
        input.AEROCALC_METHOD = 1;
        input.DISTRIBUTION = aero::distribution_type{"default", 4};
    }
    ~RotorFixture() { topology::reset_topology_state(); }

    // A main body whose centre line runs through `points` (main-body coordinates), twist 0.
    void main_body(const std::string& name, const std::vector<Vec3>& points) {
        auto& mb = topology::INC_MAIN_BODY(structure);
        mb.NAME = name;
        mb.C2DEF_INPUT = std::make_shared<topology::c2def_input_type>();
        mb.C2DEF_INPUT->NSEC = static_cast<int>(points.size());
        for (const Vec3& p : points) mb.C2DEF_INPUT->SEC.push_back({p.x(), p.y(), p.z(), 0.0, true});
        mb.C2DEF_INPUT->complete = true;
    }
    // A straight main body along z from 0 to `length`.
    void straight(const std::string& name, double length) { main_body(name, {Vec3(0, 0, 0), Vec3(0, 0, length)}); }

    // The blades, all on one set of files; blade b lies on links[b - 1].
    void blades(const std::vector<std::string>& links, const std::string& ae, const std::string& pc,
                int ae_set = 1) {
        input.NBLADES = static_cast<int>(links.size());
        input.BLADE_INPUT.clear();
        for (const auto& l : links) input.BLADE_INPUT.push_back({ae_set, l, l});
        input.AE_FILENAME = dir.write("blade.ae", ae);
        input.PC_FILENAME = dir.write("blade.pc", pc);
    }

    void init() { aero::AEROLOAD_INIT(rotor, input); }
};

// A pc file of one set of two tables (thickness 10 and 100) of constant coefficients.
inline std::string constant_pc(double cl, double cd, double cm) {
    const std::string row = " " + std::to_string(cl) + " " + std::to_string(cd) + " " + std::to_string(cm) + "\n";
    return "1\n2\n1 2 10\n-180" + row + "180" + row + "2 2 100\n-180" + row + "180" + row;
}

// An ae file of one set from radius 0 to `length` with constant chord and thickness 50, pc set 1.
inline std::string constant_ae(double length, double chord) {
    const std::string c = std::to_string(chord);
    return "1\n1 2\n0 " + c + " 50 1\n" + std::to_string(length) + " " + c + " 50 1\n";
}

}  // namespace ardvane::testing
