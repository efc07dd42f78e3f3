/* A force library for the tests: a linear spring F = -k (r - r0) acting at the force point,
   r0 the position at the first update call, no moment. The init text "k" sets k (default
   1000). Three output channels (the spring force components) with labels. Counters, and the
   motion of the force point handed to the last update, let the tests see the calls the
   program makes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static double k = 1000.0;
static double r0[3];
static double last_force[3];
static int have_r0 = 0;
static int update_calls = 0;
static int init_calls = 0;
static int label_calls[8];
static double first_time = -1.0;
static double last_time = -1.0;
static double first_R[9];
static double last_motion[5][3]; /* r, v, a, omega, alpha */
static double last_R[9];
static char init_text[257];

void init(char* text, int32_t len) {
    ++init_calls;
    int n = len < 0 ? 0 : (len < 256 ? len : 256);
    memcpy(init_text, text, (size_t)n);
    init_text[n] = '\0';
    /* The text comes with its length and need not end in a NUL: read the copy. */
    double v = 0.0;
    if (sscanf(init_text, "%lf", &v) == 1 && v > 0.0) k = v;
}

void update(double* time, double* r, double* v, double* a, double* R, double* omega,
            double* alpha, double* F, double* M) {
    const double* motion[5] = {r, v, a, omega, alpha};
    for (int m = 0; m < 5; ++m) memcpy(last_motion[m], motion[m], sizeof last_motion[m]);
    memcpy(last_R, R, sizeof last_R);
    if (!have_r0) {
        memcpy(r0, r, sizeof r0);
        memcpy(first_R, R, sizeof first_R);
        first_time = *time;
        have_r0 = 1;
    }
    ++update_calls;
    last_time = *time;
    for (int i = 0; i < 3; ++i) {
        F[i] = -k * (r[i] - r0[i]);
        M[i] = 0.0;
        last_force[i] = F[i];
    }
}

void output(int32_t* n, double* values) {
    if (*n == 0) {
        *n = 3;
        return;
    }
    for (int i = 0; i < 3 && i < *n; ++i) values[i] = last_force[i];
}

void output_label(int32_t* i, char* label, int32_t len) {
    if (*i >= 1 && *i <= 7) ++label_calls[*i];
    char buf[64];
    int n = snprintf(buf, sizeof buf, "spring force %c", "xyz"[(*i - 1) % 3]);
    if (n > len) n = len;
    memcpy(label, buf, (size_t)n);
}

/* Test access. */
int spring_update_calls(void) { return update_calls; }
int spring_init_calls(void) { return init_calls; }
int spring_label_calls(int i) { return i >= 1 && i <= 7 ? label_calls[i] : 0; }
double spring_first_time(void) { return first_time; }
double spring_last_time(void) { return last_time; }
double spring_k(void) { return k; }
const double* spring_first_R(void) { return first_R; }
/* The motion of the last update: 0 r, 1 v, 2 a, 3 omega, 4 alpha (3 values), 5 R (9). */
const double* spring_last_motion(int which) {
    return which == 5 ? last_R : which >= 0 && which < 5 ? last_motion[which] : NULL;
}
const char* spring_init_text(void) { return init_text; }
void spring_reset(void) {
    k = 1000.0;
    have_r0 = 0;
    update_calls = init_calls = 0;
    memset(label_calls, 0, sizeof label_calls);
    first_time = last_time = -1.0;
}
