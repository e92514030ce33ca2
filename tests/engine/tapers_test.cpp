#include "engine/frame_geometry.h"
#include "engine/savitzky_golay.h"
#include "engine/tapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// ---- an independent computation of the Slepian sequences ----
//
// The Slepian sequences of length N and half-bandwidth W are the eigenvectors of the N x N
// concentration matrix A[i][j] = sin(2 pi W (i - j)) / (pi (i - j)), A[i][i] = 2W; the eigenvalue
// is the share of the sequence's energy inside the band |f| < W. Here A is diagonalised by the
// cyclic Jacobi method, which has nothing in common with the tridiagonal route of the tapers.

std::vector<double> concentrationMatrix(int N, double W)
{
    std::vector<double> a(static_cast<size_t>(N) * N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const int d = i - j;
            a[static_cast<size_t>(i) * N + j] =
                d == 0 ? 2 * W : std::sin(2 * std::numbers::pi * W * d) / (std::numbers::pi * d);
        }
    return a;
}

// Eigenvalues (descending) and eigenvectors (columns of v, same order) of a symmetric matrix.
void jacobi(std::vector<double> a, int n, std::vector<double>& values, std::vector<std::vector<double>>& vectors)
{
    std::vector<double> v(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i) * n + i] = 1.0;
    auto A = [&](int i, int j) -> double& { return a[static_cast<size_t>(i) * n + j]; };
    auto V = [&](int i, int j) -> double& { return v[static_cast<size_t>(i) * n + j]; };
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                off += A(i, j) * A(i, j);
        if (off < 1e-30)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (std::abs(A(p, q)) < 1e-300)
                    continue;
                const double theta = (A(q, q) - A(p, p)) / (2 * A(p, q));
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = A(k, p), akq = A(k, q);
                    A(k, p) = c * akp - s * akq;
                    A(k, q) = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = A(p, k), aqk = A(q, k);
                    A(p, k) = c * apk - s * aqk;
                    A(q, k) = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = V(k, p), vkq = V(k, q);
                    V(k, p) = c * vkp - s * vkq;
                    V(k, q) = s * vkp + c * vkq;
                }
            }
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) { return A(x, x) > A(y, y); });
    values.clear();
    vectors.clear();
    for (int k : order) {
        values.push_back(A(k, k));
        std::vector<double> col(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            col[static_cast<size_t>(i)] = V(i, k);
        vectors.push_back(col);
    }
}

// Share of a sequence's energy inside |f| < W.
double concentration(const float* v, int N, double W)
{
    const std::vector<double> a = concentrationMatrix(N, W);
    double num = 0, den = 0;
    for (int i = 0; i < N; ++i) {
        den += static_cast<double>(v[i]) * v[i];
        for (int j = 0; j < N; ++j)
            num += static_cast<double>(v[i]) * a[static_cast<size_t>(i) * N + j] * v[j];
    }
    return num / den;
}

TEST(Tapers, MatchTheEigenvectorsOfTheConcentrationProblem)
{
    for (const int N : {16, 64, 129}) {
        SCOPED_TRACE(N);
        const double W = 1.5 / N;
        std::vector<double> values;
        std::vector<std::vector<double>> vectors;
        jacobi(concentrationMatrix(N, W), N, values, vectors);

        std::vector<float> tapers(static_cast<size_t>(N) * 4);
        ASSERT_TRUE(Dpss(N, 4, 1.5, tapers.data()));
        for (int k = 0; k < 4; ++k) {
            const float* t = tapers.data() + static_cast<size_t>(k) * N;
            const auto& ref = vectors[static_cast<size_t>(k)];
            // Same direction (either sign) and the same values to float precision; the reference
            // has unit norm, the taper unit RMS.
            double dot = 0;
            for (int i = 0; i < N; ++i)
                dot += t[i] * ref[static_cast<size_t>(i)];
            EXPECT_NEAR(std::abs(dot) / std::sqrt(static_cast<double>(N)), 1.0, 1e-6) << "taper " << k;
            for (int i = 0; i < N; ++i)
                ASSERT_NEAR(t[i] / std::sqrt(static_cast<double>(N)), (dot > 0 ? 1 : -1) * ref[static_cast<size_t>(i)], 5e-8)
                    << "taper " << k << " sample " << i;
            EXPECT_NEAR(concentration(t, N, W), values[static_cast<size_t>(k)], 1e-6) << "taper " << k;
        }
        // For NW = 1.5 the first two sequences keep almost all their energy in the band.
        EXPECT_GT(values[0], 0.998);
        EXPECT_GT(values[1], 0.96);
        EXPECT_LT(values[3], values[2]);
    }
}

TEST(Tapers, PairIsOrthonormalSymmetricAndSigned)
{
    for (const int N : {3, 4, 44, 409, 512, 1000, 1024, 40000}) {
        SCOPED_TRACE(N);
        const TaperPairPtr pair = BuildTapers(N);
        ASSERT_TRUE(pair);
        ASSERT_EQ(pair->Length(), N);
        const auto& a = pair->first;
        const auto& b = pair->second;
        double aa = 0, bb = 0, ab = 0;
        for (int i = 0; i < N; ++i) {
            aa += static_cast<double>(a[i]) * a[i];
            bb += static_cast<double>(b[i]) * b[i];
            ab += static_cast<double>(a[i]) * b[i];
        }
        EXPECT_NEAR(aa / N, 1.0, 1e-5);
        EXPECT_NEAR(bb / N, 1.0, 1e-5);
        EXPECT_NEAR(ab / N, 0.0, 1e-5);
        for (int i = 0; i < N; ++i) {
            ASSERT_NEAR(a[i], a[N - 1 - i], 1e-4) << i;
            ASSERT_NEAR(b[i], -b[N - 1 - i], 1e-4) << i;
            ASSERT_GT(a[i], 0.0f) << i;  // the first taper is positive
        }
        EXPECT_GE(a[2], 0.0f);
        EXPECT_GE(b[2], 0.0f);
        // The first taper peaks in the middle.
        EXPECT_NEAR(*std::max_element(a.begin(), a.end()), a[static_cast<size_t>(N / 2)], 1e-4);
    }
}

TEST(Tapers, LongWindowsKeepTheirConcentration)
{
    // The concentrations of the pair hardly depend on the length: a long window reaches those of
    // the dense solution of a short one (0.99889 and 0.96861 for NW = 1.5).
    const int shortN = 129;
    std::vector<double> values;
    std::vector<std::vector<double>> vectors;
    jacobi(concentrationMatrix(shortN, 1.5 / shortN), shortN, values, vectors);
    const int N = 3000;
    const TaperPairPtr pair = BuildTapers(N);
    ASSERT_TRUE(pair);
    EXPECT_NEAR(concentration(pair->first.data(), N, 1.5 / N), values[0], 1e-5);
    EXPECT_NEAR(concentration(pair->second.data(), N, 1.5 / N), values[1], 1e-4);
}

TEST(Tapers, ShortAndInvalidWindows)
{
    EXPECT_EQ(BuildTapers(0), nullptr);
    EXPECT_EQ(BuildTapers(-3), nullptr);
    const TaperPairPtr one = BuildTapers(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->first, std::vector<float>{1.0f});
    EXPECT_EQ(one->second, std::vector<float>{0.0f});  // a one-point window has no second taper
    const TaperPairPtr two = BuildTapers(2);
    ASSERT_TRUE(two);
    EXPECT_NEAR(two->first[0], 1.0f, 1e-6);
    EXPECT_NEAR(two->first[1], 1.0f, 1e-6);
    EXPECT_NEAR(two->second[1], 1.0f, 1e-6);
    EXPECT_NEAR(two->second[0], -1.0f, 1e-6);

    float out[16] = {};
    EXPECT_FALSE(Dpss(0, 1, 1.5, out));
    EXPECT_FALSE(Dpss(4, 5, 1.5, out));
    EXPECT_FALSE(Dpss(4, 0, 1.5, out));
    EXPECT_FALSE(Dpss(4, 2, 0.0, out));
    EXPECT_FALSE(Dpss(4, 2, std::nan(""), out));
    EXPECT_EQ(out[0], 0.0f);
}

TEST(MultiTaper, RebuildingLeavesPairsHeldByEnginesUnchanged)
{
    CKX_MultiTaper& set = TheMultiTaper();
    EXPECT_EQ(&set, &TheMultiTaper());
    ASSERT_TRUE(BuildTaperTable(409));
    EXPECT_EQ(set.Length(), 409);
    const TaperPairPtr held = set.Tapers();
    ASSERT_TRUE(held);
    const std::vector<float> firstBefore = held->first;
    const TaperPairPtr same = BuildTapers(409);
    EXPECT_EQ(held->first, same->first);
    EXPECT_EQ(held->second, same->second);
    // The table holds four tapers, the pair first.
    ASSERT_EQ(set.Table().size(), 4u * 409);
    EXPECT_TRUE(std::equal(held->first.begin(), held->first.end(), set.Table().begin()));
    EXPECT_TRUE(std::equal(held->second.begin(), held->second.end(), set.Table().begin() + 409));
    EXPECT_GE(set.Table()[2 * 409 + 2], 0.0f);
    EXPECT_GE(set.Table()[3 * 409 + 2], 0.0f);

    ASSERT_TRUE(BuildTaperTable(1024));
    EXPECT_EQ(set.Length(), 1024);
    EXPECT_EQ(held->Length(), 409);
    EXPECT_EQ(held->first, firstBefore);
    set.Clear();
    EXPECT_EQ(set.Length(), 0);
    EXPECT_EQ(set.Tapers(), nullptr);
    EXPECT_EQ(held->first, firstBefore);

    set.Allocate(10);
    EXPECT_EQ(set.Length(), 10);
    EXPECT_EQ(set.Tapers()->second, std::vector<float>(10, 0.0f));
    EXPECT_FALSE(BuildTaperTable(0));
    EXPECT_EQ(set.Length(), 0);
    ASSERT_TRUE(BuildTaperTable(409));
}

// ---- Savitzky-Golay coefficients ----

TEST(SavitzkyGolay, QuadraticSmoothingOverFiveAndSevenPoints)
{
    float c5[6] = {};
    ASSERT_TRUE(SavitzkyGolay(c5, 5, 2, 2, 0, 2));
    const float want5[5] = {17.f / 35, 12.f / 35, -3.f / 35, -3.f / 35, 12.f / 35};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c5[i + 1], want5[i], 1e-6) << i + 1;

    float c7[8] = {};
    ASSERT_TRUE(SavitzkyGolay(c7, 7, 3, 3, 0, 2));
    // Wrap-around order: centre, left 1..3, right 3..1.
    const float want7[7] = {7.f / 21, 6.f / 21, 3.f / 21, -2.f / 21, -2.f / 21, 3.f / 21, 6.f / 21};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(c7[i + 1], want7[i], 1e-6) << i + 1;
}

TEST(SavitzkyGolay, CoefficientsReproducePolynomialsOfTheirOrder)
{
    // Applied to samples of a polynomial of order m, the smoothing coefficients give its value at
    // offset 0 and the derivative coefficients its first derivative there.
    const struct {
        int np, nl, nr, ld, m;
    } cases[] = {{5, 2, 2, 0, 2}, {9, 4, 4, 0, 4}, {6, 4, 1, 0, 3}, {7, 3, 3, 1, 2}, {12, 5, 6, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.np << "," << c.nl << "," << c.nr << "," << c.ld << "," << c.m);
        std::vector<float> coef(static_cast<size_t>(c.np) + 1, 99.0f);
        ASSERT_TRUE(SavitzkyGolay(coef.data(), c.np, c.nl, c.nr, c.ld, c.m));
        // p(k) = 0.7 - 1.3 k + 0.4 k^2 ... up to order m.
        const double pc[5] = {0.7, -1.3, 0.4, 0.05, -0.01};
        auto p = [&](int k) {
            double v = 0, pw = 1;
            for (int j = 0; j <= c.m; ++j, pw *= k)
                v += pc[j] * pw;
            return v;
        };
        double sum = 0;
        for (int k = -c.nl; k <= c.nr; ++k)
            sum += coef[static_cast<size_t>(((c.np - k) % c.np) + 1)] * p(k);
        EXPECT_NEAR(sum, c.ld == 0 ? pc[0] : pc[1], 2e-4);
    }
}

TEST(SavitzkyGolay, BadArgumentsAreRefused)
{
    const struct {
        int np, nl, nr, ld, m;
    } cases[] = {
        {4, 2, 2, 0, 2},   // fewer points than the window
        {5, -1, 2, 0, 2},  // negative side
        {5, 2, -1, 0, 2},
        {5, 2, 2, 3, 2},   // derivative beyond the order
        {3, 1, 1, 0, 3},   // order beyond the points
        {5, 2, 2, -1, 2},
    };
    for (const auto& c : cases) {
        float coef[16] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        EXPECT_FALSE(SavitzkyGolay(coef, c.np, c.nl, c.nr, c.ld, c.m)) << c.np << "," << c.nl << "," << c.nr;
        EXPECT_EQ(coef[1], 5.0f);
    }
}

}  // namespace

TEST(MultiTaper, TheDataWindowIsTakenAsTheAnalysisTakesIt)
{
    // One rule fits the data window to a transform: at least one sample, at most its points.
    const struct {
        int window, transform, taken;
    } cases[] = {{409, 1024, 409}, {1024, 1024, 1024}, {1500, 1024, 1024}, {0, 1024, 1},
                 {-5, 1024, 1}, {700, 512, 512}, {300, 512, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(frame_geometry::DataWindow(c.window, c.transform), c.taken) << c.window;
    // The program's taper set is made for the window the analysis takes.
    ASSERT_TRUE(BuildTaperTable(1500));
    EXPECT_EQ(TheMultiTaper().Length(), frame_geometry::kTransformPoints);
    EXPECT_EQ(TheMultiTaper().Tapers()->first, BuildTapers(frame_geometry::kTransformPoints)->first);
    ASSERT_TRUE(BuildTaperTable(409));
}
