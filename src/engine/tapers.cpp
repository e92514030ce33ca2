/*
 * Computes Slepian tapers: a symmetric tridiagonal matrix is built, its smallest eigenvalues are
 * found one by one by bisection on Sturm counts, and each eigenvector comes from inverse iteration
 * kept orthogonal to those found before. Dpss scales each vector so its squares sum to N and
 * writes them one after another. BuildTapers returns the first two as a shared pair.
 * CKX_MultiTaper keeps four in a flat table plus the first two as a pair. BuildTaperTable rebuilds
 * the single process-wide instance for the data window of an FFT size.
 */
#include "engine/tapers.h"

#include "engine/frame_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Machine precision assumed by the eigenvalue search and the absolute tolerance of the eigenvalues.
constexpr double kMachinePrecision = 1.25e-15;
constexpr double kEigenTolerance = 1e-13;

// The symmetric tridiagonal matrix whose eigenvectors are the Slepian sequences of length N, signs
// reversed so the most concentrated sequences belong to the smallest eigenvalues.
// diag[i]: diagonal; off[i] (i >= 1): the element between rows i - 1 and i; off2 = off squared.
struct Tridiagonal {
    std::vector<double> diag;
    std::vector<double> off;
    std::vector<double> off2;
    double norm = 0;  // a bound of the matrix norm (largest Gershgorin radius plus diagonal)
    double lower = 0; // Gershgorin bounds of the spectrum
    double upper = 0;

    // W is the bandwidth per sample, NW / N. Example N = 4: t runs 1.5, 0.5, -0.5, -1.5, and
    // off[1..3] are -1.5, -2, -1.5. off[0] stays 0.
    Tridiagonal(int N, double W)
        : diag(static_cast<size_t>(N)), off(static_cast<size_t>(N), 0.0), off2(static_cast<size_t>(N), 0.0)
    {
        const double c = std::cos(2.0 * std::numbers::pi * W);
        for (int i = 0; i < N; ++i) {
            const double t = (N - 1) / 2.0 - i;
            diag[static_cast<size_t>(i)] = -c * t * t;
            if (i > 0) {
                off[static_cast<size_t>(i)] = -static_cast<double>(i) * static_cast<double>(N - i) / 2.0;
                off2[static_cast<size_t>(i)] = off[static_cast<size_t>(i)] * off[static_cast<size_t>(i)];
            }
        }
        lower = diag[0];
        upper = diag[0];
        // Each row's Gershgorin radius adds its link to the row before (off[i]) and to the row
        // after (off[i + 1]). Because off[0] is 0, row 0 counts only its link to row 1.
        for (int i = 0; i < N; ++i) {
            const double r = std::abs(off[static_cast<size_t>(i)])
                             + (i + 1 < N ? std::abs(off[static_cast<size_t>(i + 1)]) : 0.0);
            lower = std::min(lower, diag[static_cast<size_t>(i)] - r);
            upper = std::max(upper, diag[static_cast<size_t>(i)] + r);
        }
        norm = std::max(std::abs(lower), std::abs(upper));
    }

    int size() const { return static_cast<int>(diag.size()); }

    // Number of eigenvalues below x (Sturm sequence of the LDL^T factors of T - xI).
    int countBelow(double x) const
    {
        // A pivot closer to zero than pivmin becomes a tiny negative value. This avoids division
        // by zero and counts that pivot as below x. The number of negative pivots equals the
        // number of eigenvalues below x.
        const double pivmin = std::max(norm, 1.0) * kMachinePrecision * kMachinePrecision;
        int count = 0;
        double q = diag[0] - x;
        if (std::abs(q) < pivmin)
            q = -pivmin;
        if (q < 0)
            ++count;
        const int n = size();
        for (int i = 1; i < n; ++i) {
            q = diag[static_cast<size_t>(i)] - x - off2[static_cast<size_t>(i)] / q;
            if (std::abs(q) < pivmin)
                q = -pivmin;
            if (q < 0)
                ++count;
        }
        return count;
    }

    // The k-th smallest eigenvalue (k from 0) by bisection.
    double eigenvalue(int k) const
    {
        // The bracket is widened past the Gershgorin bounds so the k-th eigenvalue lies strictly
        // inside. Each step keeps countBelow(lo) <= k < countBelow(hi).
        double lo = lower - kEigenTolerance - norm * kMachinePrecision;
        double hi = upper + kEigenTolerance + norm * kMachinePrecision;
        for (int iter = 0; iter < 400; ++iter) {
            if (hi - lo <= 2.0 * kMachinePrecision * (std::abs(lo) + std::abs(hi)) + kEigenTolerance)
                break;
            const double mid = 0.5 * (lo + hi);
            // Stops once the midpoint no longer falls strictly between lo and hi, since floating
            // point cannot halve the bracket further.
            if (mid <= lo || mid >= hi)
                break;
            if (countBelow(mid) > k)
                hi = mid;
            else
                lo = mid;
        }
        return 0.5 * (lo + hi);
    }

    // The eigenvector of eigenvalue lambda by inverse iteration on T - lambda I (Gaussian
    // elimination with partial pivoting), kept orthogonal to the vectors found before.
    std::vector<double> eigenvector(double lambda, const std::vector<std::vector<double>>& previous) const
    {
        const int n = size();
        const size_t N = static_cast<size_t>(n);
        std::vector<double> u1(N), u2(N, 0.0), u3(N, 0.0), mult(N, 0.0);
        std::vector<uint8_t> swapped(N, 0);
        const double tiny = std::max(norm, 1.0) * kMachinePrecision;

        // Factor T - lambda I = P L U; U has the diagonal u1 and two superdiagonals u2, u3.
        double u = diag[0] - lambda;
        double v = n > 1 ? off[1] : 0.0;
        for (size_t i = 1; i < N; ++i) {
            const double sub = off[i];
            const double a = diag[i] - lambda;
            const double sup = i + 1 < N ? off[i + 1] : 0.0;
            if (std::abs(sub) > std::abs(u)) {
                swapped[i] = 1;
                const double m = u / sub;
                mult[i] = m;
                u1[i - 1] = sub;
                u2[i - 1] = a;
                u3[i - 1] = sup;
                u = v - m * a;
                v = -m * sup;
            } else {
                // lambda is an eigenvalue, so the matrix is nearly singular. A zero pivot is
                // replaced by tiny so the solve stays finite while still growing strongly along
                // the wanted eigenvector.
                if (u == 0.0)
                    u = tiny;
                const double m = sub / u;
                mult[i] = m;
                u1[i - 1] = u;
                u2[i - 1] = v;
                u3[i - 1] = 0.0;
                u = a - m * v;
                v = sup;
            }
        }
        u1[N - 1] = u == 0.0 ? tiny : u;
        for (size_t i = 0; i < N; ++i)
            if (u1[i] == 0.0)
                u1[i] = tiny;

        // A start vector with components along every eigenvector, symmetric and antisymmetric.
        std::vector<double> x(N);
        // A fixed-seed linear congruential generator makes the tapers reproducible from run to
        // run. Every component lies in [1, 2).
        uint32_t seed = 12345u;
        for (size_t i = 0; i < N; ++i) {
            seed = seed * 1664525u + 1013904223u;
            x[i] = 1.0 + static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
        }
        // Subtracts the projection on each earlier vector, which are already unit length, then
        // normalises. An all-zero vector stays zero.
        auto orthonormalise = [&](std::vector<double>& y) {
            for (const auto& p : previous) {
                double dot = 0;
                for (size_t i = 0; i < N; ++i)
                    dot += y[i] * p[i];
                for (size_t i = 0; i < N; ++i)
                    y[i] -= dot * p[i];
            }
            double ss = 0;
            for (double value : y)
                ss += value * value;
            const double s = ss > 0 ? 1.0 / std::sqrt(ss) : 0.0;
            for (double& value : y)
                value *= s;
        };
        orthonormalise(x);

        std::vector<double> y(N);
        // Each of at most 8 passes solves (T - lambda I) y = x with the stored factors: a forward
        // pass replays the swaps and multipliers, then back substitution uses u1, u2 and u3.
        for (int iter = 0; iter < 8; ++iter) {
            y = x;
            for (size_t i = 1; i < N; ++i) {
                if (swapped[i])
                    std::swap(y[i - 1], y[i]);
                y[i] -= mult[i] * y[i - 1];
            }
            for (size_t k = N; k-- > 0;) {
                double s = y[k];
                if (k + 1 < N)
                    s -= u2[k] * y[k + 1];
                if (k + 2 < N)
                    s -= u3[k] * y[k + 2];
                y[k] = s / u1[k];
            }
            orthonormalise(y);
            // Converged when the direction no longer changes (either sign).
            double dot = 0;
            for (size_t i = 0; i < N; ++i)
                dot += x[i] * y[i];
            x.swap(y);
            // Checked only from the second pass on. The first pass compares against the arbitrary
            // start vector.
            if (iter > 0 && std::abs(std::abs(dot) - 1.0) < 1e-15)
                break;
        }
        return x;
    }
};

// Flips the taper so its element 2 is not negative. Example: for N = 2 the probe is element 1; for
// N = 1 it is element 0.
void applySignRule(float* taper, int N)
{
    const int probe = std::min(2, N - 1);
    if (taper[probe] < 0)
        for (int i = 0; i < N; ++i)
            taper[i] = -taper[i];
}

// K (at most N) tapers with the sign rule; the missing ones of a too-short window stay zero.
std::vector<float> signedTapers(int N, int K)
{
    // Tapers are stored one after another, N floats each. Example N = 1, K = 4: one taper is
    // computed and the other three stay zero.
    std::vector<float> out(static_cast<size_t>(N) * static_cast<size_t>(K), 0.0f);
    const int computed = std::min(K, N);
    Dpss(N, computed, kTaperBandwidth, out.data());
    for (int k = 0; k < computed; ++k)
        applySignRule(out.data() + static_cast<size_t>(k) * static_cast<size_t>(N), N);
    return out;
}

}  // namespace

bool Dpss(int N, int K, double NW, float* output)
{
    // K may not exceed N, which is why signedTapers caps the count before calling.
    if (N < 1 || K < 1 || K > N || !(NW > 0) || !std::isfinite(NW) || !output)
        return false;
    const Tridiagonal t(N, NW / N);
    std::vector<std::vector<double>> vectors;
    vectors.reserve(static_cast<size_t>(K));
    // Eigenvalues are taken in ascending order. Each vector is made orthogonal to all earlier
    // ones, so the order matters.
    for (int k = 0; k < K; ++k)
        vectors.push_back(t.eigenvector(t.eigenvalue(k), vectors));
    for (int k = 0; k < K; ++k) {
        const auto& v = vectors[static_cast<size_t>(k)];
        double ss = 0;
        for (double value : v)
            ss += value * value;
        // Scales each taper so its squares sum to N. Example N = 4: the squares sum to 4, an RMS
        // of 1.
        const double scale = ss > 0 ? std::sqrt(static_cast<double>(N) / ss) : 0.0;
        float* out = output + static_cast<size_t>(k) * static_cast<size_t>(N);
        for (int i = 0; i < N; ++i)
            out[i] = static_cast<float>(v[static_cast<size_t>(i)] * scale);
    }
    return true;
}

TaperPairPtr BuildTapers(int N)
{
    if (N < 1)
        return nullptr;
    // For N = 1 the second taper is all zeros.
    const std::vector<float> two = signedTapers(N, 2);
    auto pair = std::make_shared<CKX_TaperPair>();
    pair->first.assign(two.begin(), two.begin() + N);
    pair->second.assign(two.begin() + N, two.end());
    return pair;
}

void CKX_MultiTaper::Clear()
{
    tapers_.reset();
    table_.clear();
}

// Gives zero-filled storage of the same shape Build produces: two tapers of N and a table of 4N.
void CKX_MultiTaper::Allocate(int N)
{
    Clear();
    if (N < 1)
        return;
    auto pair = std::make_shared<CKX_TaperPair>();
    pair->first.assign(static_cast<size_t>(N), 0.0f);
    pair->second.assign(static_cast<size_t>(N), 0.0f);
    tapers_ = pair;
    table_.assign(4 * static_cast<size_t>(N), 0.0f);
}

bool CKX_MultiTaper::Build(int N)
{
    Clear();
    if (N < 1)
        return false;
    // The table keeps all four tapers. The pair copies the first two.
    std::vector<float> table = signedTapers(N, 4);
    auto pair = std::make_shared<CKX_TaperPair>();
    pair->first.assign(table.begin(), table.begin() + N);
    pair->second.assign(table.begin() + N, table.begin() + 2 * N);
    tapers_ = pair;
    table_ = std::move(table);
    return true;
}

CKX_MultiTaper& TheMultiTaper()
{
    // A function-local static: one instance, created on the first call and shared by every caller.
    static CKX_MultiTaper instance;
    return instance;
}

bool BuildTaperTable(int fftWindow)
{
    // A window size below 1 leaves the shared instance empty. Otherwise the taper length comes
    // from frame_geometry::DataWindow.
    if (fftWindow < 1) {
        TheMultiTaper().Clear();
        return false;
    }
    return TheMultiTaper().Build(frame_geometry::DataWindow(fftWindow));
}
