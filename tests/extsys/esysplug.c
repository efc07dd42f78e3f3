/* External-system library for the binding tests. One internal degree of freedom, a unit
   mass on a spring of stiffness 100 N/m (NR 0, NQ 1), three output values. It keeps what
   the host passed and how often each procedure ran, for the tests to read back, and in a
   run of the program it asks the program's exported procedures for the time step and the
   water kinematics and prints the answers ("esysplug ..." lines on standard output).
   The eight procedures exist unprefixed and under the prefixes alpha_ and beta_; a beta_
   system has visual values too: one header value, 7, and per step two values, its number
   and the count of its visual calls. A first data line "negative" makes init report -1
   output values, "huge" 100000 internal degrees of freedom. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

enum { S_INIT, S_INITCOND, S_UPDATE, S_RESIDUAL, S_VISUAL, S_OUTPUT, S_INPUT, S_EXIT, NSLOT };

typedef struct {
    int id;
    const char *prefix;
    double q;
} inst_t;

static int calls[NSLOT];
static char last_text[8192];
static int last_len = -1;
static int instances = 0;
static int last_input_count = -1;
static double last_input[16];
static int printed_run = 0;
static double max_update_time = -1.0, last_update_q = 0.0;

static void *program_symbol(const char *name) {
    void *self = dlopen(NULL, RTLD_LAZY);
    return self ? dlsym(self, name) : NULL;
}

/* The time step from the program, or -1 when the program exports no get_timestep. */
static double host_timestep(void) {
    void (*f)(double *);
    *(void **)&f = program_symbol("get_timestep");
    double dt = -1.0;
    if (f) f(&dt);
    return dt;
}

static void init_common(const char *prefix, void **inst, int *nr, int *nq, int *nout, int *nvis,
                        int *nvis_header, const char *data, int len) {
    static inst_t pool[64];
    ++calls[S_INIT];
    last_len = len;
    int n = len < 0 ? 0 : (len < (int)sizeof last_text - 1 ? len : (int)sizeof last_text - 1);
    memcpy(last_text, data, (size_t)n);
    last_text[n] = 0;
    inst_t *h = &pool[instances % 64];
    h->id = ++instances;
    h->prefix = prefix;
    h->q = 0.0;
    *inst = h;
    *nr = 0;
    *nq = 1;
    *nout = 3;
    *nvis = strcmp(prefix, "beta") == 0 ? 2 : 0;
    *nvis_header = *nvis ? 1 : 0;
    if (n >= 9 && strncmp(last_text, "negative ", 9) == 0) *nout = -1; /* a library gone wrong */
    if (n >= 5 && strncmp(last_text, "huge ", 5) == 0) *nq = 100000;    /* 80 GB a matrix */
    printf("esysplug init %s %d dt %.17g\n", prefix, h->id, host_timestep());
    fflush(stdout);
}

static void initcond_common(void **inst, double *q, double *qd, double *qdd) {
    (void)inst;
    ++calls[S_INITCOND];
    q[0] = 0.01;
    qd[0] = 0.0;
    qdd[0] = -1.0; /* -k q / m */
}

static void update_common(void **inst, double *t, double *q, double *qd, double *qdd, double *m,
                          double *c, double *k) {
    (void)inst; (void)qd; (void)qdd;
    ++calls[S_UPDATE];
    if (*t > max_update_time) max_update_time = *t;
    last_update_q = q[0];
    m[0] = 1.0;
    c[0] = 0.0;
    k[0] = 100.0;
    if (*t > 0.0 && !printed_run) {
        printed_run = 1;
        void (*surf)(double *, double *, double *);
        void (*velacc)(double *, double *, double *, double *);
        *(void **)&surf = program_symbol("get_water_surface");
        *(void **)&velacc = program_symbol("get_water_vel_acc");
        double pos[3] = {1.0, 2.0, -3.0}, time = 12.3, s = -99.0;
        double vel[3] = {-9, -9, -9}, acc[3] = {-9, -9, -9}, fourth = -9;
        if (surf) surf(&time, pos, &s);
        if (velacc) velacc(pos, vel, acc, &fourth);
        printf("esysplug run dt %.17g\n", host_timestep());
        printf("esysplug water %.10g %.10g %.10g %.10g %.10g %.10g %.10g %.10g\n", s, vel[0], vel[1], vel[2], acc[0], acc[1],
               acc[2], fourth);
        fflush(stdout);
    }
}

static void residual_common(void **inst, double *q, double *qd, double *qdd, double *res) {
    (void)inst; (void)qd;
    ++calls[S_RESIDUAL];
    res[0] = qdd[0] + 100.0 * q[0];
}

static void visual_common(void **inst, int *mode, double *v) {
    inst_t *h = *inst;
    ++calls[S_VISUAL];
    if (*mode == 2) {
        v[0] = 7.0;
    } else {
        v[0] = h->id;
        v[1] = calls[S_VISUAL];
    }
}

static void output_common(void **inst, double *t, double *out) {
    inst_t *h = *inst;
    ++calls[S_OUTPUT];
    out[0] = *t;
    out[1] = h->id;
    out[2] = 42.0;
}

static void input_common(void **inst, double *t, int *n, double *v) {
    (void)inst; (void)t;
    ++calls[S_INPUT];
    last_input_count = *n;
    for (int i = 0; i < *n && i < 16; ++i) last_input[i] = v[i];
}

static void exit_common(void **inst) {
    inst_t *h = *inst;
    ++calls[S_EXIT];
    printf("esysplug exit %d\n", h->id);
    fflush(stdout);
}

#define PROCS(P, NAME)                                                                          \
    void P##init(void **i, int *nr, int *nq, int *no, int *nv, int *nh, const char *d, int l) { \
        init_common(NAME, i, nr, nq, no, nv, nh, d, l);                                         \
    }                                                                                           \
    void P##initcond(void **i, double *q, double *qd, double *qdd) { initcond_common(i, q, qd, qdd); } \
    void P##update(void **i, double *t, double *q, double *qd, double *qdd, double *m, double *c, \
                   double *k) {                                                                 \
        update_common(i, t, q, qd, qdd, m, c, k);                                               \
    }                                                                                           \
    void P##residual(void **i, double *q, double *qd, double *qdd, double *r) {                \
        residual_common(i, q, qd, qdd, r);                                                      \
    }                                                                                           \
    void P##visual(void **i, int *mode, double *v) { visual_common(i, mode, v); }              \
    void P##output(void **i, double *t, double *o) { output_common(i, t, o); }                 \
    void P##input(void **i, double *t, int *n, double *v) { input_common(i, t, n, v); }       \
    void P##exit(void **i) { exit_common(i); }

PROCS(, "plain")
PROCS(alpha_, "alpha")
PROCS(beta_, "beta")

/* Read-back for the tests. */
int esysplug_calls(int slot) { return slot >= 0 && slot < NSLOT ? calls[slot] : -1; }
int esysplug_last_len(void) { return last_len; }
const char *esysplug_last_text(void) { return last_text; }
int esysplug_instances(void) { return instances; }
const char *esysplug_prefix(void *inst) { return ((inst_t *)inst)->prefix; }
int esysplug_id(void *inst) { return ((inst_t *)inst)->id; }
int esysplug_last_input_count(void) { return last_input_count; }
double esysplug_last_input(int i) { return i >= 0 && i < 16 ? last_input[i] : 0.0; }
double esysplug_max_update_time(void) { return max_update_time; }
double esysplug_last_update_q(void) { return last_update_q; }
