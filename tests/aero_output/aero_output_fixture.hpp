#pragma once
// A rotor filled by hand in the aero records, and an output block whose channels land in its
// exchange vector.
#include <cmath>
#include <string>
#include <vector>

#include "aero/rotor_fixture.hpp"
#include "aero_output/aero_output.hpp"
#include "core/output_driver.hpp"
#include "sim/output_support.hpp"

namespace ardvane::testing {


constexpr double kPi = 3.141592653589793;

// A rotor built by hand in the aero records: rotor axis along global y (rotor components =
// global components), hub at the origin. Blade b lies in the rotor plane at azimuth psi_b
// (from rotor component 3 toward component 1) with sections every 2 m of span from 0 to 20 m,
// its root `root` metres from the hub, carrying per unit span a tangential force ft (turning
// the rotor about +y) and an axial force fa along +y.
struct HandRotor {
    RotorFixture fx;  // the main body "b" the blades are said to lie on
    aero::aero_rotor_type* rotor = nullptr;
    aero::aero_input_type* input = nullptr;

    HandRotor() {
        aero_output::reset_aero_output_state();
        fx.straight("b", 20.0);
        aero::AeroState& st = aero::aero_state();
        aero::NEW_AEINP(st.AEINPS_GL);
        aero::NEW_ROTOR(st.ROTORS_GL);
        input = &st.AEINPS_GL->AEINP.front();
        rotor = &st.ROTORS_GL->ROTOR.front();
    }
    ~HandRotor() {
        aero::reset_aero_state();
        aero_output::reset_aero_output_state();
    }

    void build(const std::vector<double>& azimuths_deg, double root, double ft, double fa, double omega) {
        const Vec3 ey(0, 1, 0);
        rotor->NBLADES = static_cast<int>(azimuths_deg.size());
        input->NBLADES = rotor->NBLADES;
        rotor->HUB.HUBOMEGA = Vec3(0, omega, 0);
        for (double a : azimuths_deg) {
            const double psi = a * kPi / 180.0;
            const Vec3 axis(std::sin(psi), 0, std::cos(psi));
            aero::aero_blade_type& b = rotor->BLADE.emplace_back();
            input->BLADE_INPUT.push_back({1, "b", "b"});
            b.NSEC = 11;
            b.SEC.resize(11);
            b.SECLINKS.resize(11);
            b.BASELINK.BASE_AMAT.col(2) = axis;
            b.BASELINK.BASE_AMAT.col(1) = ey;
            b.BASELINK.BASE_AMAT.col(0) = ey.cross(axis);
            b.BASELINK.BASE_AMAT_T = b.BASELINK.BASE_AMAT.transpose();
            for (int j = 0; j < 11; ++j) {
                const double s = 2.0 * j;
                b.SEC[static_cast<std::size_t>(j)].S = s;
                b.SEC[static_cast<std::size_t>(j)].F = ft * ey.cross(axis) + fa * ey;  // section axes = global
                b.SECLINKS[static_cast<std::size_t>(j)].POS = (root + s) * axis;
            }
        }
    }
};

// An exchange-vector block whose channels are collected in channel-number order.
struct Block {
    core::output_type block;
    Block() { block.DATA_FORMAT = "ardvane_dll"; }
    void add(const std::string& line) { ardvane::testing::add_sensor(block, line); }
    const std::vector<core::channel_type>& evaluate() {
        core::UPDATE_OUTPUT_NUMBERS(block);
        block.OV.assign(static_cast<std::size_t>(block.NCHANNEL), core::channel_type{});
        core::PUT_OUTPUT(1, core::channel_type{}, core::output_mode::newstep, block);
        for (const core::sensor_owner_type& o : core::sensor_owners())
            if (o.calc) o.calc(core::output_mode::first, block, true);
        return block.OV;
    }
};


}  // namespace ardvane::testing
