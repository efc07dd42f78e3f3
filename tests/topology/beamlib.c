/* A blade-data library that holds one main body only, the uniform 5 m cantilever of
 * tests/models/mbdy_cantilever (the section of beam.st): a straight centre line along the
 * main-body z axis and its beam-section table, both stored row after row (the stride between
 * columns 8 bytes). It has no profile or layout tables. */
#include "aero/bladedata_library.h"

static void describe(ardvane_table_descriptor* d, double* table, int columns) {
    d->base = table;
    d->row_stride = (int32_t)(columns * sizeof(double));
    d->row_lower = 1;
    d->column_stride = (int32_t)sizeof(double);
    d->column_lower = 1;
}

/* Centre line: x, y, z, twist [deg]; rows unevenly spaced. */
static double c2[3][4] = {{0, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 5, 0}};

void blade_c2def(int* rows, ardvane_table_descriptor* d) {
    *rows = 3;
    describe(d, &c2[0][0], 4);
}

/* Beam-section stations: position, m 50 kg/m, mass centre, radii of gyration 0.1 m, shear
 * centre, E 2.1e11 Pa, G 8.1e10 Pa, I 1e-4 m^4 about both axes, torsion constant 2e-4 m^4,
 * shear factors 0.5, area 1e-2 m^2, structural pitch, elastic centre. */
#define STATION(z) {z, 50, 0, 0, 0.1, 0.1, 0, 0, 2.1e11, 8.1e10, 1e-4, 1e-4, 2e-4, 0.5, 0.5, 1e-2, 0, 0, 0}
static double st[3][19] = {STATION(0), STATION(2.5), STATION(5)};

void getstructure_set(int* rows, ardvane_table_descriptor* d) {
    *rows = 3;
    describe(d, &st[0][0], 19);
}
