/* Baseline variable-speed, collective-pitch controller of the 5 MW reference turbine, as a
   controller library with the array interface (procedures init and update).

   Sent by the program at every call (update):
     1 time [s]
     2 low-speed shaft angle at the generator end [rad]
     3 low-speed shaft speed at the generator end [rad/s]
     4 pitch angle of blade 1 [rad]
     5 pitch rate of blade 1 [rad/s]
   Returned:
     1 generator torque on the low-speed shaft [N m] (gearbox ratio x generator torque)
     2..4 pitch demand of blades 1..3 [rad]
     5 electrical power [W]
     6 filtered generator speed [rad/s]
     7 generator torque on the high-speed shaft [N m]

   Every constant is the baseline controller's, as listed in the turbine's data table
   (turbine.md, section 5.1; gearbox ratio and generator efficiency from section 1).

   The torque law: no torque below cut-in; a straight line from cut-in to the start of
   region 2; K w^2 in region 2; in region 2.5 a straight line through zero torque at the
   synchronous speed (10 % slip below rated) up to rated; constant power above rated speed
   or when the pitch is at least 1 degree. Torque is capped and rate-limited. The pitch loop
   is a PI law on the filtered generator-speed error with gains scheduled by 1 / (1 + pitch /
   PC_KK), its integral kept inside the pitch limits, its command rate-limited. */
#include <math.h>
#include <string.h>

#define GEARBOX 97.0
#define GEN_EFF 0.944
#define CORNER_FREQ 1.570796   /* rad/s */
#define VS_CT_IN_SP 70.16224   /* rad/s */
#define VS_RGN2_SP 91.21091    /* rad/s */
#define VS_RGN2_K 2.332287     /* N m/(rad/s)^2 */
#define VS_RT_GN_SP 121.6805   /* rad/s */
#define VS_SL_PC 10.0          /* % */
#define VS_RT_PWR 5296610.0    /* W */
#define VS_MAX_TQ 47402.91     /* N m */
#define VS_MAX_RAT 15000.0     /* N m/s */
#define VS_RGN3_MP 0.01745329  /* rad */
#define PC_REF_SPD 122.9096    /* rad/s */
#define PC_KP 0.01882681       /* s */
#define PC_KI 0.008068634      /* - */
#define PC_KK 0.1099965        /* rad */
#define PC_MIN_PIT 0.0         /* rad */
#define PC_MAX_PIT 1.570796    /* rad */
#define PC_MAX_RAT 0.1396263   /* rad/s */

static struct {
    int started;
    double last_time, speed_f, torque, pitch, int_err;
} st;

static double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

void init(double *sent, double *returned) {
    (void)sent;
    memset(&st, 0, sizeof st);
    returned[0] = 0.0;
}

/* Generator torque of the torque law at the filtered generator speed w and the pitch. */
static double torque_law(double w, double pitch) {
    const double sync = VS_RT_GN_SP / (1.0 + 0.01 * VS_SL_PC);
    const double slope15 = VS_RGN2_K * VS_RGN2_SP * VS_RGN2_SP / (VS_RGN2_SP - VS_CT_IN_SP);
    const double slope25 = (VS_RT_PWR / VS_RT_GN_SP) / (VS_RT_GN_SP - sync);
    const double tr = (slope25 - sqrt(slope25 * (slope25 - 4.0 * VS_RGN2_K * sync))) / (2.0 * VS_RGN2_K);
    if (w >= VS_RT_GN_SP || pitch >= VS_RGN3_MP) return VS_RT_PWR / w;
    if (w <= VS_CT_IN_SP) return 0.0;
    if (w < VS_RGN2_SP) return slope15 * (w - VS_CT_IN_SP);
    if (w < tr) return VS_RGN2_K * w * w;
    return slope25 * (w - sync);
}

void update(double *sent, double *returned) {
    const double time = sent[0], gen_speed = GEARBOX * sent[2], pitch_meas = sent[3];
    if (!st.started) {
        st.started = 1;
        st.last_time = time;
        st.speed_f = gen_speed;
        st.pitch = pitch_meas;
        st.torque = torque_law(gen_speed, pitch_meas);
        if (st.torque > VS_MAX_TQ) st.torque = VS_MAX_TQ;
        st.int_err = st.pitch / (PC_KI / (1.0 + st.pitch / PC_KK));
    }
    const double dt = time - st.last_time;
    st.last_time = time;
    if (dt > 0.0) {
        const double a = exp(-dt * CORNER_FREQ);
        st.speed_f = (1.0 - a) * gen_speed + a * st.speed_f;

        /* Torque: the law at the filtered speed, capped, rate-limited. */
        double tq = clamp(torque_law(st.speed_f, st.pitch), 0.0, VS_MAX_TQ);
        tq = clamp(tq, st.torque - VS_MAX_RAT * dt, st.torque + VS_MAX_RAT * dt);
        st.torque = tq;

        /* Pitch: scheduled PI on the filtered speed error, integral inside the limits. */
        const double gk = 1.0 / (1.0 + st.pitch / PC_KK);
        const double err = st.speed_f - PC_REF_SPD;
        st.int_err = clamp(st.int_err + err * dt, PC_MIN_PIT / (gk * PC_KI), PC_MAX_PIT / (gk * PC_KI));
        double pit = clamp(gk * PC_KP * err + gk * PC_KI * st.int_err, PC_MIN_PIT, PC_MAX_PIT);
        pit = clamp(pit, st.pitch - PC_MAX_RAT * dt, st.pitch + PC_MAX_RAT * dt);
        st.pitch = clamp(pit, PC_MIN_PIT, PC_MAX_PIT);
    }
    returned[0] = GEARBOX * st.torque;
    returned[1] = returned[2] = returned[3] = st.pitch;
    returned[4] = GEN_EFF * st.torque * gen_speed;
    returned[5] = st.speed_f;
    returned[6] = st.torque;
}
