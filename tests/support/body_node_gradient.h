/* For constraint libraries of the tests: column e (0, 1, 2) of the gradient of the global
   position r + A p of a body node, p the node's position in the body frame, with respect to
   the body's n coordinates: the translation, the small rotations of the body frame (rows 4 to
   6: A (e_k x p)) and, for a node beyond the first, the node's own coordinates. */
#ifndef ARDVANE_TEST_BODY_NODE_GRADIENT_H
#define ARDVANE_TEST_BODY_NODE_GRADIENT_H
#include <stddef.h>

static void body_node_gradient(const double *amat, const double p[3], int node, int n, int e,
                               double *col) {
    for (int r = 0; r < n; ++r) col[r] = 0.0;
    col[e] = 1.0;
    for (int k = 0; k < 3; ++k) {
        double c[3] = {0, 0, 0};
        c[(k + 1) % 3] = -p[(k + 2) % 3];
        c[(k + 2) % 3] = p[(k + 1) % 3];
        double v = 0.0;
        for (int j = 0; j < 3; ++j) v += amat[e + 3 * j] * c[j];
        col[3 + k] = v;
    }
    if (node > 1)
        for (int j = 0; j < 3; ++j) col[6 * node - 6 + j] = amat[e + 3 * j];
}

#endif
