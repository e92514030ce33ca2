// The Hodrick-Prescott smoothers against a dense solution of the same equations, and the
// smoothed feature and adaptive threshold curves of an analysis.
#include "feature_test_util.h"

#include <cmath>
#include <random>

using namespace fx;

namespace {

// (I + lambda D'D) t = y solved densely with partial pivoting in long double.
std::vector<double> DenseTrend(const std::vector<float>& y, double lambda)
{
    const int n = static_cast<int>(y.size());
    // An augmented matrix with n rows and n + 1 columns; the last column is the right-hand side y.
    std::vector<std::vector<long double>> a(static_cast<size_t>(n), std::vector<long double>(static_cast<size_t>(n) + 1, 0));
    // D'D from its definition: rows of D are [1 -2 1] at columns r, r + 1, r + 2.
    for (int r = 0; r + 2 < n; ++r) {
        const int c[3] = {r, r + 1, r + 2};
        const long double w[3] = {1, -2, 1};
        // Each row of D adds lambda times the outer product of w; for n = 3 that gives the
        // diagonal lambda * (1, 4, 1), and fewer than three points add nothing.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[static_cast<size_t>(c[i])][static_cast<size_t>(c[j])] += lambda * w[i] * w[j];
    }
    // Adds the identity and copies y into the right-hand side.
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i)][static_cast<size_t>(i)] += 1;
        a[static_cast<size_t>(i)][static_cast<size_t>(n)] = y[static_cast<size_t>(i)];
    }
    // Gauss-Jordan elimination: each column pivots on the largest magnitude at or below the
    // diagonal, then is cleared in every other row, leaving a diagonal system.
    for (int col = 0; col < n; ++col) {
        int best = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[static_cast<size_t>(r)][static_cast<size_t>(col)]) > std::fabs(a[static_cast<size_t>(best)][static_cast<size_t>(col)]))
                best = r;
        // Whole rows are swapped, right-hand side included.
        std::swap(a[static_cast<size_t>(col)], a[static_cast<size_t>(best)]);
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const long double f = a[static_cast<size_t>(r)][static_cast<size_t>(col)] / a[static_cast<size_t>(col)][static_cast<size_t>(col)];
            // Columns before col are already zero in the pivot row, so the update starts at col.
            for (int k = col; k <= n; ++k)
                a[static_cast<size_t>(r)][static_cast<size_t>(k)] -= f * a[static_cast<size_t>(col)][static_cast<size_t>(k)];
        }
    }
    std::vector<double> t(static_cast<size_t>(n));
    // The matrix is now diagonal, so each unknown is its right-hand side divided by its pivot.
    for (int i = 0; i < n; ++i)
        t[static_cast<size_t>(i)] = static_cast<double>(a[static_cast<size_t>(i)][static_cast<size_t>(n)] / a[static_cast<size_t>(i)][static_cast<size_t>(i)]);
    return t;
}

// A deterministic random walk (steps of standard deviation 3) plus noise of standard deviation 10,
// the same for the same seed.
std::vector<float> RandomCurve(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0, 10);
    std::vector<float> y(static_cast<size_t>(n));
    double walk = 0;
    for (float& v : y) {
        walk += d(gen) * 0.3;
        v = static_cast<float>(walk + d(gen));
    }
    return y;
}

} // namespace

TEST(HodrickPrescott, TrendSolvesTheSmoothingEquations)
{
    CKX_FeatureCalc calc;
    for (int n : {6, 7, 31, 120}) {
        for (double lambda : {0.0, 1.0, 100.0, 5000.0, 5.0e7}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " lambda " << lambda);
            // Seeding by n gives each length its own curve, and the same curve for every lambda.
            const std::vector<float> y = RandomCurve(n, static_cast<unsigned>(n));
            const std::vector<double> want = DenseTrend(y, lambda);
            std::vector<double> trend(static_cast<size_t>(n)), cycle(static_cast<size_t>(n));
            std::vector<float> trendF(static_cast<size_t>(n));
            // The last argument selects the trend (1) or the cycle, y minus trend (0); a return of
            // 0 means solved.
            ASSERT_EQ(calc.SmoothTrend(y.data(), n, lambda, trend.data(), 1), 0);
            ASSERT_EQ(calc.SmoothTrend(y.data(), n, lambda, cycle.data(), 0), 0);
            ASSERT_EQ(calc.SmoothTrendF(y.data(), n, lambda, trendF.data(), 1), 0);
            double sumY = 0, sumT = 0, scale = 1;
            for (float v : y)
                scale = std::max(scale, std::fabs(static_cast<double>(v)));
            for (size_t i = 0; i < y.size(); ++i) {
                EXPECT_NEAR(trend[i], want[i], 1e-6 * (1 + std::fabs(want[i])));
                EXPECT_NEAR(cycle[i], y[i] - want[i], 1e-6 * (1 + std::fabs(want[i])));
                // The single-precision variant substitutes back from rounded values: its error
                // grows along the curve.
                EXPECT_NEAR(trendF[i], want[i], 1e-6 * scale * n);
                sumY += y[i];
                sumT += trend[i];
            }
            // The trend keeps the curve's mean.
            EXPECT_NEAR(sumT, sumY, 1e-6 * n * 10);
            // With lambda 0 the system is the identity, so the copy must be exact.
            if (lambda == 0) {
                for (size_t i = 0; i < y.size(); ++i)
                    EXPECT_EQ(trendF[i], y[i]);
            }
        }
    }
}

// A straight line has a second difference of zero, so t = y solves the equations for any lambda.
TEST(HodrickPrescott, StraightLinesAreTheirOwnTrend)
{
    CKX_FeatureCalc calc;
    std::vector<float> y(200);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 3.5f + 0.25f * static_cast<float>(i);
    std::vector<double> t(200);
    ASSERT_EQ(calc.SmoothTrend(y.data(), 200, 1.0e6, t.data(), 1), 0);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR(t[i], y[i], 1e-6);
}

TEST(HodrickPrescott, ShortCurvesAndZeroPivotsAreRefused)
{
    CKX_FeatureCalc calc;
    const std::vector<float> y = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> out(7, -9.0);
    // Too short: return code 1 and the output left as it was.
    EXPECT_EQ(calc.SmoothTrend(y.data(), 5, 10.0, out.data(), 1), 1);
    for (double v : out)
        EXPECT_EQ(v, -9.0); // untouched
    EXPECT_EQ(calc.SmoothTrend(y.data(), 6, 10.0, out.data(), 1), 0);
    // lambda -1 makes the first pivot 1 + lambda = 0: the output holds a copy of the input.
    std::vector<float> outF(7, -9.0f);
    // Only one row of D touches column 0, so the first diagonal is 1 + lambda; at -1 that is a
    // zero pivot and return code 3.
    EXPECT_EQ(calc.SmoothTrendF(y.data(), 7, -1.0, outF.data(), 1), 3);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ(outF[i], y[i]);
}

namespace {

class Thresholds : public EngineTest {
protected:
    // Starts a run with room for n + 1 frames, writes the feature into the amplitude array, and
    // marks n frames as done.
    void Prepare(CKX_FeatureCalc& calc, const std::vector<float>& feature)
    {
        const int n = static_cast<int>(feature.size());
        ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, n + 1));
        calc.frame = n;
        for (int i = 0; i < n; ++i)
            calc.amplitude[static_cast<size_t>(i)] = feature[static_cast<size_t>(i)];
        // The curves as a run that asks for them has them.
        calc.AllocThresholdCurves();
    }
    void Set(bool smooth, bool adapt, double hp_small, double hp_big)
    {
        // Feature 0 is the amplitude array, where Prepare writes the curve.
        SegmentationSet& s = option->seg_active;
        s.pri_segmented_feature = 0;
        // The threshold in dB is (125 - deriv_thresh) * 0.8: (125 - 100) * 0.8 = 20.
        s.deriv_thresh = 100; // 20 dB
        s.smooth_feature = smooth;
        s.adapt_thresh = adapt;
        // hp_small is the lambda for smoothing the feature and hp_big the lambda for the adaptive
        // threshold, as the tests below compare.
        s.hp_small = hp_small;
        s.hp_big = hp_big;
    }
};

} // namespace

TEST_F(Thresholds, NineFramesAreLeftAlone)
{
    Set(true, true, 100, 1000);
    CKX_FeatureCalc calc;
    Prepare(calc, RandomCurve(9, 3));
    // A value the computation would not write, so any change to the array shows.
    std::fill(calc.smoothed_feature.begin(), calc.smoothed_feature.end(), 7.0f);
    calc.AdaptiveThresholds();
    for (float v : calc.smoothed_feature)
        EXPECT_EQ(v, 7.0f);
    for (double v : calc.adaptive_threshold)
        EXPECT_EQ(v, 0.0);
}

TEST_F(Thresholds, WithoutSmoothingTheCurveIsTheFeature)
{
    // With smoothing off, hp_small 5000 has no effect.
    Set(false, false, 5000, 1000);
    const std::vector<float> y = RandomCurve(300, 4);
    CKX_FeatureCalc calc;
    Prepare(calc, y);
    calc.AdaptiveThresholds();
    for (int i = 0; i < 300; ++i) {
        const size_t I = static_cast<size_t>(i);
        EXPECT_EQ(calc.smoothed_feature[I], y[I]);
        EXPECT_FLOAT_EQ(static_cast<float>(calc.feature_minus_threshold[I]), y[I] - 20.0f);
        EXPECT_EQ(calc.adaptive_threshold[I], 20.0);
    }
}

TEST_F(Thresholds, SmoothingFollowsTheTrendOfTheFeature)
{
    Set(true, false, 5000, 1000);
    const std::vector<float> y = RandomCurve(300, 5);
    CKX_FeatureCalc calc;
    Prepare(calc, y);
    calc.AdaptiveThresholds();
    const std::vector<double> want = DenseTrend(y, 5000);
    for (size_t i = 0; i < 300; ++i) {
        // Looser than the double tolerance, since the smoothed curve is stored as float.
        EXPECT_NEAR(calc.smoothed_feature[i], want[i], 1e-3);
        EXPECT_NEAR(calc.feature_minus_threshold[i], calc.smoothed_feature[i] - 20.0, 1e-4);
    }
}

TEST_F(Thresholds, AdaptiveThresholdKeepsTheSliderAsItsMean)
{
    for (double lambda : {10.0, 1.0e4, 5.0e7}) {
        SCOPED_TRACE(lambda);
        // Smoothing off, so only hp_big, the threshold's lambda, matters.
        Set(false, true, 0, lambda);
        const std::vector<float> y = RandomCurve(500, 6);
        CKX_FeatureCalc calc;
        Prepare(calc, y);
        calc.AdaptiveThresholds();
        double sum = 0;
        for (size_t i = 0; i < 500; ++i)
            sum += calc.adaptive_threshold[i];
        EXPECT_NEAR(sum / 500, 20.0, 1e-3);
        for (size_t i = 0; i < 500; ++i)
            EXPECT_NEAR(calc.feature_minus_threshold[i],
                        calc.smoothed_feature[i] - calc.adaptive_threshold[i], 1e-4);
    }
    // A flat feature gives a flat threshold at the slider's value.
    Set(true, true, 100, 1.0e6);
    CKX_FeatureCalc flat;
    Prepare(flat, std::vector<float>(400, 33.0f));
    flat.AdaptiveThresholds();
    for (size_t i = 0; i < 400; ++i)
        EXPECT_NEAR(flat.adaptive_threshold[i], 20.0, 1e-4);
}

TEST_F(Thresholds, SegmentationUsesTheCurves)
{
    // A feature slowly rising from 0 to 60 dB (mean about 31 dB) with two 10-dB bumps, and a
    // threshold of 37 dB. Fixed, it marks the whole last part of the file; adaptive (the trend
    // of the feature, shifted to a mean of 37 dB) it marks the bumps only.
    const int n = 600;
    std::vector<float> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        y[static_cast<size_t>(i)] = 60.0f * i / n;
        if ((i >= 250 && i < 290) || (i >= 450 && i < 490))
            y[static_cast<size_t>(i)] += 10;
    }
    // No minimum stop duration and no continuity pass, so the marks depend on the threshold alone.
    option->min_stop_dur = 0;
    option->continuity_on = false;
    for (bool adapt : {false, true}) {
        // A lambda of 1e8 makes the threshold's trend nearly a straight line through the ramp.
        Set(false, adapt, 0, 1.0e8);
        // 125 - 37 / 0.8 = 78.75, which maps back to (125 - 78.75) * 0.8 = 37 dB.
        option->seg_active.deriv_thresh = 125 - 37 / 0.8f;
        CKX_FeatureCalc calc;
        Prepare(calc, y);
        // FinishRun computes the curves and the segmentation from them.
        calc.FinishRun();
        int sound = 0;
        for (int i = 1; i < n; ++i)
            sound += calc.sound_frames[static_cast<size_t>(i)];
        EXPECT_EQ(calc.sound_frames[280], 1);
        EXPECT_EQ(calc.sound_frames[470], 1);
        // At frame 380 the ramp is 38 dB: above the fixed 37, but below an adaptive threshold
        // lying about 6 dB above the ramp (37 minus a mean of about 31).
        EXPECT_EQ(calc.sound_frames[380], adapt ? 0 : 1);
        EXPECT_EQ(calc.sound_frames[550], adapt ? 0 : 1);
        if (adapt) {
            // Adaptive: only the 80 bump frames and a few near them; fixed: every frame past about
            // 370 plus part of the first bump.
            EXPECT_LT(sound, 120);
        } else {
            EXPECT_GT(sound, 200);
        }
    }
}
