#pragma once
// Small bodies for the body tests, and a time-step driver of one free body (Newmark predictor,
// Newton iterations with BODY_RESIDUAL and BODY_SOLVE) standing in for the time loop.
#include <functional>
#include <memory>
#include <string>

#include "beam/timoshenko.hpp"
#include "body/body.hpp"
#include "body/newmark.hpp"

namespace body_test {

using namespace ardvane;
using ardvane::body::body_type;

// Uniform isotropic section data, element axes.
struct Section {
    double m = 10.0;        // mass per length [kg/m]
    double ri = 0.05;       // radius of gyration about both section axes [m]
    double E = 2.1e11, G = 8.1e10;
    double I = 1e-6;        // Ix = Iy [m^4]
    double J = 2e-6;        // torsion constant
    double k = 0.5;         // shear factor (both directions)
    double A = 1e-3;        // area
};

inline beam::section_type section_data(const Section& s) {
    beam::section_type d{};
    namespace sec = beam::sec;
    d[sec::M] = s.m;
    d[sec::RI_X] = s.ri;
    d[sec::RI_Y] = s.ri;
    d[sec::EMOD] = s.E;
    d[sec::GMOD] = s.G;
    d[sec::IX] = s.I;
    d[sec::IY] = s.I;
    d[sec::IZ] = s.J;
    d[sec::KX] = s.k;
    d[sec::KY] = s.k;
    d[sec::AREA] = s.A;
    return d;
}

// Element axes with column 3 along `dir` (a unit vector along a body axis or not).
inline Mat3 axes_along(const Vec3& dir) {
    const Vec3 e3 = dir.normalized();
    const Vec3 t = std::abs(e3.z()) < 0.9 ? Vec3::UnitZ() : Vec3::UnitX();
    const Vec3 e1 = t.cross(e3).normalized();
    const Vec3 e2 = e3.cross(e1);
    Mat3 A;
    A << e1, e2, e3;
    return A;
}

// A straight body of n equal elements from the frame origin along `dir`, total length L.
inline void fill_beam(body_type& b, int n, double L, const Vec3& dir, const Section& s,
                      const std::string& name = "beam") {
    b.NAME = name;
    b.NELEM = n;
    b.ELEM.resize(n);
    const Vec3 d = dir.normalized() * (L / n);
    for (int e = 0; e < n; ++e) {
        auto& el = b.ELEM[e];
        el.SECTION = section_data(s);
        el.LENGTH = L / n;
        el.POS1 = d * e;
        el.CHORD = d;
        el.AXES = axes_along(dir);
    }
}

// The structure's Newmark record with the given parameters, constants derived.
inline void set_newmark(double beta, double gamma, double dt, int symmetry = 1,
                        double bdynamic = 1.0) {
    auto& nm = body::newmark_state().NEWMARK;
    nm.beta = beta;
    nm.gamma = gamma;
    nm.deltat = dt;
    nm.bdynamic = bdynamic;
    nm.symmetry = symmetry;
    nm.symmetric_solve = symmetry == 1;
    body::NEWMARK_INITIALISE(nm);
}

// The body's effective matrix assembled from its blocks, as its solve takes them: KEFFQR^T
// above the diagonal on the symmetric solve, KEFFRQ on the general one.
inline MatX dense_effective_matrix(const body_type& b) {
    const int n = b.NDOF, nr = b.NR, nq = b.NQ;
    MatX K(n, n);
    K.topLeftCorner(nr, nr) = b.KEFFRR;
    K.bottomLeftCorner(nq, nr) = b.KEFFQR;
    K.topRightCorner(nr, nq) = body::symmetric_solve(b) ? MatX(b.KEFFQR.transpose()) : b.KEFFRQ;
    K.bottomRightCorner(nq, nq) = b.KEFFQQ;
    return K;
}

// Resets the modules a test touches.
inline void reset_all() {
    body::reset_body_state();
    beam::INIT_STIFF_DAMP();
    body::newmark_state().NEWMARK = body::newmark_type{};
}

// Start-up update of a body (time zero, as the core's post-initialisation does it).
inline void start_up(body_type& b) {
    b.QEXTALL.setZero();
    for (auto& el : b.ELEM) el.ELOAD.setZero();
    body::BODY_UPDATE_T(b, false, true);
}

// One time step of a free body: predictor, step set-up, Newton iterations. `loads` adds the
// loads of the pass after the body update. Returns the number of corrections.
inline int time_step(body_type& b, const std::function<void(body_type&)>& loads = {},
                     double tol = 1e-9, int max_iter = 30) {
    const auto& nm = body::newmark_state().NEWMARK;
    body::BODY_UPDATE_PREDICTOR(b);
    b.TDOTOLD = b.TDOT();
    b.EULEROLD = b.EULER;
    b.QALL = b.PREDQ + b.QALLDOT2 / nm.acc_factor;
    for (int it = 0; it < max_iter; ++it) {
        b.QALLDOT2 = nm.acc_factor * (b.QALL - b.PREDQ);
        b.QALLDOT = b.PREDQDOT + nm.vel_factor * b.QALLDOT2;
        b.QEXTALL.setZero();
        for (auto& el : b.ELEM) el.ELOAD.setZero();
        body::BODY_UPDATE(b);
        if (loads) loads(b);
        body::BODY_RESIDUAL(b);
        b.GRES.setZero();
        b.TOTRES = b.QRES + b.GRES;
        if (b.TOTRES.norm() < tol) return it;
        body::BODY_SOLVE(b, 1, b.TOTRES.data(), b.NDOF, b.INC.data(), b.NDOF);
        b.QALL -= b.INC;
    }
    return max_iter;
}

}  // namespace body_test
