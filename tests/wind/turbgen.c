/* A stand-in for the turbulence-generator library of the Mann boxes: it writes a known field
 * at exactly the offsets the program reads. Component c, plane i, lateral index j, vertical
 * index k (all 0-based) get 1000 c + 100 i + 10 j + k + 10000 gamma. Built a second time
 * without the procedure, for the test of a library that lacks it. */
#ifndef TURBGEN_EMPTY
void DoTheSimulationP(float lx, float ly, float lz, int nx, int ny, int nz, int hfc, float alfaeps, float L,
                      float gamma, int seed, float* out) {
    (void)lx; (void)ly; (void)lz; (void)hfc; (void)alfaeps; (void)L; (void)seed;
    for (long c = 0; c < 3; ++c)
        for (long i = 0; i < nx; ++i)
            for (long j = 0; j < ny; ++j)
                for (long k = 0; k < nz; ++k)
                    out[(4 * c * nx + 4 * i) * ny * nz + 2 * j * ny + k] =
                        (float)(1000 * c + 100 * i + 10 * j + k) + 10000.0f * gamma;
}
#else
int turbgen_without_procedure = 1;
#endif
