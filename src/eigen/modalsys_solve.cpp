// Eigensolution of a system record and its modal mass and stiffness tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/messages.hpp"
#include "eigen/modal_solution.hpp"
#include "eigen/modalsys.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::eigen {

namespace {

using cplx = std::complex<double>;

// One mode of the damped solution: a conjugate pair starting at position j of the solver's
// output, or a real eigenvalue at j.
struct damped_mode {
    int j = 0;
    bool pair = false;
    double modulus = 0.0;  // |lambda|
};

void solve_damped(modalsys_type& sys, int count) {
    const int n = sys.NRED, n2 = 2 * n;
    MatX Kinv;
    if (n == 0 || count < 1 || !invert_stiffness(sys.K, Kinv)) return;
    VecX wr, wi;
    MatX vr;
    first_order_eigen(sys.M, sys.C, Kinv, wr, wi, vr);

    // lambda = 1/mu. A zero mu (a coordinate without mass) is no mode.
    std::vector<damped_mode> modes;
    auto invert = [&](int j) {
        const double d = wr(j) * wr(j) + wi(j) * wi(j);
        wr(j) /= d;
        wi(j) = -wi(j) / d;
    };
    for (int j = 0; j < n2;) {
        const bool pair = wi(j) != 0.0 && j + 1 < n2;  // a NaN counts as a pair
        if (pair || wr(j) != 0.0) {
            invert(j);
            if (pair) {
                invert(j + 1);
                if (wi(j) != -wi(j + 1))
                    core::stdout_msg("WARNING from MODALSYS: Imaginary parts differ, j=", j + 1);
            }
            modes.push_back({j, pair, std::hypot(wr(j), wi(j))});
        }
        j += pair ? 2 : 1;
    }
    // The lowest modes: by ascending |lambda| (NaN last); equal moduli keep the solver's order.
    std::stable_sort(modes.begin(), modes.end(), [](const damped_mode& a, const damped_mode& b) {
        return std::isnan(b.modulus) ? !std::isnan(a.modulus) : a.modulus < b.modulus;
    });
    const int m = std::min<int>(count, static_cast<int>(modes.size()));
    sys.EVAL.resize(m);
    sys.EVEC.resize(n2, m);
    // The stored member of a pair is the one the solver lists first (positive imaginary mu,
    // so negative imaginary lambda), with its own eigenvector.
    for (int k = 0; k < m; ++k) {
        const damped_mode& md = modes[static_cast<std::size_t>(k)];
        sys.EVAL(k) = cplx(wr(md.j), md.pair ? wi(md.j) : 0.0);
        if (md.pair)
            sys.EVEC.col(k) = vr.col(md.j).cast<cplx>() + cplx(0.0, 1.0) * vr.col(md.j + 1).cast<cplx>();
        else
            sys.EVEC.col(k) = vr.col(md.j).cast<cplx>();
    }
}

void solve_undamped(modalsys_type& sys) {
    MatX Kinv;
    if (sys.NRED == 0 || !invert_stiffness(sys.K, Kinv)) return;
    undamped_eigen(Kinv * sys.M, sys.EVAL, sys.EVEC);
}

// One table of the real parts of A, m x m, fields E12.3; a message when it cannot be written.
void write_table(const char* name, const MatXc& A) {
    std::FILE* f = platform::open_file(name, "w");
    if (!f) {
        core::msg("*** ERROR *** Error opening out file ", name);
        return;
    }
    std::string line;
    for (Eigen::Index i = 0; i < A.rows(); ++i) {
        line.clear();
        for (Eigen::Index j = 0; j < A.cols(); ++j) line += platform::format_E(A(i, j).real(), 12, 3);
        line += '\n';
        std::fputs(line.c_str(), f);
    }
    if (!platform::close_file(f)) core::file_write_failed(name);
}

}  // namespace

void MODALSYS_SOLVE(modalsys_type& sys, bool damped, int count) {
    sys.EVAL.resize(0);
    sys.EVEC.resize(0, 0);
    if (damped)
        solve_damped(sys, count);
    else
        solve_undamped(sys);
}

void MODALSYS_OUTPUT_MODAL_MASS_STIFFNESS(const modalsys_type& sys, int count) {
    const int n = sys.NRED;
    const int m = std::max(0, std::min({count, n, static_cast<int>(sys.EVEC.cols())}));
    MatXc phi = sys.EVEC.topLeftCorner(std::min<Eigen::Index>(n, sys.EVEC.rows()), m);
    for (int j = 0; j < m; ++j) {
        const double a = phi.col(j).cwiseAbs().maxCoeff();
        if (a > 0.0) phi.col(j) /= a;  // a zero column stays as it is
    }
    write_table("MODAL_MASS.DAT", phi.adjoint() * (sys.M * phi));
    write_table("MODAL_STIF.DAT", phi.adjoint() * (sys.K * phi));
}

}  // namespace ardvane::eigen
