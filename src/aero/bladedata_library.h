/* Interface of an external blade-data library, for library writers.
 *
 * The program loads the library by file name and looks up these procedures by name; every
 * argument is passed by address. Before each call the program sets the row count (and the
 * thickness) to 0. A table procedure fills the descriptor so that it refers to a table of
 * doubles that the library holds; the program copies the table right after the call and never
 * frees it.
 *
 *   int  getpcdata_nset(void);                          number of profile-coefficient tables
 *   void getpcdata_set(int* table, double* thickness, int* rows, ardvane_table_descriptor* d);
 *                                                       rows x 4: angle [deg], cl, cd, cm
 *   void getaedata_set(int* rows, ardvane_table_descriptor* d);
 *                                                       rows x 4: radius, chord, thickness, pc set
 *   void blade_c2def(int* rows, ardvane_table_descriptor* d);
 *                                                       rows x 4: x, y, z, twist [deg]
 *   void getstructure_set(int* rows, ardvane_table_descriptor* d);
 *                                                       rows x 19: beam-section columns, the
 *                                                       first the curve position, 17 in degrees
 *
 * Element (row i, column c) is the double at
 *   (char*)base + (i - row_lower) * row_stride + (c - column_lower) * column_stride.
 * Rows are numbered from 1 by the program, columns from 1.
 */
#ifndef ARDVANE_BLADEDATA_LIBRARY_H
#define ARDVANE_BLADEDATA_LIBRARY_H

#include <stdint.h>

typedef struct {
    void* base;             /* offset 0: address of the table's storage */
    char unused1[20];       /* offsets 8 .. 27 */
    int32_t row_stride;     /* offset 28: bytes between consecutive rows */
    int32_t row_lower;      /* offset 32: lower bound of the row index */
    int32_t unused2;        /* offset 36 */
    int32_t column_stride;  /* offset 40: bytes between consecutive columns */
    int32_t column_lower;   /* offset 44: lower bound of the column index */
} ardvane_table_descriptor;

#ifdef __cplusplus
static_assert(sizeof(ardvane_table_descriptor) == 48, "the descriptor is 48 bytes");
#else
_Static_assert(sizeof(ardvane_table_descriptor) == 48, "the descriptor is 48 bytes");
#endif

#endif
