#pragma once
// Savitzky-Golay smoothing and derivative coefficients.

// Coefficients of the least-squares polynomial of order m over the offsets -nl to nr, for the
// derivative of order ld (0: smoothing), in wrap-around order in c[1..np] (c must hold np + 1
// values; c[0] is not used): c[1] for offset 0, c[2] to c[nl + 1] for offsets -1 to -nl, and
// c[nl + 2] to c[np] for offsets nr down to 1. The other elements of c[1..np] are 0.
// False (c untouched) when np < nl + nr + 1, nl < 0, nr < 0, ld < 0, m < 0, ld > m, nl + nr < m,
// or the normal equations are singular. Arithmetic in single precision.
bool SavitzkyGolay(float* c, int np, int nl, int nr, int ld, int m);
