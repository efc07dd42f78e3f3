/* A blade-data library for the tests: small fixed tables, every value exact in single
 * precision, handed out column by column (stride 8 bytes between rows, lower bounds 1).
 * Built without BLADELIB_LAYOUT it has no "getaedata_set" and its beam-section positions
 * turn back; with BLADELIB_EMPTY its layout has no rows. */
#include "aero/bladedata_library.h"

static void describe(ardvane_table_descriptor* d, double* table, int rows) {
    d->base = table;
    d->row_stride = (int32_t)sizeof(double);
    d->row_lower = 1;
    d->column_stride = (int32_t)(rows * sizeof(double));
    d->column_lower = 1;
}

/* Two profile tables: thickness 20 (lifting) and 100 (a cylinder). */
static double pc1[3 * 4] = {-180, 0, 180, /* cl */ 0, 0.5, 0, /* cd */ 0.25, 0.015625, 0.25, /* cm */ 0, -0.125, 0};
static double pc2[3 * 4] = {-180, 0, 180, 0, 0, 0, 0.5, 0.5, 0.5, 0, 0, 0};

int getpcdata_nset(void) { return 2; }

void getpcdata_set(int* table, double* thickness, int* rows, ardvane_table_descriptor* d) {
    *rows = 3;
    *thickness = *table == 1 ? 20.0 : 100.0;
    describe(d, *table == 1 ? pc1 : pc2, 3);
}

#if defined(BLADELIB_LAYOUT) && defined(BLADELIB_EMPTY)
/* A layout without rows: the row count and the table are left as the caller set them. */
void getaedata_set(int* rows, ardvane_table_descriptor* d) {
    (void)rows;
    (void)d;
}
#elif defined(BLADELIB_LAYOUT)
/* Radius, chord, thickness, pc set: the last radius 60, one pc set written 1.25. */
static double ae[4 * 4] = {0, 15, 30, 60, 3, 2.5, 2, 1, 100, 60, 40, 20, 1.0, 1.25, 1.0, 1.0};
void getaedata_set(int* rows, ardvane_table_descriptor* d) {
    *rows = 4;
    describe(d, ae, 4);
}
#endif

/* Centre line: x, y, z, twist [deg]. */
static double c2[4 * 4] = {0, 0, 0, 0.5, 0, 0, 0, 0, 0, 20, 40, 60, 0, 90, 45, -30};
void blade_c2def(int* rows, ardvane_table_descriptor* d) {
    *rows = 4;
    describe(d, c2, 4);
}

/* Beam-section table: 3 stations of 19 columns; column 1 the curve position (to 60),
 * column 17 the structural pitch in degrees, the others 100 c + station. */
static double st[3 * 19];
void getstructure_set(int* rows, ardvane_table_descriptor* d) {
    for (int c = 1; c <= 19; ++c)
        for (int i = 1; i <= 3; ++i) st[(c - 1) * 3 + (i - 1)] = 100.0 * c + i;
#ifdef BLADELIB_LAYOUT
    st[0] = 0, st[1] = 30, st[2] = 60;
#else
    st[0] = 0, st[1] = 30, st[2] = 20; /* the partial build: positions that turn back */
#endif
    st[16 * 3 + 0] = 0, st[16 * 3 + 1] = 90, st[16 * 3 + 2] = -45;
    *rows = 3;
    describe(d, st, 3);
}
