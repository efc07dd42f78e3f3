#include "beam/timoshenko.hpp"

#include <cmath>

namespace ardvane::beam {

namespace {

void fill_tables(TimoshenkoState& st) {
    for (int i = 1; i <= 12; ++i)
        for (int j = i; j <= 12; ++j) {
            const int p = 12 * (i - 1) - (i - 1) * (i - 2) / 2 + (j - i + 1);
            st.POS12_TABLE[i - 1][j - 1] = p;
            st.POS12_TABLE[j - 1][i - 1] = p;
        }

    st.DAMP_MASS_CODE.fill(0);
    constexpr int mass_code[6] = {2, 1, 4, 1, 2, 3};  // u_x, u_y, u_z, theta_x, theta_y, theta_z
    for (int i = 1; i <= 12; ++i)
        st.DAMP_MASS_CODE[st.POS12_TABLE[i - 1][i - 1] - 1] = mass_code[(i - 1) % 6];

    // Membership of the bending planes (X: u_x, theta_y; Y: u_y, theta_x), axial (Z) and
    // torsion (T) degrees of freedom.
    auto in = [](int i, std::initializer_list<int> set) {
        for (int k : set)
            if (k == i) return true;
        return false;
    };
    st.DAMP_STIFF_CODE.fill(0);
    for (int i = 1; i <= 12; ++i)
        for (int j = i; j <= 12; ++j) {
            const bool ti = in(i, {6, 12}), tj = in(j, {6, 12});
            const bool xi = in(i, {1, 5, 7, 11}) || ti, xj = in(j, {1, 5, 7, 11}) || tj;
            const bool yi = in(i, {2, 4, 8, 10}) || ti, yj = in(j, {2, 4, 8, 10}) || tj;
            int code = 0;
            if (xi && xj && !(ti && tj)) code = 2;
            else if (yi && yj && !(ti && tj)) code = 1;
            else if (in(i, {3, 9}) && in(j, {3, 9})) code = 4;
            st.DAMP_STIFF_CODE[st.POS12_TABLE[i - 1][j - 1] - 1] = code;
        }
}

// Bending, axial and torsion terms of one element-like matrix; the plane x is y-z bending
// (Ix, u_y with theta_x), the plane y is x-z bending (Iy, u_x with theta_y).
struct BeamTerms {
    double ax, bx, dx, ex;  // y-z plane
    double ay, by, dy, ey;  // x-z plane
    double s, t;            // axial, torsion
};

// Writes the Timoshenko pattern with shear-centre offsets into a packed array: every one of the
// 78 entries, the 36 structural zeros as 0.
void fill_pattern(const BeamTerms& k, double xsh, double ysh, Packed78& P) {
    const auto& pos = timoshenko_state().POS12_TABLE;
    P.fill(0.0);
    auto set = [&](int i, int j, double v) { P[pos[i - 1][j - 1] - 1] = v; };
    set(1, 1, k.ay);          set(2, 2, k.ax);          set(3, 3, k.s);
    set(1, 5, k.by);          set(2, 4, -k.bx);         set(3, 9, -k.s);
    set(1, 6, -ysh * k.ay);   set(2, 6, xsh * k.ax);    set(4, 4, k.dx);
    set(1, 7, -k.ay);         set(2, 8, -k.ax);         set(4, 6, -xsh * k.bx);
    set(1, 11, k.by);         set(2, 10, -k.bx);        set(4, 8, k.bx);
    set(1, 12, ysh * k.ay);   set(2, 12, -xsh * k.ax);  set(4, 10, k.ex);
    set(5, 5, k.dy);          set(6, 6, k.t);           set(4, 12, xsh * k.bx);
    set(5, 6, -ysh * k.by);   set(6, 7, ysh * k.ay);    set(7, 7, k.ay);
    set(5, 7, -k.by);         set(6, 8, -xsh * k.ax);   set(7, 11, -k.by);
    set(5, 11, k.ey);         set(6, 10, -xsh * k.bx);  set(7, 12, -ysh * k.ay);
    set(5, 12, ysh * k.by);   set(6, 11, -ysh * k.by);  set(8, 8, k.ax);
    set(9, 9, k.s);           set(6, 12, -k.t);         set(8, 10, k.bx);
    set(10, 10, k.dx);        set(11, 11, k.dy);        set(8, 12, xsh * k.ax);
    set(10, 12, xsh * k.bx);  set(11, 12, ysh * k.by);  set(12, 12, k.t);
}

void expand(const Packed78& P, Mat12& A) {
    const auto& pos = timoshenko_state().POS12_TABLE;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) A(i, j) = P[pos[i][j] - 1];
}

void pack_upper(const Mat12& A, Packed78& P) {
    const auto& pos = timoshenko_state().POS12_TABLE;
    for (int i = 0; i < 12; ++i)
        for (int j = i; j < 12; ++j) P[pos[i][j] - 1] = A(i, j);
}

// The stiffness products of a section that the element formulas use.
struct SectionStiffness {
    double eix, eiy;    // bending: E Ix (y-z plane), E Iy (x-z plane)
    double kyga, kxga;  // shear: ky G A (y-z plane), kx G A (x-z plane)
    double ea, gk;      // extension, torsion
    double xsh, ysh;    // shear-centre offsets
};

SectionStiffness isotropic_stiffness(const section_type& s) {
    const double E = s[sec::EMOD], GA = s[sec::GMOD] * s[sec::AREA];
    return {E * s[sec::IX], E * s[sec::IY], s[sec::KY] * GA, s[sec::KX] * GA,
            E * s[sec::AREA], s[sec::GMOD] * s[sec::IZ], s[sec::XSC], s[sec::YSC]};
}

// The products of a fully populated section from the diagonal of its 6x6 matrix (strain
// order gamma_x, gamma_y, eps_z, kappa_x, kappa_y, kappa_z); its couplings, the shear centre
// included, are not represented. Its isotropic fields are zero, so they cannot serve.
SectionStiffness diagonal_stiffness(const section_type& s) {
    const double* k = s.data() + sec::FPM_K;  // K11..K16, K22..K26, .., K66
    return {k[15], k[18], k[6], k[0], k[11], k[20], 0.0, 0.0};
}

// Shear parameter eta = E I / (k G A L^2) of a bending plane.
double eta(double ei, double kga, double L) { return ei / (kga * L * L); }

// Coefficient of a damping code: the mass-term coefficient (term 0: c1, c3, c5, (c1 + c3)/2 for
// codes 1..4) or the stiffness-term coefficient (term 1: c2, c4, c6, (c2 + c4)/2); code 0 is 0.
double code_coef(int code, const Vec6& c, int term) {
    switch (code) {
        case 1: return c(term);
        case 2: return c(2 + term);
        case 3: return c(4 + term);
        case 4: return 0.5 * (c(term) + c(2 + term));
        default: return 0.0;
    }
}
double mass_coef(int code, const Vec6& c) { return code_coef(code, c, 0); }
double stiff_coef(int code, const Vec6& c) { return code_coef(code, c, 1); }

// The row pair of the "ray" model: 0 -> (c3, c4), 1 -> (c1, c2), 2 -> (c5, c6).
constexpr int ray_group[12] = {0, 1, 2, 1, 0, 2, 0, 1, 2, 1, 0, 2};

}  // namespace

TimoshenkoState& timoshenko_state() {
    static TimoshenkoState state = [] {
        TimoshenkoState s;
        fill_tables(s);
        return s;
    }();
    return state;
}

void INIT_STIFF_DAMP() { fill_tables(timoshenko_state()); }

int POS12(int i, int j) { return timoshenko_state().POS12_TABLE[i - 1][j - 1]; }

void ELSTIF(const section_type& section, double L, Packed78& Kp) {
    const SectionStiffness st = isotropic_stiffness(section);
    const double eix = st.eix, eiy = st.eiy;
    const double eta_y = eta(eiy, st.kxga, L);
    const double eta_x = eta(eix, st.kyga, L);
    const double mu_y = 1.0 / (1.0 + 12.0 * eta_y);
    const double mu_x = 1.0 / (1.0 + 12.0 * eta_x);
    BeamTerms k;
    k.ax = 12.0 * mu_x * eix / (L * L * L);
    k.bx = 6.0 * mu_x * eix / (L * L);
    k.dx = 4.0 * (1.0 + 3.0 * eta_x) * mu_x * eix / L;
    k.ex = 2.0 * (1.0 - 6.0 * eta_x) * mu_x * eix / L;
    k.ay = 12.0 * mu_y * eiy / (L * L * L);
    k.by = 6.0 * mu_y * eiy / (L * L);
    k.dy = 4.0 * (1.0 + 3.0 * eta_y) * mu_y * eiy / L;
    k.ey = 2.0 * (1.0 - 6.0 * eta_y) * mu_y * eiy / L;
    k.s = st.ea / L;
    const double xsh = st.xsh, ysh = st.ysh;
    k.t = st.gk / L + xsh * xsh * k.ax + ysh * ysh * k.ay;
    fill_pattern(k, xsh, ysh, Kp);
}

void ELSTIF_SYM(const section_type& section, double L, Mat12& K) {
    Packed78 work;
    ELSTIF(section, L, work);
    expand(work, K);
}

void ELDAMP(const Vec6& c, const Mat12& M, const Packed78& Kp, Packed78& Cp) {
    const auto& pos = timoshenko_state().POS12_TABLE;
    const double alpha[3] = {c(2), c(0), c(4)};
    const double beta[3] = {c(3), c(1), c(5)};
    for (int i = 0; i < 12; ++i) {
        const int g = ray_group[i];
        for (int j = i; j < 12; ++j) {
            const int p = pos[i][j] - 1;
            Cp[p] = alpha[g] * M(i, j) + beta[g] * Kp[p];
        }
    }
}

void ELDAMP_SYM(const Vec6& c, const Mat12& M, const Mat12& K, Mat12& C) {
    Packed78 kp, cp;
    pack_upper(K, kp);
    ELDAMP(c, M, kp, cp);
    expand(cp, C);
}

void MHH_DAMP(const Mat12& M, const Mat12& K, const Vec6& c, Mat12& C,
              const section_type& section, double L) {
    const SectionStiffness ss = is_fpm(section) ? diagonal_stiffness(section) : isotropic_stiffness(section);
    // Bending (alpha) and shear (beta) coefficients per plane: x-z (c2, c4), y-z (c4, c2).
    auto plane = [&](double EI, double eta_p, double alpha, double beta, double& A, double& B,
                     double& D, double& Ep) {
        const double f = 1.0 + 12.0 * eta_p;
        const double f2 = f * f;
        const double q = alpha + 6.0 * eta_p * (alpha + beta);
        A = 12.0 * EI * q / (L * L * L * f2);
        B = 6.0 * EI * q / (L * L * f2);
        D = 2.0 * EI *
            (2.0 * alpha + 21.0 * eta_p * alpha + 72.0 * eta_p * eta_p * alpha + 9.0 * eta_p * beta) /
            (L * f2);
        Ep = 2.0 * EI *
             (alpha - 3.0 * eta_p * alpha - 72.0 * eta_p * eta_p * alpha + 9.0 * eta_p * beta) /
             (L * f2);
    };
    BeamTerms d;
    plane(ss.eiy, eta(ss.eiy, ss.kxga, L), c(1), c(3), d.ay, d.by, d.dy, d.ey);
    plane(ss.eix, eta(ss.eix, ss.kyga, L), c(3), c(1), d.ax, d.bx, d.dx, d.ex);
    d.s = ss.ea * (c(1) + c(3)) / (2.0 * L);
    const double xsh = ss.xsh, ysh = ss.ysh;
    d.t = c(5) * ss.gk / L + xsh * xsh * d.ax + ysh * ysh * d.ay;
    Packed78 cs;
    fill_pattern(d, xsh, ysh, cs);
    expand(cs, C);
    // Mass terms: the mass code is nonzero only on the diagonal.
    const auto& tables = timoshenko_state();
    for (int i = 0; i < 12; ++i) {
        const double m = mass_coef(tables.DAMP_MASS_CODE[tables.POS12_TABLE[i][i] - 1], c);
        C(i, i) += m * std::sqrt(std::abs(K(i, i) * M(i, i)));
    }
}

void CPAV_DAMP(const Mat12& M, const Mat12& K, const Vec6& c, Mat12& C,
               const section_type& /*section*/, double /*L*/) {
    const auto& st = timoshenko_state();
    for (int i = 0; i < 12; ++i)
        for (int j = i; j < 12; ++j) {
            const int p = st.POS12_TABLE[i][j] - 1;
            const double v = stiff_coef(st.DAMP_STIFF_CODE[p], c) * K(i, j) +
                             mass_coef(st.DAMP_MASS_CODE[p], c) * std::sqrt(std::abs(M(i, j) * K(i, j)));
            C(i, j) = v;
            C(j, i) = v;
        }
    // Torsion block, from the node-1 entries only; its root term also enters C(6,12).
    const double tc = c(5) * (K(5, 5) - std::abs(K(0, 5) + K(1, 5))) + c(3) * std::abs(K(0, 5)) +
                      c(1) * std::abs(K(1, 5)) + c(4) * std::sqrt(std::abs(M(5, 5) * K(5, 5)));
    C(5, 5) = tc;
    C(11, 11) = tc;
    C(5, 11) = -tc;
    C(11, 5) = -tc;
}

void STIFFDAMP(const Mat12& K, const Vec6& c, Mat12& C) {
    const double d[6] = {c(1), c(0), c(2), c(3), c(4), c(5)};
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) C(i, j) = d[i % 6] * K(i, j);
}

}  // namespace ardvane::beam
