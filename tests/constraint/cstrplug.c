/* Constraint library for the tests: holds one node of one body at the global position it
   has at initialisation. Three equations, GEQ = r + A p - x0, p the node's position in the
   body frame (from the coordinates the host hands over). It also keeps what the host
   passed, for the tests to read back. Procedures: init/update, and the same pair under the
   names hold_init/hold_update. */
#include <stdlib.h>
#include <string.h>

#include "../support/body_node_gradient.h"

typedef struct {
    int neq, nbodies, nesys;
    double *geq;
    int n, node;
    double *q, *amat, *g;
    double x0[3];
} hold_t;

static int update_calls = 0;
static int init_calls = 0;
static double last_time = -1.0;
static int last_index = 99;
static char last_text[257];

/* Node position in the body frame: q(6k-5 .. 6k-3), 1-based; the origin for node 1. */
static void node_pos(const hold_t *h, double p[3]) {
    for (int i = 0; i < 3; ++i) p[i] = h->node > 1 ? h->q[6 * h->node - 6 + i] : 0.0;
}

static void point(const hold_t *h, double x[3]) {
    double p[3];
    node_pos(h, p);
    for (int i = 0; i < 3; ++i) {
        x[i] = h->q[i];
        for (int j = 0; j < 3; ++j) x[i] += h->amat[i + 3 * j] * p[j];
    }
}

void init(void **slot, int *index, double *a3, double *a4, double *a5, double *a6, double *a7,
          char *text, int len) {
    ++init_calls;
    last_index = *index;
    const int n = len < 0 ? 0 : (len < 256 ? len : 256);
    memcpy(last_text, text, (size_t)n);
    last_text[n] = 0;
    if (*index == 0) {
        /* The library interface has no exit call: instances come from a static pool, so
           nothing is left allocated when the program ends. */
        static hold_t pool[64];
        static int used = 0;
        if (used == (int)(sizeof pool / sizeof pool[0])) return;
        hold_t *h = &pool[used++];
        memset(h, 0, sizeof *h);
        h->neq = (int)*a3;
        h->nbodies = (int)*a4;
        h->nesys = (int)*a5;
        h->geq = a6;
        (void)a7;
        *slot = h;
    } else if (*index == 1) {
        hold_t *h = *slot;
        h->n = (int)*a3;
        h->q = a4;
        h->amat = a5;
        h->node = (int)*a6;
        h->g = a7;
        point(h, h->x0);
    }
}

void update(void **slot, double *time) {
    hold_t *h = *slot;
    ++update_calls;
    last_time = *time;
    double x[3], p[3];
    point(h, x);
    node_pos(h, p);
    for (int i = 0; i < 3; ++i) h->geq[i] = x[i] - h->x0[i];
    /* Gradient block, n rows x 3 columns, column-major. */
    for (int e = 0; e < 3; ++e) body_node_gradient(h->amat, p, h->node, h->n, e, h->g + (size_t)e * h->n);
}

void hold_init(void **slot, int *index, double *a3, double *a4, double *a5, double *a6, double *a7,
               char *text, int len) {
    init(slot, index, a3, a4, a5, a6, a7, text, len);
}
void hold_update(void **slot, double *time) { update(slot, time); }

/* Read-back for the tests. */
int cstrplug_update_calls(void) { return update_calls; }
int cstrplug_init_calls(void) { return init_calls; }
int cstrplug_last_index(void) { return last_index; }
double cstrplug_last_time(void) { return last_time; }
const char *cstrplug_last_text(void) { return last_text; }
