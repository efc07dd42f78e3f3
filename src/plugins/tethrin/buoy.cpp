/*
 * Models each buoy as one damped point mass under a constant load along z. BUOY_INIT appends the
 * record, and BUOY_INITCOND must follow before the other calls, since it stores the state pointers
 * and builds the matrices they read. From then on BUOY_UPDATE turns the current velocity into the
 * damping force, and BUOY_RESIDUAL combines that stored force with the acceleration it is given.
 */
#include "plugins/tethrin/buoy.hpp"

#include <cmath>

#include "plugins/common/data_lines.hpp"
#include "plugins/tethrin/initcond_file.hpp"

namespace ardvane::tethrin {

BuoyState& buoy_state() {
    static BuoyState s;
    return s;
}

void reset_buoy_state() { buoy_state() = BuoyState{}; }

buoy_type& BUOY_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                     std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header) {
    const plugins::data_lines lines(data, len, "buoyesys");
    lines.require(6);
    buoy_type b;
    Vec3& x0 = b.initial_position;
    double unused = 0.0;
    lines.read(1, b.m, b.w);
    lines.read(2, x0(0), x0(1), x0(2));
    lines.read(3, b.c1, b.c2);
    lines.read(4, b.Ca);
    lines.read(5, b.read_switch, b.write_switch);
    lines.read(6, unused);
    nr = b.nR;
    nq = b.nQ;
    nout = 0;
    nvis = 3;
    nvis_header = 1;
    return buoy_state().buoys.emplace_back(b);
}

void BUOY_INITCOND(buoy_type& b, double* q, double* qd, double* qdd) {
    bool found = false;
    if (b.read_switch != 0) INITCOND_FILE_READ(q, 3, found);
    for (int i = 0; i < 3; ++i) {
        if (!found) q[i] = b.initial_position(i);
        qd[i] = 0.0;
        qdd[i] = 0.0;
    }
    b.QALL = q;
    b.QALLDOT = qd;
    b.QALLDOT2 = qdd;
    // The added mass scales all three directions alike: m = 100 and Ca = 0.5 put 150 on the
    // diagonal.
    b.M = (1.0 + b.Ca) * b.m * Mat3::Identity();
    b.C = b.c1 * Mat3::Identity();
    b.K.setZero();
    b.F0 = Vec3(0.0, 0.0, BUOY_GRAVITY * b.w);
}

void BUOY_UPDATE(buoy_type& b, double* meff, double* ceff, double* keff) {
    if (b.first_update) {
        INITCOND_FILE_END_READING();  // every initial state is read
        Eigen::Map<Mat3> M(meff), C(ceff), K(keff);
        M = b.M;
        C = b.C;
        K = b.K;
        b.first_update = false;
    }
    const Eigen::Map<const Vec3> v(b.QALLDOT);
    b.Fd = -(b.c1 + b.c2 * v.norm()) * v;
}

void BUOY_RESIDUAL(const buoy_type& b, const double* qdd, double* res) {
    Eigen::Map<Vec3> r(res);
    // C does not appear because Fd already holds the whole damping force; adding C v here would
    // count c1 twice. With c1 = 2, c2 = 3 and v = (0, 0, 2), Fd is (0, 0, -16).
    r = b.M * Eigen::Map<const Vec3>(qdd) - b.F0 - b.Fd;
}

void BUOY_VISUAL(const buoy_type& b, int mode, double* values) {
    if (mode == 1) {
        for (int i = 0; i < 3; ++i) values[i] = b.QALL[i];
    } else if (mode == 2) {
        values[0] = 1.0;
    }
}

void BUOY_EXIT(const buoy_type& b) {
    if (b.write_switch != 0) INITCOND_FILE_WRITE(b.QALL, 3);
}

}  // namespace ardvane::tethrin
