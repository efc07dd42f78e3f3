#include "eigen/modal.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "body/newmark.hpp"
#include "constraint/constraint.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "eigen/eigen_report.hpp"
#include "eigen/modal_solution.hpp"
#include "eigen/modalsys.hpp"
#include "numlib/eigen_solvers.hpp"

namespace ardvane::eigen {

namespace {

using cplx = std::complex<double>;

constexpr double RANK_TOL = 1.0e-12;  // absolute, on the diagonal of the pivoted R
constexpr int MAX_MODE_FILES = 20;
constexpr int MODE_FRAMES = 20;       // frames over one period of a mode
constexpr double TWO_PI = 2.0 * 3.141592653589793;

// Node coordinates of the structure: six per node, the nodes of each body after those of the
// bodies before it.
struct node_numbering {
    std::vector<int> first;  // per body: its node 1's first coordinate
    int nfull = 0;
};

int node_column(const node_numbering& nodes, const body::body_type& b, int k) {
    if (k < 1 || k > b.NELEM + 1)
        throw std::logic_error(core::cat("structure eigenanalysis: node ", k, " of body ", b.NAME, " in a constraint"));
    return nodes.first[static_cast<std::size_t>(b.NUMBER - 1)] + 6 * (k - 1);
}

// Global position of node k of a body in the state of the analysis.
Vec3 node_point(const body::body_type& b, int k) { return b.R() + b.AMAT * constraint::node_position(b, k); }

// Axis of the rotation equation of a type 6, 12 or 13 constraint: the unit normal of its two
// vectors; none when they are parallel.
std::optional<Vec3> rotation_axis(const constraint::constraint_type& c) {
    const std::size_t a = c.type == 6 ? 0 : 1;
    const Vec3 u(c.FIX.at(a), c.FIX.at(a + 1), c.FIX.at(a + 2));
    const Vec3 v(c.FIX.at(a + 3), c.FIX.at(a + 4), c.FIX.at(a + 5));
    const Vec3 n = core::CROSSPROD(u, v);
    const double length = core::VEC_LENGTH(n);
    if (length == 0.0) return std::nullopt;
    return Vec3(n / length);
}

// The constraints as linear equations between node coordinates, one row each, by their type
// codes (active or not). Type 4 says that node 2 moves with node 1 as if rigidly attached:
// u1 + theta1 x d - u2 = 0, d from node 1 to node 2; the rotation equation says that the two
// nodes (or the one node) do not turn about the axis relative to each other.
MatX constraint_equations(const core::structure_type& s, const node_numbering& nodes) {
    std::vector<std::optional<Vec3>> axes(static_cast<std::size_t>(s.NCSTR));
    int rows = 0;
    for (int ic = 0; ic < s.NCSTR; ++ic) {
        const constraint::constraint_type& c = s.CSTR[static_cast<std::size_t>(ic)];
        switch (c.type) {
            case 2: rows += 3; break;
            case 3: rows += 6; break;
            case 4: rows += 3; break;
            case 6:
            case 12:
            case 13:
                axes[static_cast<std::size_t>(ic)] = rotation_axis(c);
                if (axes[static_cast<std::size_t>(ic)])
                    ++rows;
                else
                    core::msg("*** WARNING *** Structure eigenanalysis: the two vectors of constraint ", ic + 1,
                              " (type ", c.type, ") are parallel; its rotation equation is left out");
                break;
            default: break;  // library constraints: no equation here
        }
    }
    MatX G = MatX::Zero(rows, nodes.nfull);
    int r = 0;
    for (int ic = 0; ic < s.NCSTR; ++ic) {
        const constraint::constraint_type& c = s.CSTR[static_cast<std::size_t>(ic)];
        switch (c.type) {
            case 2:
            case 3: {
                // Node 1 of the body: its displacements (type 2, whatever its direction), or
                // all six coordinates.
                const int t1 = node_column(nodes, *c.B[0], 1);
                const int held = c.type == 2 ? 3 : 6;
                for (int i = 0; i < held; ++i) G(r + i, t1 + i) = 1.0;
                r += held;
                break;
            }
            case 4: {
                const body::body_type &b1 = *c.B[0], &b2 = *c.B[1];
                const int t1 = node_column(nodes, b1, c.NODE[0]), t2 = node_column(nodes, b2, c.NODE[1]);
                const Vec3 d = node_point(b2, c.NODE[1]) - node_point(b1, c.NODE[0]);
                for (int i = 0; i < 3; ++i) {
                    G(r + i, t1 + i) = 1.0;
                    G(r + i, t2 + i) = -1.0;
                }
                G.block<3, 3>(r, t1 + 3) = -core::ASYM(d);
                r += 3;
                break;
            }
            case 6:
            case 12:
            case 13: {
                const std::optional<Vec3>& n = axes[static_cast<std::size_t>(ic)];
                if (!n) break;
                G.block<1, 3>(r, node_column(nodes, *c.B[0], c.NODE[0]) + 3) = n->transpose();
                if (c.nbodies > 1) G.block<1, 3>(r, node_column(nodes, *c.B[1], c.NODE[1]) + 3) = -n->transpose();
                ++r;
                break;
            }
            default: break;
        }
    }
    return G;
}

// The transformation of a body's own coordinates into those of its nodes: with T mapping
// own coordinates to node coordinates (node 1: the frame origin and turn; node k + 1: the
// frame's motion carried to it plus its own deflection, turned into global axes), TMAT is
// T^-T, so that a matrix in own coordinates X becomes TMAT X TMAT^T.
MatX node_transformation(const body::body_type& b) {
    const int n = b.NDOF;
    const Mat3& A = b.AMAT;
    MatX T = MatX::Zero(n, n);
    T.block<3, 3>(0, 0).setIdentity();
    T.block<3, 3>(3, 3) = A;
    for (int k = 1; k <= b.NELEM; ++k) {
        const int c = 6 * k;
        const Mat3 S = core::ASYM(constraint::node_position(b, k + 1));
        T.block<3, 3>(c, c) = A;
        T.block<3, 3>(c + 3, c + 3) = A;
        T.block<3, 3>(0, c) = -A;
        T.block<3, 3>(3, c + 3) = -A;
        T.block<3, 3>(3, c) = -A * S;
    }
    return T;
}

// The modes the report and the animation files show.
struct structure_modes {
    std::vector<mode_line_values> lines;  // one per report line
    std::vector<VecXc> shapes;            // the animated modes' shapes, independent coordinates
    std::vector<double> times;            // the first value of each animated mode's file
};

// With damping, in first-order form: every eigenvalue is kept, ordered by natural
// frequency, and every second one reported. The members of a conjugate pair have equal
// frequencies, so each pair gives one line; two real eigenvalues of an overdamped motion can
// be paired with each other instead, and a line then shows one of them only.
structure_modes solve_damped(const MatX& M, const MatX& C, const MatX& K) {
    structure_modes out;
    const int n = static_cast<int>(K.rows()), n2 = 2 * n;
    MatX Kinv;
    if (n == 0 || !invert_stiffness(K, Kinv)) return out;
    VecX wr, wi;
    MatX vr;
    first_order_eigen(M, C, Kinv, wr, wi, vr);
    // The eigenvector column of each eigenvalue: a real one (|Im mu| below 1e-10), or a
    // member of a pair (the first stands at its real part, the second at its conjugate).
    enum kind_t { REAL, FIRST, SECOND };
    std::vector<kind_t> kind(static_cast<std::size_t>(n2), REAL);
    for (int j = 0; j < n2;) {
        if (std::abs(wi(j)) < 1.0e-10 || j + 1 == n2) {
            ++j;
        } else {
            kind[static_cast<std::size_t>(j)] = FIRST;
            kind[static_cast<std::size_t>(j + 1)] = SECOND;
            j += 2;
        }
    }
    // lambda = 1/mu; a zero mu (a coordinate without mass) is no mode.
    std::vector<int> at;
    std::vector<cplx> lambda;
    std::vector<double> fn;
    for (int j = 0; j < n2; ++j) {
        if (wr(j) == 0.0 && wi(j) == 0.0) continue;
        at.push_back(j);
        lambda.push_back(1.0 / cplx(wr(j), wi(j)));
        fn.push_back(std::abs(lambda.back()) / TWO_PI);
    }
    const int count = static_cast<int>(at.size());
    std::vector<int> order(static_cast<std::size_t>(count));
    numlib::NUMLIB_SORT_INDEX('A', count, fn.data(), 1, order.data());
    const double dt = body::newmark_state().NEWMARK.deltat;
    for (int k = 1; k < count; k += 2) {
        const std::size_t e = static_cast<std::size_t>(order[static_cast<std::size_t>(k)] - 1);
        out.lines.push_back(report_values(lambda[e], true));
        if (static_cast<int>(out.shapes.size()) == MAX_MODE_FILES) continue;
        const int j = at[e];
        const auto col = [&](int c) { return vr.col(c).tail(n).cast<cplx>(); };
        switch (kind[static_cast<std::size_t>(j)]) {
            case REAL: out.shapes.push_back(col(j)); break;
            case FIRST: out.shapes.push_back(col(j) + cplx(0.0, 1.0) * col(j + 1)); break;
            case SECOND: out.shapes.push_back(col(j - 1) - cplx(0.0, 1.0) * col(j)); break;
        }
        out.times.push_back(dt);
    }
    return out;
}

// Without damping, with the stiffness matrix's columns scaled by its diagonal: the
// eigenvalues 1/omega^2 of D^-1 K^-1 M D (D = diag(1/K(i,i))), whose eigenvectors y give the
// mode shapes D y.
structure_modes solve_undamped(const MatX& M, const MatX& K) {
    structure_modes out;
    const int n = static_cast<int>(K.rows());
    if (n == 0) return out;
    const VecX diagonal = K.diagonal();
    if ((diagonal.array() == 0.0).any()) {
        core::message("*** ERROR *** Eigenanalysis: the stiffness matrix is singular; no modes computed");
        return out;
    }
    const VecX tscale = diagonal.cwiseInverse();
    MatX Binv;
    if (!invert_stiffness(K * tscale.asDiagonal(), Binv)) return out;
    VecXc lambda;
    MatXc vec;
    if (!undamped_eigen(Binv * (M * tscale.asDiagonal()), lambda, vec)) return out;
    for (int i = 0; i < lambda.size(); ++i) {
        out.lines.push_back(report_values(lambda(i), false));
        if (i >= MAX_MODE_FILES) continue;
        out.shapes.push_back(tscale.cast<cplx>().cwiseProduct(vec.col(i)));
        const double fd = out.lines.back().fd;
        out.times.push_back(fd == 0.0 ? -1.0 : 1.0 / (MODE_FRAMES * fd));
    }
    return out;
}

// The animation files: every body drawn about the first body's frame origin, the end points
// of its elements moved by the global translations of their nodes.
void write_mode_files(const core::structure_type& s, const node_numbering& nodes, const MatX& RMAT,
                      const std::string& report_path, bool damped, structure_modes& modes) {
    const Vec3 q0 = s.NBODY > 0 ? Vec3(s.BODY[0].R()) : Vec3::Zero();
    std::string bodies;  // the header after its first value
    int elements = 0;
    for (int i = 0; i < s.NBODY; ++i) elements += s.BODY[static_cast<std::size_t>(i)].NELEM;
    append_int(bodies, elements);
    append_int(bodies, 2);
    append_int(bodies, s.NBODY);
    for (int i = 0; i < s.NBODY; ++i) {
        const body::body_type& b = s.BODY[static_cast<std::size_t>(i)];
        append_vec(bodies, q0);
        append_int(bodies, b.NELEM);
        for (const beam::beam_element_type& e : b.ELEM) {
            for (const Vec3& x : {Vec3(e.POS1), Vec3(e.POS1 + e.CHORD)}) {
                const Vec3 g = b.R() + b.AMAT * x;
                append_vec(bodies, g - q0);
                append_vec(bodies, g);
            }
        }
    }
    static const double identity[4] = {1.0, 0.0, 0.0, 0.0};
    VecX dvec, gvec;
    std::string buffer;
    for (std::size_t m = 0; m < modes.shapes.size(); ++m) {
        const std::string path = mode_file_path(report_path, static_cast<int>(m) + 1, damped, modes.lines[m]);
        std::FILE* f = open_mode_file(path);
        if (!f) return;
        buffer.clear();
        append_reals(buffer, &modes.times[m], 1);
        buffer += bodies;
        VecXc& shape = modes.shapes[m];
        const double largest = shape.cwiseAbs().maxCoeff();
        if (largest > 0.0) shape /= largest;  // an all-zero shape stays as it is
        for (int p = 1; p <= MODE_FRAMES; ++p) {
            const double phi = TWO_PI * p / MODE_FRAMES;
            dvec = shape.real() * std::sin(phi) + shape.imag() * std::cos(phi);
            gvec.noalias() = RMAT * dvec;
            for (int i = 0; i < s.NBODY; ++i) {
                const body::body_type& b = s.BODY[static_cast<std::size_t>(i)];
                const int first = nodes.first[static_cast<std::size_t>(i)];
                append_reals(buffer, identity, 4);
                append_vec(buffer, q0);
                for (int e = 0; e < b.NELEM; ++e) {
                    append_vec(buffer, gvec.segment<3>(first + 6 * e));
                    append_vec(buffer, gvec.segment<3>(first + 6 * (e + 1)));
                }
            }
        }
        std::fwrite(buffer.data(), 1, buffer.size(), f);
        close_mode_file(f, path);
    }
}

}  // namespace

void MODAL_DO_STRUCTURE(core::structure_type& s, const std::string& file_name, bool damped) {
    core::message("Eigenanalysis performed on entire structure");
    core::message("Fix1 constraint in all constraints (but fix0 and bearing1) assumed here");
    ModalState& state = modal_state();

    node_numbering nodes;
    for (int i = 0; i < s.NBODY; ++i) {
        const body::body_type& b = s.BODY[static_cast<std::size_t>(i)];
        if (b.NUMBER != i + 1)
            throw std::logic_error(core::cat("structure eigenanalysis: body ", b.NAME, " has number ", b.NUMBER,
                                             " at position ", i + 1));
        nodes.first.push_back(nodes.nfull);
        nodes.nfull += b.NDOF;  // six per node: n_tot = 6 (NELEM + 1)
    }
    MatX RMAT;
    const int nred = nodes.nfull - MODAL_NULL_SPACE(constraint_equations(s, nodes), RANK_TOL, RMAT);

    // The stiffness of the bodies' loads joins their added stiffness for the rest of the run;
    // the share is recorded so that a later system eigenanalysis counts it once.
    state.STARTUP_LOAD_STIFFNESS.resize(static_cast<std::size_t>(s.NBODY));
    MatX KL;
    for (int i = 0; i < s.NBODY; ++i) {
        body::body_type& b = s.BODY[static_cast<std::size_t>(i)];
        body::BODY_ADDED_STIFFNESS(b, KL);
        body::BODY_ALLOCATE_ADDITIONAL_STIFFNESS(b);
        const auto share = KL.topLeftCorner(b.NDOF, b.NDOF);
        *b.KADD += share;
        MatX& recorded = state.STARTUP_LOAD_STIFFNESS[static_cast<std::size_t>(i)];
        if (recorded.size() == 0)
            recorded = share;
        else
            recorded += share;
    }

    // The bodies' matrices in node coordinates (no hydrodynamic added mass), then reduced.
    MatX GM = MatX::Zero(nodes.nfull, nodes.nfull), GC = GM, GK = GM;
    for (int i = 0; i < s.NBODY; ++i) {
        const body::body_type& b = s.BODY[static_cast<std::size_t>(i)];
        const int o = nodes.first[static_cast<std::size_t>(i)], n = b.NDOF;
        MatX M = MatX::Zero(n, n), C = MatX::Zero(n, n), K = MatX::Zero(n, n);
        body_own_matrices(b, M, C, K);
        if (b.CADD) C += *b.CADD;
        K += *b.KADD;
        const MatX T = node_transformation(b);
        GK.block(o, o, n, n).noalias() = T * K * T.transpose();
        GC.block(o, o, n, n).noalias() = T * C * T.transpose();
        GM.block(o, o, n, n).noalias() = T * M * T.transpose();
    }
    const MatX RT = RMAT.transpose();
    const MatX MM = RT * (GM * RMAT), CC = RT * (GC * RMAT), KK = RT * (GK * RMAT);

    structure_modes modes = damped ? solve_damped(MM, CC, KK) : solve_undamped(MM, KK);
    state.STRUCTURE = {nodes.nfull, nred, modes.lines};
    const std::string path = trimmed(file_name);
    if (write_eigen_report(path, damped, modes.lines)) write_mode_files(s, nodes, RMAT, path, damped, modes);
}

}  // namespace ardvane::eigen
