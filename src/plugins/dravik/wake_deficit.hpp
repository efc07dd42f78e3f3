#pragma once
// The axisymmetric velocity deficit behind an upstream rotor by the Ainslie eddy-viscosity
// model with two filter functions: the thin-shear-layer momentum equation
//     u du/dx + V du/dr = (eps / r) d(r du/dr)/dr,      d(rV)/dr = -r du/dx
// marched downstream from a radial profile at x = 0 by explicit steps in x on a uniform radial
// grid, with eps = k2eff(x) b D + k1 ti F1(x) constant across the radius (b the wake's
// half-width, D its centre-line deficit). Lengths are in rotor radii, velocities in units of
// the free stream.
//
// The grid holds, at every radial point, ten quantities numbered as the output channels:
//   1 u   2 V   3 change of the deficit flux inside the point   4 du/dr (smoothed)
//   5 d(S du/dr)/dr (smoothed)   6 x   7 r   8 V du/dr   9 (eps/S) d(S du/dr)/dr   10 du/dx
// where S is the mid radius that stands in for r wherever the march divides by the radius.
// Radial profiles of chosen quantities are captured once the march passes chosen positions.
//
// Several model constants are single-precision numbers widened to double precision, as the
// model was tuned with them (sp below).
#include <array>
#include <span>
#include <string>
#include <vector>

namespace ardvane::dravik {

namespace sp {
inline constexpr double C0_0005 = double(0.0005f);
inline constexpr double C0_0003 = double(0.0003f);
inline constexpr double C0_0002 = double(0.0002f);
inline constexpr double C0_6 = double(0.6f);
inline constexpr double C0_8 = double(0.8f);
inline constexpr double C0_9 = double(0.9f);
inline constexpr double C0_95 = double(0.95f);
inline constexpr double C1_3 = double(1.3f);
inline constexpr double PI = double(3.14159265f);
inline constexpr double TWO_PI = 2.0 * PI;
}  // namespace sp

inline constexpr int MAX_TABLE_ROWS = 600;   // rows of the initial profile
inline constexpr int MAX_POINTS = 598;       // radial points
inline constexpr int MIN_POINTS = 5;         // the smoothing stencils need five
inline constexpr int MAX_POSITIONS = 200;    // output positions
inline constexpr int MAX_CHANNELS = 200;     // output channels
inline constexpr int MAX_COLUMNS = 1000;     // captured profiles
inline constexpr int NQUANTITIES = 10;
inline constexpr int MAX_VALUES_PER_ROW = 20;  // of the initial-deficit file

struct wake_deficit_params_type {
    std::string deficit_file;       // initial-deficit file
    double k2 = 0.0;                // shear coefficient of the eddy viscosity (far downstream)
    double k1 = 0.0;                // ambient coefficient
    double ti = 0.0;                // ambient turbulence term: eps_amb = k1 ti F1
    double xmax = 0.0;              // last position marched to
    int radius_column = 0;          // columns of the initial-deficit file
    int deficit_column = 0;         // (also the count of values read per row)
    double dx = 0.0, dr = 0.0;      // steps in x and r
    std::vector<double> pos;        // output positions
    std::vector<int> chan;          // output channels (quantities 1 to 10)
};

// What each step hands out: x, Qa/Ac, Qb/Ac (rotor-disc means of u and u^3), b, D, eps_shear,
// eps_amb, eps, Q2 (flux inside two radii), k2eff, Vout, Xout (outflow at the core's edge and
// its sum), Qtot, Dcore/Acore (mean deficit of the core), F2, F1, Ubar (mean u over the disc).
using step_record = std::array<double, 17>;

// Memory of the wake shape between steps.
struct wake_shape_state {
    bool first = true;
    double b_prev = 0.0;       // raw half-width of the previous step
    double D_prev = sp::C0_6;  // raw centre-line deficit of the previous step
    double D_first = 0.0;      // raw centre-line deficit of the first step
};

// One run: parameters, initial table, grid and captured profiles. Everything starts afresh
// with every run; the march itself allocates nothing.
struct DravikState {
    wake_deficit_params_type params;
    std::vector<double> table_r, table_u;  // initial profile, MAX_TABLE_ROWS rows
    int nrows = 0;                         // rows in use
    int nr = 0;                            // radial points
    std::array<std::vector<double>, NQUANTITIES> q;  // the grid, quantity k in q[k - 1]
    std::vector<double> u_new, U0, S, work;
    wake_shape_state shape;
    bool first_step = true;
    double x = 0.0;
    double x_smooth = 0.0;  // x at which u was smoothed last
    double Xout = 0.0;
    std::vector<double> columns;  // captured profiles, nr values each
    int ncolumns = 0;
    std::vector<char> pending;    // per output position: not captured yet
};
DravikState& dravik_state();
void reset_dravik_state();

// ---- Kernels on columns of nr values ----
// a' by central differences inside, one-sided at the ends.
void DRAVIK_DDR(std::span<const double> a, double dr, std::span<double> out);
// The 1-2-5-2-1 filter, shortened next to the ends; out must not overlap c.
void DRAVIK_SMOOTH5(std::span<const double> c, std::span<double> out);
// S_j: mean of the neighbouring radii (the first and last points: of the one neighbour and itself).
void DRAVIK_MID_RADIUS(std::span<const double> r, std::span<double> S);
// Averaged half-width b and centre-line deficit D of u (raw values paired with those of the
// step before, the first step with 1.3 and 0.6).
void DRAVIK_WAKE_SHAPE(std::span<const double> u, std::span<const double> S, wake_shape_state& shape, double& b,
                       double& D);
// V from continuity, w = S du/dx: V_j = -I_j / S_j with I_j the integral of w from the axis.
void DRAVIK_RADIAL_VELOCITY(std::span<const double> w, std::span<const double> S, double dr, std::span<double> V);
// u_new = u + dx du/dx.
void DRAVIK_EULER_STEP(std::span<const double> u, std::span<const double> dudx, double dx, std::span<double> u_new);

// Filter of the ambient term: (x/8)^1.5 - sin(2 pi (x/8)^1.5)/(2 pi), 1 beyond x = 8.
double DRAVIK_F1(double x);
// Filter of the shear term: k2eff(x) / k2, k2eff rising from 0.0005 (x <= 4) to k2 (x >= 20).
double DRAVIK_F2(double x, double k2);

// ---- The march ----
// Checks the parameters (the radial points nr = int(5 / dr) at most 598 and at least 5, a
// positive step, a finite end, at most 1000 captured columns) and sizes the run's storage;
// an unusable set stops with an error.
void DRAVIK_PREPARE(DravikState& s);
// Clears the grid, sets x = 0, the radii and u from the initial table.
void DRAVIK_INIT_GRID(DravikState& s);
// One step at s.x: the new u, the integrals, the capture of the positions passed, the step's
// record. True when the march has reached xmax; otherwise x moves on by dx.
bool DRAVIK_WAKE_STEP(DravikState& s, step_record& rec);

}  // namespace ardvane::dravik
