#pragma once
// A rigid rotor built in the test, without the structure: the hub at the origin with the
// global axes as rotor axes (the rotor axis is global y, the wind blows along it), blades of
// sections at given radii, turning at a constant speed about +y. Every section's axes are
// (direction of motion, downwind, outward), so with zero twist the angle of attack is the
// inflow angle.
#include <cmath>
#include <vector>

#include "aero/aero.hpp"
#include "core/command_file_fixture.hpp"
#include "core/global_vars.hpp"
#include "induction/induction.hpp"
#include "wind/wind.hpp"
#include "wind/wind_types.hpp"

namespace ardvane::testing {

struct RigidRotor {
    aero::aero_rotor_type rotor;
    aero::aero_input_type input;
    std::vector<double> radii;
    double omega = 0.0;

    RigidRotor(int blades, const std::vector<double>& r, float chord, float cl, double R) : radii(r) {
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        wind::reset_wind_state();
        input.NAME = rotor.NAME = "rigid";
        input.AEROCALC_METHOD = 1;
        input.INDUCTION_METHOD = 1;
        input.NBLADES = rotor.NBLADES = blades;
        rotor.RADIUS = R;
        rotor.BLADE.resize(blades);
        for (auto& b : rotor.BLADE) {
            b.NSEC = static_cast<int>(r.size());
            b.SEC.resize(r.size());
            b.SECLINKS.resize(r.size());
            for (std::size_t k = 0; k < r.size(); ++k) {
                auto t = std::make_unique<aero::profile_table_type>();
                t->CHORD = chord;
                t->CL.assign(360, cl);
                t->CD.assign(360, 0.0f);
                t->CM.assign(360, 0.0f);
                b.SEC[k].PROFDATA = std::move(t);
                b.SEC[k].S_REL = r[k] / r.back();
            }
        }
        place(0.0);
    }
    ~RigidRotor() {
        wind::reset_wind_state();
        core::reset_global_vars();
    }

    // A uniform wind U along the rotor axis (global +y).
    void wind(double U, double density = 1.225) {
        auto& w = wind::wind_state().wind;
        w.density = density;
        w.wsp = U;
        w.shear_format = wind::SHEAR_CONSTANT;
        w.center_pos0 = Vec3(0, 0, -50);
        wind::GETWINDSPEED_INIT(100.0);
    }

    // Blade b (0-based) at azimuth psi0 + 2 pi b / B + omega t. With a yaw angle the rotor axes
    // are the global ones turned about global z by `yaw`, so the wind meets the disc obliquely,
    // its rotor components being (V sin yaw, V cos yaw, 0).
    double yaw = 0.0;
    void place(double t, double psi0 = 0.3) {
        const double pi = 3.141592653589793;
        const Vec3 e1(std::cos(yaw), std::sin(yaw), 0), e2(-std::sin(yaw), std::cos(yaw), 0), e3(0, 0, 1);
        rotor.HUB.ROT.row(0) = e1.transpose();
        rotor.HUB.ROT.row(1) = e2.transpose();
        rotor.HUB.ROT.row(2) = e3.transpose();
        rotor.HUB.ROT_T = rotor.HUB.ROT.transpose();
        rotor.HUB.HUBPOS.setZero();
        rotor.HUB.HUBOMEGA = Vec3(0, omega, 0);
        const int B = static_cast<int>(rotor.BLADE.size());
        for (int b = 0; b < B; ++b) {
            const double psi = psi0 + 2.0 * pi * b / B + omega * t;
            const Vec3 rad = std::sin(psi) * e1 + std::cos(psi) * e3, tan = std::cos(psi) * e1 - std::sin(psi) * e3;
            Mat3 S;
            S.col(0) = tan;
            S.col(1) = e2;
            S.col(2) = rad;
            auto& blade = rotor.BLADE[b];
            blade.BASELINK.BASE_AMAT = S;
            blade.BASELINK.BASE_AMAT_T = S.transpose();
            for (std::size_t k = 0; k < radii.size(); ++k) {
                auto& l = blade.SECLINKS[k];
                l.POS = radii[k] * rad;
                l.VEL = omega * radii[k] * tan;
                l.TSEC = S;
                l.TSEC_T = S.transpose();
            }
        }
    }

    void init() { induction::GET_INDUCTION_INIT(rotor, input); }

    // Runs the rotor from t0 for n steps of dt, one load evaluation per step.
    void run(double t0, int n, double dt) {
        auto& gv = core::global_vars();
        gv.GLOBAL_DELTAT = dt;
        for (int s = 0; s < n; ++s) {
            const double t = t0 + s * dt;
            gv.GLOBAL_TIME = t;
            place(t);
            aero::GET_AEROLOAD(rotor, input, true, false);
        }
    }

    induction::bem_induction_type& bem() { return *rotor.DYN_INDUC->BEM; }
};

}  // namespace ardvane::testing
