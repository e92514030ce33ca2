/*
 * Computes Savitzky-Golay filter weights by fitting a polynomial of order m by least squares to nl
 * points left and nr points right of a point. c receives the weights that give that polynomial's
 * x^ld coefficient; for ld 0 that is the smoothed value. The normal-equation matrix is built from
 * sums of powers of the offsets, then factored by luDecompose and solved by luSolve against the
 * unit vector at ld. c is 1-based, c[1] .. c[np], in wrap-around order.
 */
#include "engine/savitzky_golay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// LU decomposition with partial pivoting of the n x n matrix a (row-major), in place; a zero pivot
// is replaced by a tiny value. False when a row is all zeros (singular).
bool luDecompose(std::vector<float>& a, int n, std::vector<int>& index)
{
    constexpr float kTiny = 1.0e-20f;
    std::vector<float> scale(static_cast<size_t>(n));
    auto at = [&](int r, int c) -> float& { return a[static_cast<size_t>(r * n + c)]; };
    for (int i = 0; i < n; ++i) {
        float big = 0.0f;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(at(i, j)));
        if (big == 0.0f)
            return false;
        // Each row's scale is 1 over its largest magnitude, so pivots are compared by their size
        // relative to their own row.
        scale[static_cast<size_t>(i)] = 1.0f / big;
    }
    index.assign(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = at(i, j);
            for (int k = 0; k < i; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        float big = 0.0f;
        int imax = j;
        for (int i = j; i < n; ++i) {
            float sum = at(i, j);
            for (int k = 0; k < j; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            const float merit = scale[static_cast<size_t>(i)] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < n; ++k)
                std::swap(at(imax, k), at(j, k));
            // Row j has moved to imax, so its scale moves with it, and index[j] records the swap
            // for luSolve.
            scale[static_cast<size_t>(imax)] = scale[static_cast<size_t>(j)];
        }
        index[static_cast<size_t>(j)] = imax;
        // A zero pivot becomes kTiny, so the division below goes on for a singular matrix.
        if (at(j, j) == 0.0f)
            at(j, j) = kTiny;
        if (j != n - 1) {
            const float inv = 1.0f / at(j, j);
            for (int i = j + 1; i < n; ++i)
                at(i, j) *= inv;
        }
    }
    return true;
}

void luSolve(const std::vector<float>& a, int n, const std::vector<int>& index, std::vector<float>& b)
{
    auto at = [&](int r, int c) { return a[static_cast<size_t>(r * n + c)]; };
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int ip = index[static_cast<size_t>(i)];
        float sum = b[static_cast<size_t>(ip)];
        b[static_cast<size_t>(ip)] = b[static_cast<size_t>(i)];
        // first marks the first nonzero entry of b, and the sums start there, skipping the zeros
        // ahead of it.
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= at(i, j) * b[static_cast<size_t>(j)];
        } else if (sum != 0.0f) {
            first = i;
        }
        b[static_cast<size_t>(i)] = sum;
    }
    // Back substitution with the upper factor. The lower factor's diagonal is 1 and is never
    // stored.
    for (int i = n - 1; i >= 0; --i) {
        float sum = b[static_cast<size_t>(i)];
        for (int j = i + 1; j < n; ++j)
            sum -= at(i, j) * b[static_cast<size_t>(j)];
        b[static_cast<size_t>(i)] = sum / at(i, i);
    }
}

}  // namespace

bool SavitzkyGolay(float* c, int np, int nl, int nr, int ld, int m)
{
    // The window np must be at least nl + nr + 1, ld no higher than m, and there must be at least
    // m + 1 points for the fit to be determined. c must hold np + 1 floats.
    if (!c || nl < 0 || nr < 0 || ld < 0 || m < 0 || np < nl + nr + 1 || ld > m || nl + nr < m)
        return false;
    const int n = m + 1;
    // Normal equations: element (i, j) is the sum over the offsets k of k^(i + j).
    std::vector<float> a(static_cast<size_t>(n * n), 0.0f);
    for (int p = 0; p <= 2 * m; ++p) {
        // Offset 0 adds 0^0 = 1, and only to the sum of power 0.
        float sum = p == 0 ? 1.0f : 0.0f;
        for (int k = 1; k <= nr; ++k)
            sum += std::pow(static_cast<float>(k), static_cast<float>(p));
        for (int k = 1; k <= nl; ++k)
            sum += std::pow(static_cast<float>(-k), static_cast<float>(p));
        // Every (i, j) with i + j = p and both in [0, m] gets this sum. Example: m 2 and p 3 give
        // span 1, which fills (1, 2) and (2, 1).
        const int span = std::min(p, 2 * m - p);
        for (int d = -span; d <= span; d += 2)
            a[static_cast<size_t>(((p + d) / 2) * n + (p - d) / 2)] = sum;
    }
    std::vector<int> index;
    if (!luDecompose(a, n, index))
        return false;
    std::vector<float> b(static_cast<size_t>(n), 0.0f);
    b[static_cast<size_t>(ld)] = 1.0f;
    luSolve(a, n, index, b);

    for (int i = 1; i <= np; ++i)
        c[i] = 0.0f;
    for (int k = -nl; k <= nr; ++k) {
        // The fitted polynomial's value at offset k.
        float sum = b[0];
        float power = 1.0f;
        for (int j = 1; j <= m; ++j) {
            power *= static_cast<float>(k);
            sum += b[static_cast<size_t>(j)] * power;
        }
        // Offset k goes to slot (np - k) % np + 1. Example: for np 5 and nl = nr = 2, c[1] .. c[5]
        // hold offsets 0, -1, -2, 2, 1.
        c[((np - k) % np) + 1] = sum;
    }
    return true;
}
