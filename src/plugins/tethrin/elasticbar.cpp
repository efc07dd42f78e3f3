/*
 * Computes the forces and matrices of a mooring line modelled as a chain of elastic bars, whose
 * states are the global positions of nelem + 1 nodes. ELASTICBAR_INIT parses and checks the data
 * and sizes the storage; ELASTICBAR_INITCOND then places the nodes and keeps pointers to the
 * program's state arrays. Each ELASTICBAR_UPDATE reads those arrays, refills the force vectors and
 * band matrices and writes the summed matrices out dense. ELASTICBAR_RESIDUAL and
 * ELASTICBAR_OUTPUT use what the latest update left, so they must come after it. The viewer
 * functions work from the values ELASTICBAR_VISUAL hands out.
 */
#include "plugins/tethrin/elasticbar.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "plugins/common/callbacks.hpp"
#include "plugins/common/data_lines.hpp"
#include "plugins/common/gl_calls.hpp"
#include "plugins/common/sizes.hpp"
#include "plugins/common/stop_rule.hpp"
#include "plugins/tethrin/initcond_file.hpp"

namespace ardvane::tethrin {

namespace {

constexpr const char* SYSTEM = "elasticbar";

std::string error_head() { return std::string("*** ERROR *** ") + SYSTEM + ": "; }

// Reads the data lines into b (the keyword and positional layouts).
void read_data(const plugins::data_lines& lines, elastic_bar_type& b) {
    // Counts only the lines whose first word is no keyword, so a keyword line in between does not
    // shift the meaning of the positional lines after it.
    int positional = 0;
    for (int k = 1; k <= lines.count(); ++k) {
        std::string word;
        lines.read(k, word);
        // A keyword's values follow it on its line; the keyword starts in column 1.
        const std::size_t from = word.size();
        if (word == "nelem") {
            lines.read_from(k, from, b.nelem);
        } else if (word == "length") {
            lines.read_from(k, from, b.length);
        } else if (word == "mass") {
            lines.read_from(k, from, b.mass_per_length, b.wet_mass_per_length);
        } else if (word == "start_pos") {
            lines.read_from(k, from, b.start_pos(0), b.start_pos(1), b.start_pos(2));
        } else if (word == "end_pos") {
            lines.read_from(k, from, b.end_pos(0), b.end_pos(1), b.end_pos(2));
        } else if (word == "cl_cd_cm") {
            lines.read_from(k, from, b.coef_normal_drag, b.coef_tangential_drag, b.coef_inertia);
        } else if (word == "axial_stiff" || word == "axial_stif") {
            lines.read_from(k, from, b.axial_stiffness);
        } else if (word == "read_write_initcond") {
            lines.read_from(k, from, b.read_initcond, b.write_initcond);
        } else if (word == "bottom_prop") {
            lines.read_from(k, from, b.seabed_z, b.seabed_transition, b.seabed_damping_ratio);
        } else if (word == "damping_ratio") {
            lines.read_from(k, from, b.damping_ratio);
        } else if (word == "apply_wave_forces") {
            lines.read_from(k, from, b.apply_wave_forces);
        } else if (word == "end") {
            return;
        } else if (word == "output") {
            std::string what;
            bar_output_request_type r;
            lines.read_from(k, from, what, r.index);
            // Kind 0 (another word) adds no output values, but the request still makes the list
            // non-empty and so turns off the default output of all nodes.
            r.kind = (what == "position" || what == "pos") ? 1 : what == "force" ? 2 : 0;
            b.requests.push_back(r);
        } else {
            plugins::console_line(
                "** WARNING: FROM ESYS ELASTICBAR: No keyword found in input - assuming old input format! **");
            switch (positional++) {
                case 0: lines.read(k, b.nelem); break;
                case 1: lines.read(k, b.length); break;
                case 2: lines.read(k, b.mass_per_length, b.wet_mass_per_length); break;
                case 3: lines.read(k, b.start_pos(0), b.start_pos(1), b.start_pos(2)); break;
                case 4: lines.read(k, b.end_pos(0), b.end_pos(1), b.end_pos(2)); break;
                case 5: lines.read(k, b.coef_normal_drag, b.coef_tangential_drag, b.coef_inertia); break;
                case 6: lines.read(k, b.axial_stiffness); break;
                case 7: lines.read(k, b.read_initcond, b.write_initcond); break;
                case 8: lines.read(k, b.seabed_z, b.seabed_transition, b.seabed_damping_ratio); break;
                default: return;  // the tenth positional line ends the data
            }
        }
    }
    // Data that end without "end" or a tenth positional line end at their last line.
}

// The checks that keep the model's divisions and the output's reads in bounds.
void check_data(const elastic_bar_type& b) {
    // The upper limit keeps 3 nelem + 3 within int: the largest nelem accepted, 715827881, gives
    // 2147483646 states with a 32-bit int.
    if (b.nelem < 1 || b.nelem > (INT_MAX - 3) / 3)
        plugins::fail(error_head() + "nelem " + std::to_string(b.nelem) + " is not a number of elements (1 or more)");
    // The program keeps the line's mass, damping and stiffness as dense square arrays.
    const double states = 3.0 * b.nelem + 3.0;
    // The product is formed in double because it can exceed int long before nelem does: 1000
    // elements give 3003 states and 9018009 entries, about 72 MB per matrix.
    plugins::check_array_count(states * states, sizeof(double), [&] {
        return std::string(SYSTEM) + ": nelem " + std::to_string(b.nelem) + " gives " + plugins::number_text(states) +
               " states, whose matrices hold";
    });
    if (b.seabed_transition == 0.0)
        plugins::fail(error_head() + "the seabed transition depth (second value of bottom_prop) is zero");
    if (b.seabed_transition < 0.0)
        plugins::fail(error_head() + "the seabed transition depth (second value of bottom_prop) is negative");
    if (b.start_pos == b.end_pos)
        plugins::fail(error_head() + "start_pos and end_pos coincide: the line has no length");
    for (const bar_output_request_type& r : b.requests) {
        if (r.kind == 1 && (r.index < 1 || r.index > b.nelem + 1))
            plugins::fail(error_head() + "output position of node " + std::to_string(r.index) +
                          ": the nodes are 1 to " + std::to_string(b.nelem + 1));
        // Only the lower bound is checked, since ELASTICBAR_OUTPUT lowers a larger index to the
        // last element. A position request has no such clamp and needs both bounds.
        if (r.kind == 2 && r.index < 1)
            plugins::fail(error_head() + "output force of element " + std::to_string(r.index) +
                          ": the elements start at 1");
    }
}

// Adds B to the blocks (e, e) and (e + 1, e + 1) of m and -B to (e, e + 1) and (e + 1, e)
// (e the 0-based element: its nodes start at rows 3e and 3e + 3).
template <class Block>
void add_bar_pair(node_band_type& m, int e, const Block& B) {
    // The four signs make the rows cancel when both nodes move alike, so a pure translation of the
    // bar gives no force. B has to be symmetric for the pair to stay symmetric.
    const int i = 3 * e, j = i + 3;
    m.block(i, i) += B;
    m.block(i, j) -= B;
    m.block(j, i) -= B;
    m.block(j, j) += B;
}

// Seabed contact of the node whose z entry is iz, as one of its bars sees it.
void seabed_contact(elastic_bar_type& b, int iz) {
    const double z = b.q[iz], zb = b.seabed_z, depth = b.seabed_transition;
    // z grows downwards, so contact starts at depth `seabed_transition` above the seabed and a
    // node higher than that is left alone.
    if (z - zb < -depth) return;
    const double delta = z - zb + depth;
    const double ratio = delta / depth;
    // The spring force grows with the square of delta, and its derivative is the stiffness added
    // below. With the seabed at 100, a depth of 2 and z = 99, delta is 1 and ratio 0.5: spring
    // force 0.25 k, stiffness 0.5 k, half the damping. The ratio is not capped, so both go on
    // rising below the seabed.
    b.f_seabed(iz) -= 0.5 * b.seabed_stiffness * delta * ratio + b.seabed_damping * ratio * b.qdot[iz];
    b.k_mat.at(iz, iz) += b.seabed_stiffness * ratio;
    b.c_seabed.at(iz, iz) += b.seabed_damping * ratio;
}

// The drag and inertia load per length at a node of a bar with normal projector P and
// tangential projector T, from the node's motion relative to the water.
Vec3 morison_load(const elastic_bar_type& b, const Mat3& P, const Mat3& T, const Vec3& v, const Vec3& a) {
    // Each drag part is quadratic in its own component, so flow along the bar does not raise the
    // normal drag. The coefficients are complete factors per length: a normal coefficient of 2 and
    // a normal speed of 3 give a load of 18 against the motion. Inertia acts across the bar only.
    const Vec3 vn = P * v, vt = T * v;
    return -b.coef_normal_drag * vn.norm() * vn - b.coef_tangential_drag * vt.norm() * vt - b.coef_inertia * (P * a);
}

// The node positions a start-state group gives the line must make bars of finite length.
void check_stored_bars(const elastic_bar_type& b, const double* q) {
    const Eigen::Map<const VecX> x(q, b.ntot);
    // Testing the squared length catches NaN and infinite coordinates as well as finite ones whose
    // difference overflows when squared, such as nodes 1e200 apart.
    for (int e = 0; e < b.nelem; ++e)
        if (!std::isfinite((x.segment<3>(3 * e + 3) - x.segment<3>(3 * e)).squaredNorm()))
            plugins::fail("*** ERROR *** " + std::string(INITCOND_FILE_NAME) + ", group " +
                          std::to_string(initcond_file_state().groups_read) + " of " + std::to_string(b.ntot) +
                          " values: " + SYSTEM + " nodes " + std::to_string(e + 1) + " and " + std::to_string(e + 2) +
                          " lie too far apart: the length of their bar is not a finite number");
}

}  // namespace

void node_band_type::multiply_add(const double* x, double* y) const {
    const int n = size();
    for (int c = 0; c < n; ++c) {
        // Band row r of column c is matrix row first + r, where first is the start of the
        // preceding node. Node 1 has no predecessor: first is -3 and r0 = 3 skips those rows. At
        // the last node n - first is 6, which cuts off the rows past the end. The product is added
        // to y, so the caller clears y first and can sum several matrices into it.
        const int first = 3 * (c / 3) - 3;
        const int r0 = std::max(0, -first), r1 = std::min(ROWS, n - first);
        const double xc = x[c];
        const double* col = v.data() + static_cast<long>(c) * ROWS;
        for (int r = r0; r < r1; ++r) y[first + r] += col[r] * xc;
    }
}

// All parts must have the same size, and the list must not be empty. With `whole` false only the
// band is written, so the entries outside it must still be zero from an earlier whole write.
void node_band_type::write_dense(std::initializer_list<const node_band_type*> parts, double* dense, bool whole) {
    const int n = (*parts.begin())->size();
    long zeros_from = 0;  // the entries between one column's band and the next are zero
    for (int c = 0; c < n; ++c) {
        // Band rows r0 .. r1 - 1 of column c: matrix rows from 3 (c / 3) - 3 + r0 on.
        const int r0 = c < 3 ? 3 : 0, r1 = std::min(ROWS, n + 3 - 3 * (c / 3));
        // Columns lie one after another in `dense`. With nine band rows and n = 12, column 3 fills
        // entries 36 to 44 and column 4 starts at 48, so entries 45 to 47 are the gap that a whole
        // write clears.
        const long top = static_cast<long>(c) * n + (3 * (c / 3) - 3 + r0);
        if (whole) Eigen::Map<VecX>(dense + zeros_from, top - zeros_from).setZero();
        zeros_from = top + (r1 - r0);
        double* out = dense + top;
        const long from = static_cast<long>(c) * ROWS + r0;
        const int count = r1 - r0;
        auto p = parts.begin();
        if (count == ROWS) {  // an inner node's column: fixed length, the same sums
            using Column = Eigen::Matrix<double, ROWS, 1>;
            Eigen::Map<Column> sum(out);
            sum = Eigen::Map<const Column>((*p)->v.data() + from);
            for (++p; p != parts.end(); ++p) sum += Eigen::Map<const Column>((*p)->v.data() + from);
            continue;
        }
        const double* part = (*p)->v.data() + from;
        for (int r = 0; r < count; ++r) out[r] = part[r];
        for (++p; p != parts.end(); ++p) {
            part = (*p)->v.data() + from;
            for (int r = 0; r < count; ++r) out[r] += part[r];
        }
    }
    if (whole) Eigen::Map<VecX>(dense + zeros_from, static_cast<long>(n) * n - zeros_from).setZero();
}

MatX node_band_type::dense() const {
    const int n = size();
    MatX m(n, n);
    write_dense({this}, m.data());
    return m;
}

ElasticbarState& elasticbar_state() {
    static ElasticbarState s;
    return s;
}

// Destroys the stored bars and viewers, so references returned earlier by ELASTICBAR_INIT or
// ELASTICBAR_VIEWER_START must not be used afterwards.
void reset_elasticbar_state() { elasticbar_state() = ElasticbarState{}; }

elastic_bar_type& ELASTICBAR_INIT(const char* data, std::int32_t len, std::int32_t& nr, std::int32_t& nq,
                                  std::int32_t& nout, std::int32_t& nvis, std::int32_t& nvis_header) {
    const plugins::data_lines lines(data, len, SYSTEM);
    elastic_bar_type b;
    read_data(lines, b);
    check_data(b);

    // Replaces any length given in the data, so a line laid straight between its ends starts
    // without strain.
    b.length = (b.end_pos - b.start_pos).norm();
    const double W = SEABED_GRAVITY * b.wet_mass_per_length * b.length / b.nelem;
    // W is the wet weight of one element. At seabed level delta equals the transition depth and
    // the spring force is W / 2 per bar end; an inner node is visited by two bars and so carries
    // W, the weight of the one element's length that it supports.
    b.seabed_stiffness = W / b.seabed_transition;
    b.seabed_damping = 2.0 * b.seabed_damping_ratio * std::sqrt(W * 0.5 * b.seabed_stiffness);
    if (!std::isfinite(b.seabed_stiffness) || !std::isfinite(b.seabed_damping))
        plugins::fail(error_head() + "the seabed's stiffness and damping, from the bar's wet weight over the "
                                     "transition depth of bottom_prop, are not finite numbers");

    // Every state counts as an interface state and none as internal, so constraints can reach each
    // node: 10 elements give nr = 33 and nq = 0.
    b.nr = 3 * b.nelem + 3;
    b.nq = 0;
    b.ntot = b.nr;
    const int n = b.ntot;
    b.strain = VecX::Zero(b.nelem);
    b.axial_force = VecX::Zero(b.nelem);
    for (node_band_type* m : {&b.m_struct, &b.c_struct, &b.k_geo, &b.m_added, &b.k_buoy, &b.c_seabed, &b.k_mat})
        m->resize(n);
    for (VecX* v : {&b.f_int, &b.f_grav, &b.f_buoy, &b.f_hydro, &b.f_seabed}) *v = VecX::Zero(n);

    if (b.requests.empty()) {
        // Three coordinates and one force per node. With requests the count must match what
        // ELASTICBAR_OUTPUT puts: two positions and one force make 7.
        b.n_out = 4 * b.nelem + 4;
    } else {
        for (const bar_output_request_type& r : b.requests) b.n_out += r.kind == 1 ? 3 : r.kind == 2 ? 1 : 0;
    }
    nr = b.nr;
    nq = b.nq;
    nout = b.n_out;
    nvis = b.ntot;
    nvis_header = 1;
    return elasticbar_state().bars.emplace_back(std::move(b));
}

void ELASTICBAR_INITCOND(elastic_bar_type& b, double* q, double* qd, double* qdd) {
    bool found = false;
    if (b.read_initcond != 0) INITCOND_FILE_READ(q, b.ntot, found);
    if (found) check_stored_bars(b, q);
    // `length` holds |end_pos - start_pos|, so this is the reference length of a line placed
    // straight and of one read from the file alike.
    const double L0 = b.length / b.nelem;
    if (!found) {
        const Vec3 d = b.end_pos - b.start_pos;
        // Ends at most 1e-6 apart are too close to give a dependable direction, so such a line is
        // laid along +z. Otherwise the nodes step by L0 from start_pos: ends at x = 0 and 10 with
        // 4 elements give x = 0, 2.5, 5, 7.5 and 10.
        const Vec3 dir = d.norm() > 1e-6 ? Vec3(d / d.norm()) : Vec3(0.0, 0.0, 1.0);
        Eigen::Map<VecX> nodes(q, b.ntot);
        nodes.head<3>() = b.start_pos;
        for (int k = 1; k <= b.nelem; ++k) nodes.segment<3>(3 * k) = nodes.segment<3>(3 * k - 3) + L0 * dir;
    }
    b.elem_length = L0;
    for (int i = 0; i < b.ntot; ++i) qd[i] = qdd[i] = 0.0;
    const Mat3 I = Mat3::Identity();
    // The consistent mass of a bar with linear interpolation, per unit of mass per length. Each
    // block row sums to L0 / 2, so a uniform load splits evenly between the nodes. It uses the
    // unstretched length, which keeps the line's mass constant as it stretches.
    b.elem_mass_shape << 2.0 * I, I, I, 2.0 * I;
    b.elem_mass_shape *= L0 / 6.0;
    b.q = q;
    b.qdot = qd;
    b.qddot = qdd;
    b.f_grav.setZero();
    // Half of each bar's weight goes to either end, so an inner node collects two halves. The full
    // mass counts here, not the wet mass, because ELASTICBAR_UPDATE adds buoyancy as a separate
    // force.
    const double node_weight = 0.5 * L0 * BAR_GRAVITY * b.mass_per_length;
    for (int e = 0; e < b.nelem; ++e) {
        b.f_grav(3 * e + 2) += node_weight;
        b.f_grav(3 * e + 5) += node_weight;
    }
}

void ELASTICBAR_UPDATE(elastic_bar_type& b, double time, double* meff, double* ceff, double* keff) {
    if (!b.written[0]) INITCOND_FILE_END_READING();  // the first update: every initial state is read
    const int ne = b.nelem, n = b.ntot;
    const double L0 = b.elem_length, EA = b.axial_stiffness;
    const Eigen::Map<const VecX> x(b.q, n), xd(b.qdot, n), xdd(b.qddot, n);
    const Mat3 I = Mat3::Identity();
    auto d_of = [&](int e) -> Vec3 { return x.segment<3>(3 * e + 3) - x.segment<3>(3 * e); };

    // Mass.
    b.m_struct.clear();
    for (int e = 0; e < ne; ++e) {
        const int i = 3 * e, j = i + 3;
        const double m = b.mass_per_length;
        b.m_struct.block(i, i) += m * b.elem_mass_shape.block<3, 3>(0, 0);
        b.m_struct.block(i, j) += m * b.elem_mass_shape.block<3, 3>(0, 3);
        b.m_struct.block(j, i) += m * b.elem_mass_shape.block<3, 3>(3, 0);
        b.m_struct.block(j, j) += m * b.elem_mass_shape.block<3, 3>(3, 3);
    }

    // Bars, damping and seabed.
    b.c_struct.clear();
    b.k_geo.clear();
    b.k_mat.clear();
    b.c_seabed.clear();
    b.f_int.setZero();
    b.f_seabed.setZero();
    for (int e = 0; e < ne; ++e) {
        const Vec3 d = d_of(e);
        // Green strain, measured against the unstretched length: L0 = 10 and a current length of
        // 10.1 give (102.01 - 100) / 200 = 0.01005. A shortened bar gets negative strain and
        // carries compression.
        const double eps = 0.5 * (d.squaredNorm() - L0 * L0) / (L0 * L0);
        const double N = EA * eps;
        b.strain(e) = eps;
        b.axial_force(e) = N;
        b.f_int.segment<3>(3 * e) -= (N / L0) * d;
        b.f_int.segment<3>(3 * e + 3) += (N / L0) * d;
        // k_geo and k_mat together are the derivative of f_int: the first comes from turning the
        // force N with the bar, the second from the change of N with the strain. A change to the
        // strain or force formula has to be carried into both.
        add_bar_pair(b.k_geo, e, (N / L0) * I);
        const Mat3 dd = d * d.transpose();
        add_bar_pair(b.k_mat, e, (EA / (L0 * L0 * L0)) * dd);
        // The product with dd picks out the relative velocity along the bar, so a bar that only
        // turns or translates is not damped.
        add_bar_pair(b.c_struct, e, (b.damping_ratio * EA / (L0 * L0)) * dd);
        seabed_contact(b, 3 * e + 2);
        seabed_contact(b, 3 * e + 5);
    }

    // Drag and inertia on the motion relative to the water.
    b.f_hydro.setZero();
    b.m_added.clear();
    if (b.coef_normal_drag > 0.0 || b.coef_tangential_drag > 0.0 || b.coef_inertia > 0.0) {
        // Only the value 1 asks for the water's motion. Otherwise u and a stay zero, and drag and
        // inertia act as in still water.
        const bool water = b.apply_wave_forces == 1;
        double u[2][3] = {}, a[2][3] = {}, extra = 0.0;  // the water at the bar's two nodes
        if (water) plugins::ARDVANE2ENVIRONMENT_GET_WATER_VEL_ACC(&time, b.q, u[0], a[0], &extra);
        for (int e = 0; e < ne; ++e) {
            const int i = 3 * e, j = i + 3;
            // Each pass fetches the water only at the bar's far node; the copy at the end of the
            // loop makes it the near node of the next bar. 10 elements thus need 11 calls, and the
            // bars must be visited in order.
            if (water) plugins::ARDVANE2ENVIRONMENT_GET_WATER_VEL_ACC(&time, b.q + j, u[1], a[1], &extra);
            const Vec3 d = d_of(e);
            const Vec3 t = d / d.norm();
            const Mat3 T = t * t.transpose();
            const Mat3 P = I - T;
            const Mat3 Pm = (b.coef_inertia * L0 / 6.0) * P;
            b.m_added.block(i, i) += 2.0 * Pm;
            b.m_added.block(i, j) += Pm;
            b.m_added.block(j, i) += Pm;
            b.m_added.block(j, j) += 2.0 * Pm;
            Vec6 f;
            f.head<3>() = morison_load(b, P, T, xd.segment<3>(i) - Eigen::Map<const Vec3>(u[0]),
                                       xdd.segment<3>(i) - Eigen::Map<const Vec3>(a[0]));
            f.tail<3>() = morison_load(b, P, T, xd.segment<3>(j) - Eigen::Map<const Vec3>(u[1]),
                                       xdd.segment<3>(j) - Eigen::Map<const Vec3>(a[1]));
            // Takes the load as linear between the nodes. The inertia part of f matches m_added
            // block by block, so both must keep the same L0 / 6 weighting.
            b.f_hydro.segment<6>(i) += b.elem_mass_shape * f;
            for (int c = 0; c < 3; ++c) {
                u[0][c] = u[1][c];
                a[0][c] = a[1][c];
            }
        }
    }

    // Buoyancy: the normal load and the end pressures, with the pressures' stiffness.
    b.f_buoy.setZero();
    b.k_buoy.clear();
    const double B = BAR_GRAVITY * (b.mass_per_length - b.wet_mass_per_length);
    if (B != 0.0) {
        for (int e = 0; e < ne; ++e) {
            const int i = 3 * e, j = i + 3;
            const Vec3 d = d_of(e);
            const double l = d.norm();
            const Vec3 t = d / l;
            // B is the buoyancy per length. The normal load and the end pressures, which grow with
            // z from zero at z = 0, add up to -B l along z. For a vertical bar from z = 10 to 12
            // the normal load is zero and the ends give 10 B - 12 B = -2 B. In a straight line the
            // end pressures of neighbouring bars cancel at their common node.
            const Vec3 normal = B * Vec3(t(0) * t(2), t(1) * t(2), t(2) * t(2) - 1.0);
            const double zi = x(i + 2), zj = x(j + 2);
            b.f_buoy.segment<3>(i) += 0.5 * l * normal + B * zi * t;
            b.f_buoy.segment<3>(j) += 0.5 * l * normal - B * zj * t;
            // D is minus the derivative of t with respect to d. The blocks hold the negative
            // derivative of the pressure forces, because the residual subtracts f_buoy; the column
            // terms below come from the change of z itself. The result is not symmetric, since zi
            // and zj differ.
            const Mat3 D = (t * t.transpose() - I) / l;
            b.k_buoy.block(i, i) -= B * zi * D;
            b.k_buoy.block(i, j) += B * zi * D;
            b.k_buoy.block(j, i) += B * zj * D;
            b.k_buoy.block(j, j) -= B * zj * D;
            b.k_buoy.block(i, i).col(2) -= B * t;
            b.k_buoy.block(j, j).col(2) += B * t;
        }
    }

    // An array is cleared outside the band only when its address differs from the previous call's.
    // A caller that passes the same array again must therefore have left those entries zero.
    node_band_type::write_dense({&b.m_struct, &b.m_added}, meff, meff != b.written[0]);
    node_band_type::write_dense({&b.c_struct, &b.c_seabed}, ceff, ceff != b.written[1]);
    node_band_type::write_dense({&b.k_geo, &b.k_mat, &b.k_buoy}, keff, keff != b.written[2]);
    b.written[0] = meff;
    b.written[1] = ceff;
    b.written[2] = keff;
}

void ELASTICBAR_RESIDUAL(const elastic_bar_type& b, const double* qd, const double* qdd, double* res) {
    const int n = b.ntot;
    Eigen::Map<VecX> r(res, n);
    r.setZero();
    b.m_struct.multiply_add(qdd, res);
    b.c_struct.multiply_add(qd, res);
    // m_added and c_seabed are not multiplied here: their forces are already inside f_hydro and
    // f_seabed, and doing so would count them twice. Those vectors come from the state arrays at
    // the latest update, so qd and qdd should belong to the same state.
    r += b.f_int - b.f_grav - b.f_buoy - b.f_hydro - b.f_seabed;
}

void ELASTICBAR_OUTPUT(const elastic_bar_type& b, double* values) {
    int k = 0;
    auto put = [&](double v) {
        if (k < b.n_out) values[k++] = v;
    };
    auto put_node = [&](int node) {
        for (int c = 0; c < 3; ++c) put(b.q[3 * node - 3 + c]);
    };
    if (b.requests.empty()) {
        for (int node = 1; node <= b.nelem + 1; ++node) {
            put_node(node);
            // Each node reports the element that ends at it, and node 1, which has none, reports
            // the first. With 3 elements, nodes 1 to 4 give elements 1, 1, 2 and 3.
            put(b.axial_force(std::max(1, node - 1) - 1));
        }
        return;
    }
    for (const bar_output_request_type& r : b.requests) {
        if (r.kind == 1) put_node(r.index);
        if (r.kind == 2) put(b.axial_force(std::min(r.index, b.nelem) - 1));
    }
}

void ELASTICBAR_VISUAL(const elastic_bar_type& b, int mode, double* values) {
    if (mode == 2) {
        // ELASTICBAR_VIEWER_START reads this number back to learn how many nodes each set of
        // visual values holds.
        values[0] = b.nelem;
    } else if (mode == 1) {
        for (int i = 0; i < b.ntot; ++i) values[i] = b.q[i];
    }
}

void ELASTICBAR_EXIT(const elastic_bar_type& b) {
    if (b.write_initcond != 0) INITCOND_FILE_WRITE(b.q, b.ntot);
}

elastic_bar_viewer_type& ELASTICBAR_VIEWER_START(const double* values) {
    const double count = std::trunc(values[0]);
    // The negated comparison also rejects NaN, which fails every comparison. The test must precede
    // the cast, as converting a double outside int's range is undefined.
    if (!(std::fabs(count) <= INT_MAX))
        plugins::fail(error_head() + "the viewer's element count " + std::to_string(values[0]) + " is no number of elements");
    return elasticbar_state().viewers.emplace_back(elastic_bar_viewer_type{static_cast<int>(count)});
}

void ELASTICBAR_DRAW(const elastic_bar_viewer_type& v, const double* values) {
    const plugins::gl_call_table& gl = plugins::gl_calls();
    if (!gl.bound()) return;
    if (gl.LineWidth) gl.LineWidth(4.0f);
    gl.Begin(plugins::GL_LINE_STRIP_MODE);
    for (int k = 0; k <= v.count; ++k) {
        const double* p = values + 3 * k;
        gl.Vertex3d(p[0], p[1], p[2]);
        // Goes one unit along z and back, which marks the node with a short tick and lets the
        // strip carry on from the node itself.
        gl.Vertex3d(p[0], p[1], p[2] + 1.0);
        gl.Vertex3d(p[0], p[1], p[2]);
    }
    gl.End();
}

}  // namespace ardvane::tethrin
