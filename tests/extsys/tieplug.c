/* Constraint library for the coupled tests: ties the first three degrees of freedom of one
   external system to one node of one body, three equations GEQ = r + A p - q(1..3), p the
   node's position in the body frame. The host calls init for the header (index 0), the
   body (index 1) and the system (index -1, with the system's instance area as slot). */
#include <string.h>

#include "../support/body_node_gradient.h"

typedef struct {
    double *geq;
    int n, node;
    double *q, *amat, *g;   /* body coordinates, rotation, gradient block */
    int m;
    double *qe, *ge;        /* system state and its gradient block */
} tie_t;

static tie_t pool[16];
static int used = 0;
static tie_t *current = NULL; /* the record of the init sequence in progress */

void init(void **slot, int *index, double *a3, double *a4, double *a5, double *a6, double *a7,
          char *text, int len) {
    (void)text; (void)len;
    if (*index == 0) {
        current = &pool[used++ % 16];
        memset(current, 0, sizeof *current);
        current->geq = a6;
        *slot = current;
    } else if (*index == 1) {
        current->n = (int)*a3;
        current->q = a4;
        current->amat = a5;
        current->node = (int)*a6;
        current->g = a7;
    } else if (*index == -1) {
        (void)slot; /* the system's instance: not ours */
        current->m = (int)*a3;
        current->qe = a4;
        current->ge = a6;
    }
}

void update(void **slot, double *time) {
    tie_t *h = *slot;
    (void)time;
    double p[3] = {0, 0, 0};
    if (h->node > 1)
        for (int i = 0; i < 3; ++i) p[i] = h->q[6 * h->node - 6 + i];
    for (int e = 0; e < 3; ++e) {
        double x = h->q[e];
        for (int j = 0; j < 3; ++j) x += h->amat[e + 3 * j] * p[j];
        h->geq[e] = x - h->qe[e];
        body_node_gradient(h->amat, p, h->node, h->n, e, h->g + (size_t)e * h->n);
        /* System gradient, m rows x 3 columns. */
        double *cole = h->ge + (size_t)e * h->m;
        for (int r = 0; r < h->m; ++r) cole[r] = 0.0;
        cole[e] = -1.0;
    }
}
