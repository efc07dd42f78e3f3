/* Variable-speed, collective-pitch controller of the IEA 15 MW reference turbine (monopile case),
   as a controller library with the array interface (procedures init and update).

   Sent by the program at every call (update):
     1 time [s]
     2 shaft angle at the generator end [rad]
     3 shaft speed at the generator end [rad/s] (direct drive: the generator speed)
     4 pitch angle of blade 1 [rad]
     5 pitch rate of blade 1 [rad/s]
   Returned:
     1 generator torque on the shaft [N m]
     2..4 pitch demand of blades 1..3 [rad]
     5 electrical power [W]
     6 filtered generator speed [rad/s]
     7 generator torque [N m] (= 1: no gearbox)
     8 estimated rotor-effective wind speed [m/s]
     9 minimum pitch of the peak-shaving schedule at that wind [rad]
   Init constant 1: 0 holds the torque at its rated value above rated (the source's setting),
   1 holds the power instead.

   The laws (one call per control step, dt from the times sent):
   - Generator speed: second-order low-pass filter (corner 1.0081 rad/s, damping 0.7).
   - Rotor-effective wind speed: an extended Kalman filter on the states (rotor speed, turbulent
     wind, mean wind). The rotor speed follows J dw/dt = Ta - Tg with the aerodynamic torque
     Ta = 1/2 rho pi R^2 Cp(lambda, pitch) v^3 / w from the table of power coefficients; the
     turbulent wind is a first-order process of time constant 2 L / (pi v_mean), L = 6 R,
     turbulence intensity 0.18; the mean wind a random walk. The rotor-speed pole of the
     linearised model is the table's (against the estimated wind). The estimate is low-pass
     filtered (0.20944 rad/s).
   - Torque (below rated): tip-speed-ratio tracking. The speed reference 9 v / R, low-pass
     filtered (0.20944 rad/s) and held between the minimum (0.5236) and the rated speed of the
     torque loop (0.78788 rad/s), is followed by a PI law (KP = -3.61179e7 N m s, KI = -4.49937e6
     N m, gains on reference minus speed as the source writes them), its integral inside 0 and
     the above-rated torque; the torque is capped at 1.1 x rated and its rate at 4.5 MN m/s.
   - Set-point smoothing: the shift d = ((pitch - minimum pitch) / 0.524 x 1 - (1 - P / Prated)
     x 0.05) x 0.79168 rad/s, low-pass filtered (0.6283 rad/s), lowers the torque loop's
     reference when positive (pitch active: the torque saturates at rated) and raises the pitch
     loop's when negative (power below rated: the pitch stays at its minimum), so the two loops
     do not act at once.
   - Above rated the torque saturates at the rated torque 1.97868e7 N m (constant torque); with
     init constant 1 it is 15 MW / (0.95756 x filtered speed) once the pitch is 0.01745 rad above
     its minimum.
   - Pitch: PI law on the filtered speed against 0.79168 rad/s with the gains scheduled on the
     pitch command (table, negative as the source writes them), the integral and the command
     held between the minimum pitch and 1.57 rad, the rate within +-0.0349 rad/s.
   - Minimum pitch: the peak-shaving schedule against the filtered wind estimate.

   Sources of the constants (examples/iea15mw/README.md names the neutral tables): turbine.md,
   sections 6.2 to 6.5, the monopile column (the controller's parameter file of the monopile
   case); the tables of data/controller_tables.h (written by examples/tools/iea15mw_convert.py)
   from controller_pitch_gains.csv, controller_min_pitch.csv, controller_wse_poles.csv and
   rotor_performance.csv. The Kalman filter's process and measurement noise (below) are our own
   choice: the tables give none. */
#include <math.h>
#include <string.h>

#include "controller_tables.h"

/* Filters (turbine.md 6.2) */
#define F_LPF_CORNER 1.00810      /* rad/s, F_LPFCornerFreq */
#define F_LPF_DAMPING 0.70000     /* F_LPFDamping */
#define F_SS_CORNER 0.62830       /* rad/s, F_SSCornerFreq */
#define F_WE_CORNER 0.20944       /* rad/s, F_WECornerFreq */
#define F_VSREF_CORNER 0.20944    /* rad/s, F_VSRefSpdCornerFreq */
/* Pitch control (6.3) */
#define PC_MIN_PIT 0.0            /* rad, PC_MinPit */
#define PC_MAX_PIT 1.57           /* rad, PC_MaxPit */
#define PC_MAX_RAT 0.0349         /* rad/s, PC_MaxRat (PC_MinRat = -PC_MaxRat) */
#define PC_REF_SPD 0.79168        /* rad/s, PC_RefSpd */
#define PC_SWITCH 0.01745         /* rad, PC_Switch */
/* Torque control (6.4) */
#define VS_RT_PWR 1.5e7           /* W, VS_RtPwr */
#define VS_AR_SAT_TQ 1.97868e7    /* N m, VS_ArSatTq (= VS_RtTq) */
#define VS_MAX_TQ 2.17654e7       /* N m, VS_MaxTq */
#define VS_MIN_TQ 0.0             /* N m, VS_MinTq */
#define VS_MAX_RAT 4.5e6          /* N m/s, VS_MaxRat */
#define VS_MIN_OM_SPD 0.52360     /* rad/s, VS_MinOMSpd */
#define VS_REF_SPD 0.78788        /* rad/s, VS_RefSpd of the monopile case */
#define VS_KP (-3.61179e7)        /* N m s, VS_KP */
#define VS_KI (-4.49937e6)        /* N m, VS_KI */
#define VS_TSR_OPT 9.0            /* VS_TSRopt */
#define VS_GEN_EFF 0.95756        /* VS_GenEff = 95.756 % */
/* Set-point smoother, wind-speed estimator (6.5) */
#define SS_VS_GAIN 1.0            /* SS_VSGain */
#define SS_PC_GAIN 0.05           /* SS_PCGain */
#define WE_BLADE_RADIUS 120.970   /* m, WE_BladeRadius */
#define WE_JTOT 312456272.0       /* kg m^2, WE_Jtot */
#define WE_RHO_AIR 1.225          /* kg/m^3, WE_RhoAir */
/* Kalman filter: our own choice (header) */
#define WE_L (6.0 * WE_BLADE_RADIUS)  /* m, length scale of the turbulent wind */
#define WE_TI 0.18                /* turbulence intensity of the process noise */
#define WE_Q_OMEGA 1e-5           /* (rad/s)^2 / s */
#define WE_Q_MEAN (4.0 / 600.0)   /* (m/s)^2 / s: a random walk of 2 m/s in 10 min */
#define WE_R_OMEGA 0.02           /* (rad/s)^2, rotor-speed measurement */
#define WE_V_MIN 3.0              /* m/s, lowest estimate */

static struct {
    int started, const_power;
    double last_time;
    double lpf_x1, lpf_x2, speed_f;          /* generator-speed filter states, filtered speed */
    double x[3], P[3][3];                    /* Kalman filter: rotor speed, turbulent and mean wind */
    double wind_f, vs_ref_f, ss_shift;       /* filtered wind estimate, torque-loop reference, shift */
    double vs_int, torque, power;            /* torque loop integral, torque, electrical power */
    double pc_int, pitch, min_pitch;         /* pitch loop integral, pitch command, minimum pitch */
} st;

static double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

/* y(x) of a table with ascending xs, held at its ends. */
static double lookup(const double *xs, const double *ys, int n, double x) {
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    int i = 1;
    while (xs[i] < x) ++i;
    return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
}

/* Power coefficient at the pitch [rad] and tip-speed ratio, bilinear in the table, at least 0. */
static double power_coefficient(double pitch, double tsr) {
    const double p = clamp(pitch * 180.0 / M_PI, CP_PITCH[0], CP_PITCH[CP_NPITCH - 1]);
    const double t = clamp(tsr, CP_TSR[0], CP_TSR[CP_NTSR - 1]);
    int i = 0, j = 0;
    while (i < CP_NPITCH - 2 && CP_PITCH[i + 1] < p) ++i;
    while (j < CP_NTSR - 2 && CP_TSR[j + 1] < t) ++j;
    const double u = (p - CP_PITCH[i]) / (CP_PITCH[i + 1] - CP_PITCH[i]);
    const double v = (t - CP_TSR[j]) / (CP_TSR[j + 1] - CP_TSR[j]);
    const double *row0 = CP_TABLE + i * CP_NTSR, *row1 = row0 + CP_NTSR;
    const double cp = (1 - u) * ((1 - v) * row0[j] + v * row0[j + 1]) + u * ((1 - v) * row1[j] + v * row1[j + 1]);
    return cp > 0.0 ? cp : 0.0;
}

/* First-order low-pass filter of corner w [rad/s] over dt, exact for a held input. */
static double low_pass(double y, double u, double w, double dt) {
    const double a = exp(-w * dt);
    return a * y + (1.0 - a) * u;
}

/* One step of the second-order low-pass filter of the generator speed (states x1 = y, x2 = dy/dt),
   semi-implicit, unconditionally stable for the controller's steps. */
static double speed_filter(double u, double dt) {
    const double w = F_LPF_CORNER, z = F_LPF_DAMPING;
    st.lpf_x2 = (st.lpf_x2 + dt * w * w * (u - st.lpf_x1)) / (1.0 + dt * (2.0 * z * w + dt * w * w));
    st.lpf_x1 += dt * st.lpf_x2;
    return st.lpf_x1;
}

/* Kalman filter step: predict over dt with the generator torque tg and pitch, then correct with
   the measured rotor speed w. */
static void estimate_wind(double w, double pitch, double tg, double dt) {
    const double R = WE_BLADE_RADIUS, area = M_PI * R * R;
    double *x = st.x;
    const double om = x[0] > 0.1 ? x[0] : 0.1;
    const double v = x[1] + x[2] > WE_V_MIN ? x[1] + x[2] : WE_V_MIN;
    const double cp = power_coefficient(pitch, om * R / v);
    const double ta = 0.5 * WE_RHO_AIR * area * cp * v * v * v / om;
    const double a = M_PI * x[2] / (2.0 * WE_L);
    /* Jacobian of the model; the rotor-speed pole from the table */
    double F[3][3] = {{lookup(WE_WIND, WE_POLE, WE_N, v), 0.0, 0.0}, {0.0, -a, -M_PI * x[1] / (2.0 * WE_L)}, {0.0, 0.0, 0.0}};
    F[0][1] = F[0][2] = 1.5 * WE_RHO_AIR * area * cp * v * v / (WE_JTOT * om);
    const double Q[3] = {WE_Q_OMEGA, M_PI * x[2] * x[2] * x[2] * WE_TI * WE_TI / WE_L, WE_Q_MEAN};
    /* prediction */
    x[0] += dt * (ta - tg) / WE_JTOT;
    x[1] += dt * (-a * x[1]);
    double Phi[3][3], PP[3][3], P[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Phi[i][j] = (i == j) + dt * F[i][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            PP[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) PP[i][j] += Phi[i][k] * st.P[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            P[i][j] = i == j ? dt * Q[i] : 0.0;
            for (int k = 0; k < 3; ++k) P[i][j] += PP[i][k] * Phi[j][k];
        }
    /* correction with the measured rotor speed (H = [1 0 0]) */
    const double s = P[0][0] + WE_R_OMEGA, innovation = w - x[0];
    double K[3];
    for (int i = 0; i < 3; ++i) K[i] = P[i][0] / s;
    for (int i = 0; i < 3; ++i) x[i] += K[i] * innovation;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) st.P[i][j] = P[i][j] - K[i] * P[0][j];
    if (x[2] < WE_V_MIN) x[2] = WE_V_MIN;
}

void init(double *sent, double *returned) {
    memset(&st, 0, sizeof st);
    st.const_power = sent[0] == 1.0;
    returned[0] = 0.0;
}

/* The first call: the filters start at the measured state, the wind estimate at the wind of the
   optimal tip-speed ratio at the measured speed, the pitch loop's integral at the measured pitch;
   the generator starts unloaded (its torque comes in at the rate limit). */
static void start(double time, double speed, double pitch) {
    st.started = 1;
    st.last_time = time;
    st.lpf_x1 = st.speed_f = speed;
    st.x[0] = speed;
    st.x[2] = fmax(WE_V_MIN, speed * WE_BLADE_RADIUS / VS_TSR_OPT);
    st.P[0][0] = 0.01;
    st.P[1][1] = 0.01;
    st.P[2][2] = 1.0;
    st.wind_f = st.x[2];
    st.vs_ref_f = clamp(VS_TSR_OPT * st.wind_f / WE_BLADE_RADIUS, VS_MIN_OM_SPD, VS_REF_SPD);
    st.min_pitch = fmax(PC_MIN_PIT, lookup(PS_WIND, PS_PITCH, PS_N, st.wind_f));
    st.pitch = st.pc_int = clamp(pitch, st.min_pitch, PC_MAX_PIT);
}

void update(double *sent, double *returned) {
    const double time = sent[0], speed = sent[2], pitch_meas = sent[3];
    if (!st.started) start(time, speed, pitch_meas);
    const double dt = time - st.last_time;
    st.last_time = time;
    if (dt > 0.0) {
        st.speed_f = speed_filter(speed, dt);
        estimate_wind(speed, pitch_meas, st.torque, dt);
        st.wind_f = low_pass(st.wind_f, st.x[1] + st.x[2], F_WE_CORNER, dt);
        st.min_pitch = fmax(PC_MIN_PIT, lookup(PS_WIND, PS_PITCH, PS_N, st.wind_f));

        /* Set-point shift between the two loops */
        const double shift = ((st.pitch - st.min_pitch) / 0.524 * SS_VS_GAIN - (VS_RT_PWR - st.power) / VS_RT_PWR * SS_PC_GAIN) * PC_REF_SPD;
        st.ss_shift = low_pass(st.ss_shift, shift, F_SS_CORNER, dt);

        /* Torque: tip-speed-ratio tracking */
        st.vs_ref_f = low_pass(st.vs_ref_f, VS_TSR_OPT * st.wind_f / WE_BLADE_RADIUS, F_VSREF_CORNER, dt);
        const double vs_err = clamp(st.vs_ref_f, VS_MIN_OM_SPD, VS_REF_SPD) - fmax(st.ss_shift, 0.0) - st.speed_f;
        st.vs_int = clamp(st.vs_int + dt * VS_KI * vs_err, VS_MIN_TQ, VS_AR_SAT_TQ);
        double tq = clamp(VS_KP * vs_err + st.vs_int, VS_MIN_TQ, VS_AR_SAT_TQ);
        if (st.const_power && st.pitch >= st.min_pitch + PC_SWITCH) tq = VS_RT_PWR / (VS_GEN_EFF * st.speed_f);
        tq = clamp(tq, VS_MIN_TQ, VS_MAX_TQ);
        st.torque = clamp(tq, st.torque - VS_MAX_RAT * dt, st.torque + VS_MAX_RAT * dt);

        /* Pitch: scheduled PI on the filtered speed */
        const double kp = lookup(GS_PITCH, GS_KP, GS_N, st.pitch), ki = lookup(GS_PITCH, GS_KI, GS_N, st.pitch);
        const double pc_err = PC_REF_SPD - fmin(st.ss_shift, 0.0) - st.speed_f;
        st.pc_int = clamp(st.pc_int + dt * ki * pc_err, st.min_pitch, PC_MAX_PIT);
        const double pit = clamp(kp * pc_err + st.pc_int, st.min_pitch, PC_MAX_PIT);
        st.pitch = clamp(pit, st.pitch - PC_MAX_RAT * dt, st.pitch + PC_MAX_RAT * dt);
    }
    st.power = VS_GEN_EFF * st.torque * st.speed_f;
    returned[0] = st.torque;
    returned[1] = returned[2] = returned[3] = st.pitch;
    returned[4] = VS_GEN_EFF * st.torque * speed;
    returned[5] = st.speed_f;
    returned[6] = st.torque;
    returned[7] = st.wind_f;
    returned[8] = st.min_pitch;
}
