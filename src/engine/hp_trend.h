#pragma once
// The Hodrick-Prescott trend of a curve: the t that minimises sum (y - t)^2 + lambda x sum of
// the squared second differences of t, found by solving (I + lambda D'D) t = y with the
// five-band matrix eliminated forward and substituted back, linear in the curve's length.
#include <new>
#include <vector>

namespace hp {

enum Result { Ok = 0, TooShort = 1, NoMemory = 2, ZeroPivot = 3 };

// y: n values; out: n values of type Out. trend 1 writes the trend, 0 the cycle (y - trend).
// Each trend value is rounded to Out as it is found and the substitution goes on from the
// rounded value. n <= 5 gives TooShort and NoMemory leaves out untouched; ZeroPivot leaves
// out holding a copy of y.
template <typename Out>
int Trend(const float* y, int n, double lambda, Out* out, int trend)
{
    if (n <= 5)
        return TooShort;
    std::vector<double> u1, u2, z;
    try {
        u1.assign(static_cast<size_t>(n), 0.0);
        u2.assign(static_cast<size_t>(n), 0.0);
        z.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<Out>(y[i]);

    // Band of row i: main diagonal, the element right of it and the one two to the right.
    auto mainDiag = [&](int i) {
        if (i == 0 || i == n - 1)
            return 1.0 + lambda;
        if (i == 1 || i == n - 2)
            return 1.0 + 5.0 * lambda;
        return 1.0 + 6.0 * lambda;
    };
    auto firstOff = [&](int i) { // element (i, i + 1) = (i + 1, i)
        if (i == 0 || i == n - 2)
            return -2.0 * lambda;
        return -4.0 * lambda;
    };
    const double secondOff = lambda; // element (i, i + 2) = (i + 2, i)

    for (int i = 0; i < n; ++i) {
        double diag = mainDiag(i);
        double right = i + 1 < n ? firstOff(i) : 0.0;
        double rhs = y[i];
        double left1 = i >= 1 ? firstOff(i - 1) : 0.0; // element (i, i - 1)
        if (i >= 2) {
            const double f2 = secondOff; // element (i, i - 2)
            left1 -= f2 * u1[i - 2];
            diag -= f2 * u2[i - 2];
            rhs -= f2 * z[i - 2];
        }
        if (i >= 1) {
            diag -= left1 * u1[i - 1];
            right -= left1 * u2[i - 1];
            rhs -= left1 * z[i - 1];
        }
        if (diag == 0.0)
            return ZeroPivot;
        u1[i] = right / diag;
        u2[i] = i + 2 < n ? secondOff / diag : 0.0;
        z[i] = rhs / diag;
    }
    for (int i = n - 1; i >= 0; --i) {
        double t = z[i];
        if (i + 1 < n)
            t -= u1[i] * z[i + 1];
        if (i + 2 < n)
            t -= u2[i] * z[i + 2];
        z[i] = static_cast<double>(static_cast<Out>(t));
    }
    for (int i = 0; i < n; ++i) {
        const double t = z[i];
        out[i] = trend ? static_cast<Out>(t) : static_cast<Out>(static_cast<double>(y[i]) - t);
    }
    return Ok;
}

} // namespace hp
