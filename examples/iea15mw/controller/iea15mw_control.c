/* Variable-speed, collective-pitch controller of the IEA 15 MW reference turbine, as a
   controller library with the array interface (procedures initstring, init and update), with
   the parameter sets of the turbine's two cases: on its monopile (the default) and on the
   semi-submersible (init string "semi"; "monopile" names the default).

   Sent by the program at every call (update):
     1 time [s]
     2 shaft angle at the generator end [rad]
     3 shaft speed at the generator end [rad/s] (direct drive: the generator speed)
     4 pitch angle of blade 1 [rad]
     5 pitch rate of blade 1 [rad/s]
     6 semi only: the nacelle's pitch rate, about the horizontal axis across the rotor shaft,
       positive when the nacelle tips downwind [rad/s] (values after it are not read)
   Returned:
     1 generator torque on the shaft [N m]
     2..4 pitch demand of blades 1..3 [rad]
     5 electrical power [W]
     6 filtered generator speed [rad/s]
     7 generator torque [N m] (= 1: no gearbox)
     8 estimated rotor-effective wind speed [m/s]
     9 minimum pitch of the peak-shaving schedule at that wind [rad]
     10 semi only: the floating feedback's pitch [rad] (before the pitch limits)
     11 semi only: the pitch command the actuator follows [rad]
   Init constant 1: 0 holds the torque at its rated value above rated (the source's setting),
   1 holds the power instead.
   Init string: the parameter set, "monopile" or "semi"; read by the next init call, which goes
   back to the monopile's when none was given. Another text is answered with an error, and the
   controller then returns NaN, which stops the run at its first step.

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
     torque loop (VS_RefSpd), is followed by a PI law (VS_KP, VS_KI, gains on reference minus
     speed as the source writes them), its integral inside 0 and the above-rated torque; the
     torque is capped at 1.1 x rated and its rate at 4.5 MN m/s.
   - Set-point smoothing: the shift d = ((pitch - minimum pitch) / 0.524 x 1 - (1 - P / Prated)
     x 0.05) x 0.79168 rad/s, low-pass filtered (0.6283 rad/s), lowers the torque loop's
     reference when positive (pitch active: the torque saturates at rated) and raises the pitch
     loop's when negative (power below rated: the pitch stays at its minimum), so the two loops
     do not act at once.
   - Above rated the torque saturates at the rated torque 1.97868e7 N m (constant torque); with
     init constant 1 it is 15 MW / (0.95756 x filtered speed) once the pitch is 0.01745 rad above
     its minimum.
   - Pitch: PI law on the filtered speed against 0.79168 rad/s with the gains scheduled on the
     pitch command (table, negative as the source writes them), the integral held between the
     minimum pitch and 1.57 rad; to its output the floating feedback is added (semi), and the
     sum is held between the minimum pitch and 1.57 rad, its rate within +-0.0349 rad/s.
   - Minimum pitch: the peak-shaving schedule against the filtered wind estimate.
   - Floating feedback (semi, Fl_Mode 2): the nacelle's pitch rate through the tower-top notch
     (3.355 rad/s, the tower's first fore-aft mode on the platform; numerator damping 0,
     denominator 0.25), a second-order low-pass (0.2130 rad/s, damping 1) and a first-order
     high-pass (0.01042 rad/s, so that a steady tilt rate from drift leaves no pitch offset),
     times Fl_Kp = -9.1984 s with the sign of the pitch gains: the pitch is Fl_Kp (0 - rate),
     9.2 s of feather per rad/s of the nacelle tipping downwind. Tipping downwind, the rotor
     meets less wind, and the speed loop, faster than the platform's 30 s pitch period, would
     pitch to fine and raise the thrust that tips it: the feedback feathers instead, so that
     the thrust's change opposes the platform's pitch rate. One gain (Fl_n = 1), tuned at
     Fl_U = 11.277 m/s.
   - Pitch actuator (semi, PA_Mode 2): the blades follow the command through a second-order
     low-pass of 1.5708 rad/s and damping 0.707; the monopile's blades follow it at once.
   The filters of the floating feedback and the actuator are the bilinear sections of
   control_filters.h.

   Sources of the constants (examples/iea15mw/README.md names the neutral tables): turbine.md,
   sections 6.2 to 6.5, the monopile and the semi columns (the controller's parameter files of
   the two cases); the tables of data/controller_tables.h (written by
   examples/tools/iea15mw_convert.py) from controller_pitch_gains.csv, controller_min_pitch.csv
   (the semi's made with 80 % peak shaving), controller_wse_poles.csv and
   rotor_performance.csv. The Kalman filter's process and measurement noise (below) are our own
   choice: the tables give none. */
#include <math.h>
#include <string.h>

#include "control_filters.h"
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

/* What differs between the two cases (turbine.md 6.2 to 6.5, the monopile and semi columns). */
typedef struct {
    const char *name;
    double vs_ref_spd;                /* rad/s, VS_RefSpd */
    double vs_kp, vs_ki;              /* N m s, N m: VS_KP, VS_KI */
    int gs_n;                         /* pitch gain schedule: PC_GS_angles, PC_GS_KP, PC_GS_KI */
    const double *gs_pitch, *gs_kp, *gs_ki;
    int ps_n;                         /* minimum pitch: PS_WindSpeeds, PS_BldPitchMin */
    const double *ps_wind, *ps_pitch;
    int we_n;                         /* estimator poles: WE_FOPoles_v, WE_FOPoles */
    const double *we_wind, *we_pole;
    int fl_mode;                      /* Fl_Mode: 0 off, 2 nacelle pitch-rate feedback */
    double fl_kp;                     /* s, Fl_Kp */
    double fl_lpf_corner, fl_lpf_damping; /* rad/s, -: F_FlCornerFreq */
    double fl_hpf_corner;             /* rad/s, F_FlHighPassFreq */
    double notch_freq, notch_beta_num, notch_beta_den; /* rad/s, -, -: F_NotchFreqs, F_NotchBetaNum, F_NotchBetaDen */
    int pa_mode;                      /* PA_Mode: 0 none, 2 second-order actuator */
    double pa_corner, pa_damping;     /* rad/s, -: PA_CornerFreq, PA_Damping */
} parameter_set;

enum { SET_MONOPILE, SET_SEMI, SET_UNKNOWN };

static const parameter_set SETS[2] = {
    {"monopile", 0.78788, -3.61179e7, -4.49937e6,
     GS_N_MONOPILE, GS_PITCH_MONOPILE, GS_KP_MONOPILE, GS_KI_MONOPILE,
     PS_N_MONOPILE, PS_WIND_MONOPILE, PS_PITCH_MONOPILE,
     WE_N_MONOPILE, WE_WIND_MONOPILE, WE_POLE_MONOPILE,
     0, 0.0, 0.0, 1.0, 0.01042, 0.0, 0.0, 0.0, 0, 3.14, 0.707},
    {"semi", 0.79168, -3.57306e7, -4.49937e6,
     GS_N_SEMI, GS_PITCH_SEMI, GS_KP_SEMI, GS_KI_SEMI,
     PS_N_SEMI, PS_WIND_SEMI, PS_PITCH_SEMI,
     WE_N_SEMI, WE_WIND_SEMI, WE_POLE_SEMI,
     2, -9.1984, 0.2130, 1.0, 0.01042, 3.3550, 0.0, 0.25, 2, 1.5708, 0.707},
};

/* The set the init string chose, for the next init call. */
static int requested_set = SET_MONOPILE;

static struct {
    int set;                                 /* SET_MONOPILE, SET_SEMI or SET_UNKNOWN */
    const parameter_set *p;                  /* its parameters (none when unknown) */
    int started, const_power;
    double last_time;
    double lpf_x1, lpf_x2, speed_f;          /* generator-speed filter states, filtered speed */
    double x[3], P[3][3];                    /* Kalman filter: rotor speed, turbulent and mean wind */
    double wind_f, vs_ref_f, ss_shift;       /* filtered wind estimate, torque-loop reference, shift */
    double vs_int, torque, power;            /* torque loop integral, torque, electrical power */
    double pc_int, pitch, min_pitch;         /* pitch loop integral, pitch command, minimum pitch */
    int filters_started;                     /* the floating feedback's and actuator's sections */
    double nacelle_rate0;                    /* nacelle pitch rate of the first call */
    lti_section fl_notch, fl_low, fl_high, actuator;
    double fl_pitch, blade_pitch;            /* floating feedback's pitch, the actuator's pitch */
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
    double F[3][3] = {{lookup(st.p->we_wind, st.p->we_pole, st.p->we_n, v), 0.0, 0.0}, {0.0, -a, -M_PI * x[1] / (2.0 * WE_L)}, {0.0, 0.0, 0.0}};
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

/* The parameter set by name; the reply, in the host's text area of 256 characters, goes to
   the log. */
void initstring(char *text) {
    char name[32] = "";
    size_t n = 0;
    while (n < 255 && text[n] != '\0') ++n;
    while (n > 0 && text[n - 1] == ' ') --n;
    if (n < sizeof name) {
        memcpy(name, text, n);
        name[n] = '\0';
    }
    requested_set = SET_UNKNOWN;
    for (int k = 0; k < 2; ++k)
        if (n < sizeof name && strcmp(name, SETS[k].name) == 0) requested_set = k;
    static const char *reply[3] = {
        "iea15mw_control: the monopile's parameter set",
        "iea15mw_control: the semi-submersible's parameter set (floating feedback on the nacelle's pitch rate, "
        "sent value 6; tower-top notch; pitch actuator)",
        "*** ERROR *** iea15mw_control: unknown parameter set (monopile or semi): the controller returns NaN, "
        "which stops the run"};
    const char *r = reply[requested_set];
    const size_t m = strlen(r);
    memset(text, 0, 256);
    memcpy(text, r, m < 255 ? m : 255);
}

void init(double *sent, double *returned) {
    memset(&st, 0, sizeof st);
    st.set = requested_set;
    st.p = st.set == SET_UNKNOWN ? NULL : &SETS[st.set];
    requested_set = SET_MONOPILE;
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
    st.vs_ref_f = clamp(VS_TSR_OPT * st.wind_f / WE_BLADE_RADIUS, VS_MIN_OM_SPD, st.p->vs_ref_spd);
    st.min_pitch = fmax(PC_MIN_PIT, lookup(st.p->ps_wind, st.p->ps_pitch, st.p->ps_n, st.wind_f));
    st.pitch = st.pc_int = st.blade_pitch = clamp(pitch, st.min_pitch, PC_MAX_PIT);
}

/* The floating feedback's and the actuator's sections at rest under the first call's inputs,
   made at the first step (whose length they need). */
static void start_filters(double dt) {
    st.filters_started = 1;
    if (st.p->fl_mode == 2) {
        st.fl_notch = lti_notch(st.p->notch_freq, st.p->notch_beta_num, st.p->notch_beta_den);
        st.fl_low = lti_low_pass2(st.p->fl_lpf_corner, st.p->fl_lpf_damping);
        st.fl_high = lti_high_pass1(st.p->fl_hpf_corner);
        lti_start(&st.fl_notch, st.nacelle_rate0, dt);
        lti_start(&st.fl_low, st.nacelle_rate0, dt);
        lti_start(&st.fl_high, st.nacelle_rate0, dt);
    }
    if (st.p->pa_mode == 2) {
        st.actuator = lti_low_pass2(st.p->pa_corner, st.p->pa_damping);
        lti_start(&st.actuator, st.pitch, dt);
    }
}

/* The floating feedback's pitch [rad] for the nacelle's pitch rate [rad/s] over dt. */
static double floating_feedback(double rate, double dt) {
    const double r = lti_step(&st.fl_high, lti_step(&st.fl_low, lti_step(&st.fl_notch, rate, dt), dt), dt);
    return st.p->fl_kp * (0.0 - r);
}

void update(double *sent, double *returned) {
    if (!st.p) {
        if (st.set == SET_UNKNOWN) {
            /* No parameter set (an unknown init string): every value NaN, so that the program
               stops at once. */
            for (int k = 0; k < 9; ++k) returned[k] = NAN;
            return;
        }
        st.p = &SETS[SET_MONOPILE];  /* a block without init */
    }
    const double time = sent[0], speed = sent[2], pitch_meas = sent[3];
    const double nacelle_rate = st.p->fl_mode == 2 ? sent[5] : 0.0;
    if (!st.started) {
        start(time, speed, pitch_meas);
        st.nacelle_rate0 = nacelle_rate;
    }
    const double dt = time - st.last_time;
    st.last_time = time;
    if (dt > 0.0) {
        if (!st.filters_started) start_filters(dt);
        st.speed_f = speed_filter(speed, dt);
        estimate_wind(speed, pitch_meas, st.torque, dt);
        st.wind_f = low_pass(st.wind_f, st.x[1] + st.x[2], F_WE_CORNER, dt);
        st.min_pitch = fmax(PC_MIN_PIT, lookup(st.p->ps_wind, st.p->ps_pitch, st.p->ps_n, st.wind_f));

        /* Set-point shift between the two loops */
        const double shift = ((st.pitch - st.min_pitch) / 0.524 * SS_VS_GAIN - (VS_RT_PWR - st.power) / VS_RT_PWR * SS_PC_GAIN) * PC_REF_SPD;
        st.ss_shift = low_pass(st.ss_shift, shift, F_SS_CORNER, dt);

        /* Torque: tip-speed-ratio tracking */
        st.vs_ref_f = low_pass(st.vs_ref_f, VS_TSR_OPT * st.wind_f / WE_BLADE_RADIUS, F_VSREF_CORNER, dt);
        const double vs_err = clamp(st.vs_ref_f, VS_MIN_OM_SPD, st.p->vs_ref_spd) - fmax(st.ss_shift, 0.0) - st.speed_f;
        st.vs_int = clamp(st.vs_int + dt * st.p->vs_ki * vs_err, VS_MIN_TQ, VS_AR_SAT_TQ);
        double tq = clamp(st.p->vs_kp * vs_err + st.vs_int, VS_MIN_TQ, VS_AR_SAT_TQ);
        if (st.const_power && st.pitch >= st.min_pitch + PC_SWITCH) tq = VS_RT_PWR / (VS_GEN_EFF * st.speed_f);
        tq = clamp(tq, VS_MIN_TQ, VS_MAX_TQ);
        st.torque = clamp(tq, st.torque - VS_MAX_RAT * dt, st.torque + VS_MAX_RAT * dt);

        /* Pitch: scheduled PI on the filtered speed */
        const double kp = lookup(st.p->gs_pitch, st.p->gs_kp, st.p->gs_n, st.pitch), ki = lookup(st.p->gs_pitch, st.p->gs_ki, st.p->gs_n, st.pitch);
        const double pc_err = PC_REF_SPD - fmin(st.ss_shift, 0.0) - st.speed_f;
        st.pc_int = clamp(st.pc_int + dt * ki * pc_err, st.min_pitch, PC_MAX_PIT);
        double pit = kp * pc_err + st.pc_int;
        if (st.p->fl_mode == 2) {
            st.fl_pitch = floating_feedback(nacelle_rate, dt);
            pit += st.fl_pitch;
        }
        pit = clamp(pit, st.min_pitch, PC_MAX_PIT);
        st.pitch = clamp(pit, st.pitch - PC_MAX_RAT * dt, st.pitch + PC_MAX_RAT * dt);
        st.blade_pitch = st.p->pa_mode == 2 ? lti_step(&st.actuator, st.pitch, dt) : st.pitch;
    }
    st.power = VS_GEN_EFF * st.torque * st.speed_f;
    returned[0] = st.torque;
    returned[1] = returned[2] = returned[3] = st.blade_pitch;
    returned[4] = VS_GEN_EFF * st.torque * speed;
    returned[5] = st.speed_f;
    returned[6] = st.torque;
    returned[7] = st.wind_f;
    returned[8] = st.min_pitch;
    if (st.set == SET_SEMI) {
        returned[9] = st.fl_pitch;
        returned[10] = st.pitch;
    }
}
