// Contour points, their labels and the continuity features, on derivative rows drawn by the
// test.
#include "feature_test_util.h"

#include <cmath>

using namespace fx;

namespace {

class Contours : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        option->contour_thresh.setPosition(12);
        option->contour_biasTB.setPosition(10);
        option->min_freq_bin = 5;
        option->max_freq_bin = 245;
    }

    // An engine of n frames with empty derivative rows, entropy -1 and mean frequency 0.
    void Prepare(CKX_FeatureCalc& calc, int n)
    {
        ASSERT_TRUE(calc.BeginRun(44100, 100000, 0, n + 1));
        calc.frame = n;
        for (int f = 0; f <= n; ++f) {
            calc.entropy[static_cast<size_t>(f)] = -1;
            calc.mean_frequency[static_cast<size_t>(f)] = 0;
        }
    }

    // A frequency trace in frame f at bin k: the derivative turns from + to - across k.
    static void Trace(CKX_FeatureCalc& calc, int f, int k)
    {
        float* row = calc.DerivRow(f);
        row[k - 1] = -5;
        row[k] = 10;
        row[k + 1] = -10;
        row[k + 2] = 5;
    }
};

} // namespace

TEST_F(Contours, ShortFilesHaveNoContours)
{
    for (int n : {1, 4, 6}) {
        CKX_FeatureCalc calc;
        Prepare(calc, n);
        for (int f = 1; f <= n; ++f)
            Trace(calc, f, 50);
        calc.CalcContinuity(n, 250);
        for (int f = 0; f < n; ++f) {
            EXPECT_EQ(calc.continuity_t[static_cast<size_t>(f)], 0);
            EXPECT_EQ(calc.continuity_f[static_cast<size_t>(f)], 0);
            EXPECT_EQ(calc.slope[static_cast<size_t>(f)], 0);
            for (int k = 0; k < 256; ++k)
                EXPECT_EQ(calc.ContourMapRow(f)[k], 0);
        }
    }
}

TEST_F(Contours, ASteadyTraceIsOneContour)
{
    const int n = 60;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    for (int f = 10; f <= 39; ++f)
        Trace(calc, f, 50);
    calc.CalcContinuity(n, 250);
    for (int f = 0; f < n; ++f) {
        SCOPED_TRACE(f);
        const bool on = f >= 10 && f <= 39;
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(calc.ContourMapRow(f)[k], on && k == 50 ? 1 : 0) << k;
        EXPECT_EQ(calc.ContourLabelRow(f)[50], on ? 1 : 0);
        // Its duration: last frame - first frame.
        EXPECT_EQ(calc.continuity_t[static_cast<size_t>(f)], on ? 29 : 0);
        EXPECT_EQ(calc.continuity_f[static_cast<size_t>(f)], 0);
        // The first frame of a new best contour has a negative slope value, the frames that
        // follow it at the same bin 1.
        EXPECT_EQ(calc.slope[static_cast<size_t>(f)], on ? (f == 10 ? -1 : 1) : 0);
    }
}

TEST_F(Contours, ARisingTraceSpansItsBins)
{
    const int n = 60;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    // One bin up per frame: each point continues the contour of the point diagonally below.
    for (int f = 10; f <= 29; ++f)
        Trace(calc, f, 40 + (f - 10));
    calc.CalcContinuity(n, 250);
    for (int f = 10; f <= 29; ++f) {
        EXPECT_EQ(calc.ContourLabelRow(f)[40 + (f - 10)], 1) << f;
        EXPECT_EQ(calc.continuity_t[static_cast<size_t>(f)], 19);
        EXPECT_EQ(calc.continuity_f[static_cast<size_t>(f)], 19);
    }
    // The tracked contour is the best one, so its bin is the best bin and the slope value
    // stays 1 after the first frame.
    EXPECT_EQ(calc.slope[10], -1);
    EXPECT_EQ(calc.slope[20], 1);
}

TEST_F(Contours, SeparateTracesKeepTheirLabelsAndTheBestOneWins)
{
    const int n = 80;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    // A long trace at bin 30 (frames 10..59) and a short one at bin 120 (frames 20..29).
    for (int f = 10; f <= 59; ++f)
        Trace(calc, f, 30);
    for (int f = 20; f <= 29; ++f)
        Trace(calc, f, 120);
    calc.CalcContinuity(n, 250);
    EXPECT_EQ(calc.ContourLabelRow(10)[30], 1);
    EXPECT_EQ(calc.ContourLabelRow(20)[120], 2);
    EXPECT_EQ(calc.ContourLabelRow(59)[30], 1);
    // Mean duration over the frame's points: (49 + 9) / 2 where both are present.
    EXPECT_EQ(calc.continuity_t[15], 49);
    EXPECT_EQ(calc.continuity_t[25], 29);
    // The long trace is the best one throughout, so the slope value stays positive.
    for (int f = 11; f <= 59; ++f)
        EXPECT_EQ(calc.slope[static_cast<size_t>(f)], 1) << f;
}

TEST_F(Contours, AdjacentPointsFormOneNewContour)
{
    const int n = 40;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    // Bins 60..62 turn from + in frame 10 to - in frame 11 (a change over time): three adjacent
    // points in frame 10 with nothing labelled above them, so they start one contour together.
    for (int k = 60; k <= 62; ++k) {
        calc.DerivRow(9)[k] = 5;
        calc.DerivRow(10)[k] = 10;
        calc.DerivRow(11)[k] = -10;
        calc.DerivRow(12)[k] = -5;
    }
    calc.CalcContinuity(n, 250);
    for (int f = 0; f < n; ++f)
        for (int k = 55; k < 70; ++k) {
            const bool point = f == 10 && k >= 60 && k <= 62;
            EXPECT_EQ(calc.ContourLabelRow(f)[k], point ? 1 : 0) << f << " " << k;
        }
    EXPECT_EQ(calc.continuity_f[10], 2);
    EXPECT_EQ(calc.continuity_t[10], 0);
}

TEST_F(Contours, ThresholdFollowsEntropyAndDistanceFromTheMeanFrequency)
{
    // h = |entropy| x threshold / max(1, bins from the mean frequency). A trace of height 10
    // passes when h < 10.
    struct Case {
        int thresh;
        float entropy;
        float mean_bin;
        bool point;
    };
    const Case cases[] = {
        {12, -1, 50, true},     // h = 0.12
        {100, -9, 50, true},    // h = 9 at the mean frequency: 10 > 9 and -10 < -9
        {100, -20, 50, false},  // h = 20
        {100, -20, 40, true},   // 10 bins away: h = 2
        {-50, -5, 50, true},    // negative: any sign change counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thresh << " " << c.entropy << " " << c.mean_bin);
        option->contour_thresh.setPosition(c.thresh);
        CKX_FeatureCalc calc;
        Prepare(calc, 30);
        for (int f = 0; f <= 30; ++f) {
            calc.entropy[static_cast<size_t>(f)] = c.entropy;
            calc.mean_frequency[static_cast<size_t>(f)] = c.mean_bin * option->bin_width;
        }
        for (int f = 5; f <= 25; ++f)
            Trace(calc, f, 50);
        calc.CalcContinuity(30, 250);
        EXPECT_EQ(calc.ContourMapRow(15)[50], c.point ? 1 : 0);
    }
}

TEST_F(Contours, TheSlopeSignStartsFreshWithEveryAnalysis)
{
    const int n = 40;
    CKX_FeatureCalc calc;
    std::vector<float> first;
    for (int run = 0; run < 3; ++run) {
        Prepare(calc, n);
        for (int f = 10; f <= 30; ++f)
            Trace(calc, f, 50 + 20 * run);
        calc.CalcContinuity(n, 250);
        std::vector<float> slope(calc.slope.begin(), calc.slope.begin() + n);
        if (run == 0)
            first = slope;
        EXPECT_EQ(slope, first) << run;
        EXPECT_EQ(calc.slope[10], -1);
    }
}
