/* External-system library for the integration tests: a chain of n equal point masses m,
   each of `dim` components (1 or 3), joined by springs k, the first mass to the ground,
   with a damper c from every degree of freedom to the ground and a weight m g along the
   last component of every mass. The first `nr` degrees of freedom are the interface, the
   rest internal. A controller's input value is a force on the first component of the last
   mass. Its residual is M q'' + C q' + K q - f. Output values: the positions, then the
   velocities, as the last residual call saw them. Every output call appends (t, positions, velocities) to a trace the tests
   read back; an init starts a new trace.
   Data lines: n <count>; dim <1|3>; m <mass>; k <stiffness>; c <damping>; g <gravity>;
   nr <interface count>; x0 <positions ...>. */
#include <stdlib.h>
#include <string.h>

typedef struct {
    int n, dim, ntot, nr;
    double m, k, c, g, force;
    double x0[16];
    double q[16], qd[16]; /* state of the last residual call */
} chain_t;

#define MAXROWS 20000
#define MAXCOLS 33
static double trace[MAXROWS][MAXCOLS];
static int rows = 0;

/* Spring force K q on the chain: component-wise 1-D chains. */
static void stiffness_times(const chain_t *h, const double *q, double *out) {
    for (int i = 0; i < h->n; ++i) {
        for (int c = 0; c < h->dim; ++c) {
            const int p = i * h->dim + c;
            double f = i == 0 ? h->k * q[p] : 0.0;
            if (i > 0) f += h->k * (q[p] - q[p - h->dim]);
            if (i + 1 < h->n) f -= h->k * (q[p + h->dim] - q[p]);
            out[p] = f;
        }
    }
}

static double applied(const chain_t *h, int p) {
    double f = 0.0;
    if (p % h->dim == h->dim - 1) f -= h->m * h->g;
    if (p == (h->n - 1) * h->dim) f += h->force;
    return f;
}

void init(void **inst, int *nr, int *nq, int *nout, int *nvis, int *nvis_header, const char *data,
          int len) {
    static chain_t pool[16];
    static int used = 0;
    chain_t *h = &pool[used++ % 16];
    memset(h, 0, sizeof *h);
    h->n = 1;
    h->dim = 1;
    h->m = 1.0;
    /* One data line per 256 characters: a keyword and its numbers. */
    for (int off = 0; off + 256 <= len; off += 256) {
        char line[257];
        memcpy(line, data + off, 256);
        line[256] = 0;
        char *save = NULL;
        char *key = strtok_r(line, " ", &save);
        if (!key) continue;
        double v[16];
        int nv = 0;
        for (char *w; nv < 16 && (w = strtok_r(NULL, " ", &save));) v[nv++] = strtod(w, NULL);
        if (nv == 0) continue;
        if (!strcmp(key, "n")) h->n = (int)v[0];
        else if (!strcmp(key, "dim")) h->dim = (int)v[0];
        else if (!strcmp(key, "m")) h->m = v[0];
        else if (!strcmp(key, "k")) h->k = v[0];
        else if (!strcmp(key, "c")) h->c = v[0];
        else if (!strcmp(key, "g")) h->g = v[0];
        else if (!strcmp(key, "nr")) h->nr = (int)v[0];
        else if (!strcmp(key, "x0")) memcpy(h->x0, v, sizeof(double) * (size_t)nv);
    }
    h->ntot = h->n * h->dim;
    *inst = h;
    *nr = h->nr;
    *nq = h->ntot - h->nr;
    *nout = 2 * h->ntot;
    *nvis = 0;
    *nvis_header = 0;
    rows = 0;
}

void initcond(void **inst, double *q, double *qd, double *qdd) {
    chain_t *h = *inst;
    double kq[16];
    for (int p = 0; p < h->ntot; ++p) {
        q[p] = h->x0[p];
        qd[p] = 0.0;
    }
    stiffness_times(h, q, kq);
    for (int p = 0; p < h->ntot; ++p) qdd[p] = (applied(h, p) - kq[p]) / h->m;
}

void update(void **inst, double *t, double *q, double *qd, double *qdd, double *M, double *C,
            double *K) {
    chain_t *h = *inst;
    const int n = h->ntot;
    (void)t; (void)q; (void)qd; (void)qdd;
    memset(M, 0, sizeof(double) * (size_t)(n * n));
    memset(C, 0, sizeof(double) * (size_t)(n * n));
    memset(K, 0, sizeof(double) * (size_t)(n * n));
    for (int p = 0; p < n; ++p) {
        double e[16] = {0}, col[16];
        e[p] = 1.0;
        stiffness_times(h, e, col);
        for (int r = 0; r < n; ++r) K[r + n * p] = col[r];
        M[p + n * p] = h->m;
        C[p + n * p] = h->c;
    }
}

void residual(void **inst, double *q, double *qd, double *qdd, double *res) {
    chain_t *h = *inst;
    double kq[16];
    stiffness_times(h, q, kq);
    for (int p = 0; p < h->ntot; ++p) {
        res[p] = h->m * qdd[p] + h->c * qd[p] + kq[p] - applied(h, p);
        h->q[p] = q[p];
        h->qd[p] = qd[p];
    }
}

void output(void **inst, double *t, double *out) {
    chain_t *h = *inst;
    for (int p = 0; p < h->ntot; ++p) {
        out[p] = h->q[p];
        out[h->ntot + p] = h->qd[p];
    }
    if (rows >= MAXROWS || 1 + 2 * h->ntot > MAXCOLS) return;
    trace[rows][0] = *t;
    for (int p = 0; p < 2 * h->ntot; ++p) trace[rows][1 + p] = out[p];
    ++rows;
}

void input(void **inst, double *t, int *n, double *v) {
    chain_t *h = *inst;
    (void)t;
    if (*n > 0) h->force = v[0];
}

int msdplug_rows(void) { return rows; }
double msdplug_trace(int row, int col) { return trace[row][col]; }
