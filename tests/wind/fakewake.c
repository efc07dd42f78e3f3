/* A stand-in for the wake-deficit library. It reads the downstream positions x_k from the
 * parameter file "wake-vel-inparam.dat" (line 10: their count; lines 11 on: one each) and
 * writes for position k the file "u-deriv-r.datk" with the analytic profile
 *     u(r) = 1 - 0.4 exp(-r^2) / (1 + x_k/10),   du/dr = 0.8 r exp(-r^2) / (1 + x_k/10)
 * on r = 0, 0.01, ..., 3, then "u-deriv-r.dat", which the program waits for.
 *
 * A file "fakewake-mode.txt" in the working folder changes what it does: "silent" writes
 * nothing, "broken" spoils the third data row of every result file, "numbered" writes the
 * profile of file k with 1 + x_k/10 replaced by k, so that each table tells the file it came
 * from. Built a second time
 * without the procedure, for the test of a library that lacks it. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef FAKEWAKE_EMPTY
void dravik_18(void) {
    char mode[32] = "";
    FILE* m = fopen("fakewake-mode.txt", "r");
    if (m) {
        if (!fgets(mode, sizeof mode, m)) mode[0] = '\0';
        fclose(m);
    }
    if (strncmp(mode, "silent", 6) == 0) return;
    const int broken = strncmp(mode, "broken", 6) == 0;
    const int numbered = strncmp(mode, "numbered", 8) == 0;

    FILE* in = fopen("wake-vel-inparam.dat", "r");
    if (!in) return;
    char line[512];
    double x[1000];
    int count = 0;
    for (int l = 1; fgets(line, sizeof line, in); ++l) {
        if (l == 10) count = atoi(line);
        if (l > 10 && l <= 10 + count && l - 11 < 1000) x[l - 11] = atof(line);
    }
    fclose(in);
    for (int k = 1; k <= count && k <= 1000; ++k) {
        char name[64];
        snprintf(name, sizeof name, "u-deriv-r.dat%d", k);
        FILE* out = fopen(name, "w");
        if (!out) continue;
        const double c = numbered ? (double)k : 1.0 + x[k - 1] / 10.0;
        fprintf(out, "#%10d\n", 301);
        for (int i = 0; i <= 300; ++i) {
            const double r = 0.01 * i, g = exp(-r * r);
            if (broken && i == 2)
                fprintf(out, "  %.15e  not-a-number  %.15e\n", r, 0.8 * r * g / c);
            else
                fprintf(out, "  %.15e  %.15e  %.15e\n", r, 1.0 - 0.4 * g / c, 0.8 * r * g / c);
        }
        fclose(out);
    }
    FILE* done = fopen("u-deriv-r.dat", "w");
    if (done) {
        fputs("# all positions\n", done);
        fclose(done);
    }
}
#else
int fakewake_without_procedure = 1;
#endif
