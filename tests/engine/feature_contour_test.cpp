// Contour points, their labels and the continuity features, on derivative rows drawn by the
// test.
#include "feature_test_util.h"

#include "engine/wav_iterator.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>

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
        ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, n + 1));
        rows_.assign(static_cast<size_t>(n) + 1, std::vector<float>(256, 0.0f));
        for (int f = 0; f <= n; ++f) {
            calc.entropy[static_cast<size_t>(f)] = -1;
            calc.mean_frequency[static_cast<size_t>(f)] = 0;
        }
    }

    // Hands the rows to the engine frame by frame, as the frame computation does, and runs
    // the continuity pass. The largest value is 100, so the rows are their own percentages.
    void Run(CKX_FeatureCalc& calc)
    {
        const int n = static_cast<int>(rows_.size()) - 1;
        for (int f = 1; f <= n; ++f) {
            std::copy(rows_[static_cast<size_t>(f)].begin(), rows_[static_cast<size_t>(f)].end(), calc.deriv_row);
            calc.deriv_row[200] = 100;
            calc.AddDerivativeRow(f);
            calc.frame = f;
        }
        calc.CalcContinuity(n, 250);
    }

    // A frequency trace in frame f at bin k: the derivative turns from + to - across k.
    void Trace(int f, int k)
    {
        std::vector<float>& row = rows_[static_cast<size_t>(f)];
        row[static_cast<size_t>(k - 1)] = -50;
        row[static_cast<size_t>(k)] = 100;
        row[static_cast<size_t>(k + 1)] = -100;
        row[static_cast<size_t>(k + 2)] = 50;
    }

    std::vector<std::vector<float>> rows_;
};

} // namespace

TEST_F(Contours, ShortFilesHaveNoContours)
{
    for (int n : {1, 4, 6}) {
        CKX_FeatureCalc calc;
        Prepare(calc, n);
        for (int f = 1; f <= n; ++f)
            Trace(f, 50);
        Run(calc);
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
        Trace(f, 50);
    Run(calc);
    for (int f = 0; f < n; ++f) {
        SCOPED_TRACE(f);
        const bool on = f >= 10 && f <= 39;
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(calc.ContourMapRow(f)[k], on && k == 50 ? 1 : 0) << k;
        // Its duration: last frame - first frame.
        EXPECT_EQ(calc.continuity_t[static_cast<size_t>(f)], on ? 29 : 0);
        EXPECT_EQ(calc.continuity_f[static_cast<size_t>(f)], 0);
        // The first frame of a new best contour has a negative slope value, the frames that
        // follow it at the same bin 1.
        EXPECT_EQ(calc.slope[static_cast<size_t>(f)], on ? (f == 10 ? -1 : 1) : 0);
    }
}

TEST_F(Contours, TheTableStopsAtExactlyTenPointsPerFrameCuttingTheLastContourPartWay)
{
    // Steady traces 5 bins apart over the same frames: one contour each, labelled by bin, each
    // with one point per frame. The contour table takes the points in label order up to
    // exactly 10 x frames of them: the contours before the cap are whole, the one the cap falls
    // in keeps the points before it (its duration is theirs), the later ones have none
    // (duration 0). Every point still counts in its frame's mean duration.
    struct Case {
        int frames;  // the analysis's frames (the cap is 10 x this)
        int first, length;
        int traces;
    };
    const Case cases[] = {
        {40, 5, 30, 20},  // 600 points: 13 contours whole, the 14th cut after 10 points
        {50, 5, 40, 14},  // 560 points: 12 whole, the 13th cut after 20 points
        {30, 5, 20, 15},  // 300 points: the cap falls at a contour's end, all whole
        {30, 5, 20, 16},  // 320 points: 15 whole, the 16th has none
        {60, 5, 30, 10},  // 300 points, under the cap of 600: all whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.traces << " traces of " << c.length << " points in "
                                        << c.frames << " frames");
        CKX_FeatureCalc calc;
        Prepare(calc, c.frames);
        for (int f = c.first; f < c.first + c.length; ++f)
            for (int t = 0; t < c.traces; ++t)
                Trace(f, 10 + 5 * t);
        Run(calc);
        // The duration each contour gets from its points taken, in label (bin) order.
        const int cap = 10 * c.frames;
        double sum = 0;
        for (int t = 0; t < c.traces; ++t) {
            const int taken = std::clamp(cap - t * c.length, 0, c.length);
            sum += taken > 0 ? taken - 1 : 0;
        }
        const float expected = static_cast<float>(sum / c.traces);
        for (int f = 0; f < c.frames; ++f) {
            SCOPED_TRACE(f);
            const bool on = f >= c.first && f < c.first + c.length;
            ASSERT_EQ(std::count(calc.ContourMapRow(f), calc.ContourMapRow(f) + 256, 1),
                      on ? c.traces : 0);
            EXPECT_FLOAT_EQ(calc.continuity_t[static_cast<size_t>(f)], on ? expected : 0.0f);
        }
    }
}

TEST_F(Contours, ARisingTraceSpansItsBins)
{
    const int n = 60;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    // One bin up per frame: each point continues the contour of the point diagonally below.
    for (int f = 10; f <= 29; ++f)
        Trace(f, 40 + (f - 10));
    Run(calc);
    for (int f = 10; f <= 29; ++f) {
        EXPECT_EQ(calc.ContourMapRow(f)[40 + (f - 10)], 1) << f;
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
        Trace(f, 30);
    for (int f = 20; f <= 29; ++f)
        Trace(f, 120);
    Run(calc);
    EXPECT_EQ(calc.ContourMapRow(10)[30], 1);
    EXPECT_EQ(calc.ContourMapRow(20)[120], 1);
    EXPECT_EQ(calc.ContourMapRow(59)[30], 1);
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
        rows_[9][static_cast<size_t>(k)] = 50;
        rows_[10][static_cast<size_t>(k)] = 100;
        rows_[11][static_cast<size_t>(k)] = -100;
        rows_[12][static_cast<size_t>(k)] = -50;
    }
    Run(calc);
    for (int f = 0; f < n; ++f)
        for (int k = 55; k < 70; ++k) {
            const bool point = f == 10 && k >= 60 && k <= 62;
            EXPECT_EQ(calc.ContourMapRow(f)[k], point ? 1 : 0) << f << " " << k;
        }
    // One contour over bins 60 .. 62.
    EXPECT_EQ(calc.continuity_f[10], 2);
    EXPECT_EQ(calc.continuity_t[10], 0);
}

TEST_F(Contours, ThresholdFollowsEntropyAndDistanceFromTheMeanFrequency)
{
    // h = |entropy| x threshold / max(1, bins from the mean frequency). A trace of height 100
    // passes when h < 100.
    struct Case {
        int thresh;
        float entropy;
        float mean_bin;
        bool point;
    };
    const Case cases[] = {
        {12, -1, 50, true},     // h = 0.12
        {100, -90, 50, true},   // h = 90 at the mean frequency: 100 > 90 and -100 < -90
        {100, -200, 50, false}, // h = 200
        {100, -200, 40, true},  // 10 bins away: h = 20
        {-50, -5, 50, true},    // negative: any sign change counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thresh << " " << c.entropy << " " << c.mean_bin);
        option->contour_thresh.setPosition(c.thresh);
        CKX_FeatureCalc calc;
        Prepare(calc, 30);
        for (int f = 0; f <= 30; ++f) {
            calc.entropy[static_cast<size_t>(f)] = c.entropy;
            calc.mean_frequency[static_cast<size_t>(f)] = c.mean_bin * calc.bin_width;
        }
        for (int f = 5; f <= 25; ++f)
            Trace(f, 50);
        Run(calc);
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
            Trace(f, 50 + 20 * run);
        Run(calc);
        std::vector<float> slope(calc.slope.begin(), calc.slope.begin() + n);
        if (run == 0)
            first = slope;
        EXPECT_EQ(slope, first) << run;
        EXPECT_EQ(calc.slope[10], -1);
    }
}

TEST_F(Contours, PointsAreThoseOfTheScaledRows)
{
    // Random derivative rows against the points found literally: every row scaled to percent of
    // the largest value (bin 0 and the last frame left as they are), then the four patterns at
    // every frame 3 .. n - 4 and bin from min_freq_bin below min(max_freq_bin, 240).
    const int n = 120;
    std::mt19937 gen(17);
    std::normal_distribution<float> d(0.0f, 1.0f);
    struct Case {
        int thresh;
        float min_bin, max_bin;
    };
    const Case cases[] = {{12, 5, 245}, {0, 5, 245}, {60, 1, 200}, {-30, 1, 245}, {-100, 3, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thresh << " " << c.min_bin << " " << c.max_bin);
        option->contour_thresh.setPosition(c.thresh);
        option->min_freq_bin = c.min_bin;
        option->max_freq_bin = c.max_bin;
        CKX_FeatureCalc calc;
        Prepare(calc, n);
        for (int f = 1; f <= n; ++f) {
            calc.entropy[static_cast<size_t>(f)] = -4 * std::fabs(d(gen));
            calc.mean_frequency[static_cast<size_t>(f)] = std::fabs(d(gen)) * 3000;
            for (int k = 0; k < 256; ++k) {
                // Some exact zeros, some sign runs, a wide range of sizes.
                const float v = d(gen);
                rows_[static_cast<size_t>(f)][static_cast<size_t>(k)] =
                    std::fabs(v) < 0.1f ? 0.0f : v * std::exp(2 * d(gen));
            }
        }
        float largest = 0;
        for (int f = 1; f <= n; ++f)
            for (float v : rows_[static_cast<size_t>(f)])
                largest = std::max(largest, v);
        largest = std::max(largest, 100.0f); // the row feed adds 100 at bin 200
        std::vector<std::vector<float>> D = rows_;
        for (int f = 1; f <= n; ++f)
            D[static_cast<size_t>(f)][200] = 100;
        const double scale = largest * 0.01;
        for (int f = 1; f < n; ++f)
            for (int k = 1; k < 256; ++k)
                D[static_cast<size_t>(f)][static_cast<size_t>(k)] =
                    static_cast<float>(D[static_cast<size_t>(f)][static_cast<size_t>(k)] / scale);
        Run(calc);
        auto at = [&](int f, int k) {
            return k >= 0 && k < 256 ? D[static_cast<size_t>(f)][static_cast<size_t>(k)] : 0.0f;
        };
        int mismatches = 0, points = 0;
        for (int l = 3; l <= n - 4; ++l) {
            const double thr = c.thresh * 0.01;
            for (int k = static_cast<int>(c.min_bin); k < std::min(c.max_bin, 240.0f); ++k) {
                const double dist = std::fabs(k - calc.mean_frequency[static_cast<size_t>(l)] / calc.bin_width);
                const double h = std::fabs(calc.entropy[static_cast<size_t>(l)]) * thr / (dist >= 1 ? dist : 1);
                const double m = at(l, k);
                auto turns = [&](double nb, double o1, double o2) {
                    return nb < -h && m * nb < 0 && o1 * o2 < 0;
                };
                const bool point =
                    m > h && (turns(at(l + 1, k), at(l - 1, k), at(l + 2, k)) ||
                              turns(at(l, k + 1), at(l, k - 1), at(l, k + 2)) ||
                              turns(at(l + 1, k + 1), at(l - 1, k - 1), at(l + 2, k + 2)) ||
                              turns(at(l + 1, k - 1), at(l - 1, k + 1), at(l + 2, k - 2)));
                points += point;
                mismatches += point != (calc.ContourMapRow(l)[k] == 1);
            }
        }
        EXPECT_GT(points, 100);
        EXPECT_EQ(mismatches, 0) << points << " points";
    }
}

namespace {

// A whole-file run reads its windows again where it needs to, and keeps what a frame holds of
// its contour candidates bounded; frames fed by hand keep every candidate with its bound. Both
// give the same points, contours and features.
class BoundedCandidates : public EngineTest {};

TEST_F(BoundedCandidates, TheRunGivesWhatEveryCandidateListedGives)
{
    // 25 s of quiet noise, more candidates than the run lists, then a loud tone whose
    // derivative raises the final scale far above what the noise frames were kept against.
    const int rate = 44100;
    std::vector<float> x = Noise(25 * rate, 300, 11);
    AddInto(x, Harmonics(2 * rate, rate, 900, 4, 20000), 22 * rate);
    QTemporaryDir dir;
    const QString path = dir.filePath("noise_then_tone.wav");
    WriteWave(path, x, rate);

    // The default threshold, and a negative one with which every sign change is a candidate.
    for (int threshold : {12, -20}) {
        SCOPED_TRACE(threshold);
        option->contour_thresh.setPosition(threshold);
        CKX_FeatureCalc run;
        ASSERT_GE(AnalyseWave(run, path), 0);
        EXPECT_GT(run.contour_frames_again, 0);

        // The same windows by hand: 44.1 samples apart on average, as the run reads them.
        CWavIterator reader;
        ASSERT_NE(reader.Open(path), CWavIterator::kOpenFailed);
        std::vector<float> s(static_cast<size_t>(reader.SampleCount()));
        int64_t pos = 0;
        reader.ReadSamples(pos, s.data(), reader.SampleCount());
        const int L = option->FFT_window;
        const int samples = static_cast<int>(s.size());
        CKX_FeatureCalc hand;
        ASSERT_TRUE(hand.BeginRun(option->Snapshot(), static_cast<float>(rate), samples, 0,
                                  CKX_FeatureCalc::MaxFrames(samples, L, option->advance_window) + 1));
        for (int f = 1; f <= run.frames; ++f) {
            const size_t start = static_cast<size_t>(f - 1) * 44 + static_cast<size_t>((f - 1) / 10);
            float* in = hand.WindowInput();
            for (int i = 0; i < L && start + i < s.size(); ++i)
                in[i] = s[start + static_cast<size_t>(i)];
            ASSERT_TRUE(hand.CalcFrame());
            hand.ClearWindowInput();
        }
        hand.FinishRun();
        EXPECT_EQ(hand.contour_frames_again, 0);

        ASSERT_EQ(hand.frames, run.frames);
        const size_t n = static_cast<size_t>(run.frames);
        for (auto member : {&CKX_FeatureCalc::continuity_t, &CKX_FeatureCalc::continuity_f,
                            &CKX_FeatureCalc::slope, &CKX_FeatureCalc::DAS, &CKX_FeatureCalc::amplitude})
            EXPECT_TRUE(std::equal((run.*member).begin(), (run.*member).begin() + n, (hand.*member).begin()));
        ASSERT_EQ(hand.ContourRowCount(), run.ContourRowCount());
        int points = 0;
        for (int f = 0; f < run.ContourRowCount(); ++f) {
            EXPECT_TRUE(std::equal(run.ContourMapRow(f), run.ContourMapRow(f) + 256, hand.ContourMapRow(f))) << f;
            points += static_cast<int>(std::count(run.ContourMapRow(f), run.ContourMapRow(f) + 256, 1));
        }
        EXPECT_GT(points, 1000);
        EXPECT_EQ(hand.best_contour_label, run.best_contour_label);
        ASSERT_EQ(hand.syllables.size(), run.syllables.size());
        for (size_t i = 0; i < run.syllables.size(); ++i) {
            EXPECT_EQ(hand.syllables[i].mean_continuity_t, run.syllables[i].mean_continuity_t);
            EXPECT_EQ(hand.syllables[i].mean_slope, run.syllables[i].mean_slope);
        }
    }
}

} // namespace
