/* Water-kinematics library for the tests: a deep-water Airy wave of height H and period T,
   given by the init text "H:T" (g 9.81, k = w^2/g), in the wave frame (z up, from the mean
   water level):
     elevation  eta = a cos(k x - w t),                     a = H/2
     velocity   (w a e^{kz} cos th, 0, w a e^{kz} sin th),  th = k x - w t
     accel.     (w^2 a e^{kz} sin th, 0, -w^2 a e^{kz} cos th)
     pressure   1025 g a e^{kz} cos th
   It counts its calls and keeps the arguments of init and the last time, for the tests to
   read back. Built also without "version" (NO_VERSION) and without "get_kinematics"
   (NO_KINEMATICS). wkinplug_set_offset adds a constant to the velocity and acceleration: a
   test changes the library's answers with it. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const double g = 9.81;
static double amp = 0.0, omega = 0.0, wavek = 0.0, now = 0.0, offset = 0.0;
static char init_text[512];
static int init_len = -1;
static double init_zero = -1.0, init_time_stop = -1.0, init_deltat = -1.0;
static int calls_init = 0, calls_time = 0, calls_elev = 0, calls_kin = 0;

#ifndef NO_VERSION
void version(char *text) {
    const char v[] = "wkinplug 1.0";
    memcpy(text, v, sizeof v - 1); /* the rest of the field stays blank */
}
#endif

void init(const char *text, int32_t len, const double *zero, const double *time_stop, const double *deltat) {
    ++calls_init;
    init_len = len;
    int n = len < 0 ? 0 : (len < (int)sizeof init_text - 1 ? len : (int)sizeof init_text - 1);
    memcpy(init_text, text, (size_t)n);
    init_text[n] = 0;
    init_zero = *zero;
    init_time_stop = *time_stop;
    init_deltat = *deltat;
    double H = 0.0, T = 1.0;
    if (sscanf(init_text, "%lf:%lf", &H, &T) != 2) H = 0.0;
    amp = 0.5 * H;
    omega = 2.0 * 3.14159265358979323846 / T;
    wavek = omega * omega / g;
}

void set_new_time(const double *t) {
    ++calls_time;
    now = *t;
}

void get_sea_elevation(const double *p, double *eta) {
    ++calls_elev;
    *eta = amp * cos(wavek * p[0] - omega * now);
}

#ifndef NO_KINEMATICS
void get_kinematics(const double *p, double *v, double *a, double *pressure) {
    ++calls_kin;
    const double th = wavek * p[0] - omega * now, e = exp(wavek * p[2]);
    v[0] = omega * amp * e * cos(th) + offset;
    v[1] = offset;
    v[2] = omega * amp * e * sin(th) + offset;
    a[0] = omega * omega * amp * e * sin(th) + offset;
    a[1] = offset;
    a[2] = -omega * omega * amp * e * cos(th) + offset;
    *pressure = 1025.0 * g * amp * e * cos(th);
}
#endif

/* Read-back for the tests. */
const char *wkinplug_init_text(void) { return init_text; }
int wkinplug_init_len(void) { return init_len; }
double wkinplug_init_value(int i) { return i == 0 ? init_zero : i == 1 ? init_time_stop : init_deltat; }
int wkinplug_calls(int i) { return i == 0 ? calls_init : i == 1 ? calls_time : i == 2 ? calls_elev : calls_kin; }
double wkinplug_time(void) { return now; }
void wkinplug_set_offset(double v) { offset = v; }
