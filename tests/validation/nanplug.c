/* A plug-in library that goes wrong on demand, for the runs that check how the program takes
   values that are NaN: one library with the four interfaces through which values of a plug-in
   enter the time step.
     - water kinematics (the fixed names version, init, set_new_time, get_sea_elevation,
       get_kinematics): still water, no waves;
     - external system (esys_init, esys_initcond, esys_update, esys_residual, esys_output): a
       free point mass of 1 kg in three interface degrees of freedom, one output value (its
       first coordinate);
     - force library (force_init, force_update, force_output): a constant force of 1 N along
       global x at the force point, one output value (that force);
     - constraint library (cstr_init, cstr_update): the point mass of the external system held
       at the global origin, GEQ = q(1..3).
   Each interface reads its own text (the water library's init text, the system's first data
   line, the force's init text, the constraint's user text): "<quantity>:<t0>" makes that
   quantity NaN from time t0 on (every time for a negative t0); "none" or an empty text keeps
   every value finite. The quantities are
     water:      eta, velocity, acceleration, pressure
     system:     initcond, mass, damping, stiffness, residual, output
     force:      force, moment, output
     constraint: equation, gradient */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct {
    char quantity[32];
    double from;
} demand_t;

/* Reads "<quantity>:<t0>" from the first n characters of text (blanks around it allowed). */
static demand_t read_demand(const char *text, int n) {
    demand_t d = {"", 0.0};
    char copy[257];
    if (n < 0) n = 0;
    if (n > 256) n = 256;
    memcpy(copy, text, (size_t)n);
    copy[n] = 0;
    if (sscanf(copy, " %31[a-z]:%lf", d.quantity, &d.from) != 2) d.quantity[0] = 0;
    return d;
}

/* The value that the quantity takes at time t: NaN once the demand for it is due. */
static double spoil(const demand_t *d, const char *quantity, double t, double value) {
    return strcmp(d->quantity, quantity) == 0 && (d->from < 0.0 || t >= d->from) ? nan("") : value;
}

/* ---- Water kinematics ---------------------------------------------------------------------- */
static demand_t water;
static double water_time = 0.0;

void version(char *text) {
    const char v[] = "nanplug 1.0";
    memcpy(text, v, sizeof v - 1);
}

void init(const char *text, int32_t len, const double *zero, const double *time_stop, const double *deltat) {
    (void)zero; (void)time_stop; (void)deltat;
    water = read_demand(text, len);
}

void set_new_time(const double *t) { water_time = *t; }

void get_sea_elevation(const double *p, double *eta) {
    (void)p;
    *eta = spoil(&water, "eta", water_time, 0.0);
}

void get_kinematics(const double *p, double *v, double *a, double *pressure) {
    (void)p;
    for (int i = 0; i < 3; ++i) {
        v[i] = spoil(&water, "velocity", water_time, 0.0);
        a[i] = spoil(&water, "acceleration", water_time, 0.0);
    }
    *pressure = spoil(&water, "pressure", water_time, 0.0);
}

/* ---- External system ----------------------------------------------------------------------- */
static demand_t esys;
static double esys_time = 0.0;

void esys_init(void **inst, int32_t *nr, int32_t *nq, int32_t *nout, int32_t *nvis, int32_t *nvis_header,
               const char *data, int32_t len) {
    static int record;
    *inst = &record;
    *nr = 3;
    *nq = 0;
    *nout = 1;
    *nvis = 0;
    *nvis_header = 0;
    esys = read_demand(data, len < 256 ? len : 256); /* the first data line */
}

void esys_initcond(void **inst, double *q, double *qd, double *qdd) {
    (void)inst;
    for (int i = 0; i < 3; ++i) {
        q[i] = spoil(&esys, "initcond", 0.0, 0.0);
        qd[i] = 0.0;
        qdd[i] = 0.0;
    }
}

void esys_update(void **inst, double *t, double *q, double *qd, double *qdd, double *m, double *c, double *k) {
    (void)inst; (void)q; (void)qd; (void)qdd;
    esys_time = *t;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            m[i + 3 * j] = spoil(&esys, "mass", *t, i == j ? 1.0 : 0.0);
            c[i + 3 * j] = spoil(&esys, "damping", *t, 0.0);
            k[i + 3 * j] = spoil(&esys, "stiffness", *t, 0.0);
        }
}

/* res holds the constraint forces on entry; the residual is M q'' - f with f = 0. */
void esys_residual(void **inst, double *q, double *qd, double *qdd, double *res) {
    (void)inst; (void)q; (void)qd;
    for (int i = 0; i < 3; ++i) res[i] = spoil(&esys, "residual", esys_time, qdd[i]);
}

void esys_output(void **inst, double *t, double *values) {
    (void)inst;
    values[0] = spoil(&esys, "output", *t, 0.0);
}

/* ---- Force library ------------------------------------------------------------------------- */
static demand_t force;
static double force_value = 0.0, force_time = 0.0;

void force_init(char *text, int32_t len) { force = read_demand(text, len); }

void force_update(double *time, double *r, double *v, double *a, double *R, double *omega, double *alpha,
                  double *F, double *M) {
    (void)r; (void)v; (void)a; (void)R; (void)omega; (void)alpha;
    for (int i = 0; i < 3; ++i) {
        F[i] = spoil(&force, "force", *time, i == 0 ? 1.0 : 0.0);
        M[i] = spoil(&force, "moment", *time, 0.0);
    }
    force_value = F[0];
    force_time = *time;
}

/* The channel count for n = 0, else the force's x component of the last update. */
void force_output(int32_t *n, double *values) {
    if (*n == 0) {
        *n = 1;
        return;
    }
    values[0] = spoil(&force, "output", force_time, force_value);
}

/* ---- Constraint library -------------------------------------------------------------------- */
/* The point mass held at the global origin: GEQ = q(1..3), gradient the identity. */
typedef struct {
    double *geq;
    int m;
    double *q, *g; /* the system's state and its gradient block (m x 3) */
    demand_t demand;
} hold_t;

static hold_t hold;

void cstr_init(void **slot, int *index, double *a3, double *a4, double *a5, double *a6, double *a7, char *text,
               int len) {
    (void)a5; (void)a7;
    if (*index == 0) {
        memset(&hold, 0, sizeof hold);
        hold.geq = a6;
        hold.demand = read_demand(text, len);
        *slot = &hold;
    } else if (*index == -1) {
        hold.m = (int)*a3;
        hold.q = a4;
        hold.g = a6;
    }
}

void cstr_update(void **slot, double *time) {
    (void)slot;
    for (int e = 0; e < 3; ++e) {
        hold.geq[e] = spoil(&hold.demand, "equation", *time, hold.q[e]);
        for (int r = 0; r < hold.m; ++r) hold.g[r + (size_t)e * hold.m] = r == e ? 1.0 : 0.0;
    }
    hold.g[0] = spoil(&hold.demand, "gradient", *time, 1.0);
}
