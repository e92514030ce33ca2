// Sound detection, syllables and their statistics, bouts, the acceptance of a file, frame
// unpacking, and segmentation of rows of a raw-feature table.
#include "feature_test_util.h"

#include "platform/raw_feature_row.h"

#include <QTemporaryDir>

#include <cmath>
#include <random>

using namespace fx;

namespace {

// Fixture for segmentation without audio: each test builds an engine with Prepare, writes the
// per-frame arrays by hand, then runs the segmentation steps it needs. Frames are indexed from 1,
// as in the file runs.
class Segmentation : public EngineTest {
protected:
    // Continuity is turned off, the frequency range is fixed at 8000 Hz (the range that the pitch
    // slider of the sound test below is scaled by), and sound means amplitude above 20 dB.
    void SetUp() override
    {
        // The base set-up runs first, so the three settings below are applied on top of what it
        // leaves in the option block.
        EngineTest::SetUp();
        option->continuity_on = false;
        option->frequency_range_hz = 8000;
        SegmentByAmplitude(20); // sound: amplitude above 20 dB
    }

    // An engine holding n frames whose per-frame arrays the test fills.
    void Prepare(CKX_FeatureCalc& calc, int n)
    {
        // The run is sized for n + 1 frames so that indices 1..n are valid; sample rate and length
        // are fixed and do not depend on n.
        ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, n + 1));
        // Setting frame to n makes SegmentAll visit frames 1..n-1; the last prepared frame is
        // never segmented.
        calc.frame = n;
    }

    // Frames listed in `sound` get amplitude 30 dB, the others 10 dB.
    static void SetSound(CKX_FeatureCalc& calc, int n, const std::vector<std::pair<int, int>>& runs)
    {
        // Every frame first gets 10 dB, below the 20 dB threshold, so only the listed runs count
        // as sound. Runs are inclusive at both ends: {25, 40} marks 16 frames.
        for (int i = 1; i <= n; ++i)
            calc.amplitude[static_cast<size_t>(i)] = 10;
        for (auto [from, to] : runs)
            for (int i = from; i <= to; ++i)
                calc.amplitude[static_cast<size_t>(i)] = 30;
    }

    // Segments the frames with the block's segmentation as it is now.
    static void SegmentAll(CKX_FeatureCalc& calc)
    {
        // A fresh snapshot is taken, so option changes made after Prepare (min_stop_dur,
        // min_syllable_dur, averaging mode) take effect here. FillBouts then runs the bout pass
        // over the marks that SegmentFrame left.
        calc.SetSegmentation(option->Snapshot());
        for (int N = 1; N < calc.frame; ++N)
            calc.SegmentFrame(N);
        calc.FillBouts();
    }
};

} // namespace

// Checks the single-frame sound test on frame 7 for each primary feature, reversed comparisons,
// and a secondary feature joined by AND or OR.
TEST_F(Segmentation, SoundTestFollowsTheActiveSet)
{
    // Features are chosen by number: 0 amplitude, 1 pitch, 6 entropy, 3 as secondary reads
    // goodness (y goes into calc.goodness). logic 0 means AND and 1 means OR; the lt fields
    // reverse the comparison.
    struct Case {
        const char* name;
        int pri;
        float slider;
        bool pri_lt;
        float x;
        bool sec;
        int sec_feature;
        float sec_slider;
        int sec_lt;
        int logic;
        float y;
        bool expected;
    };
    // Thresholds: amplitude slider 100 -> 20 dB; pitch slider 100 at 8000 Hz -> 1600 Hz;
    // entropy slider 50 -> -3.2; goodness slider 120 -> 180.
    const Case cases[] = {
        {"amplitude above", 0, 100, false, 25, false, 0, 0, 0, 0, 0, true},
        {"amplitude below", 0, 100, false, 15, false, 0, 0, 0, 0, 0, false},
        {"amplitude below, reversed", 0, 100, true, 15, false, 0, 0, 0, 0, 0, true},
        {"amplitude above, reversed", 0, 100, true, 25, false, 0, 0, 0, 0, 0, false},
        {"exactly 0 is silence", 0, 130, false, 0, false, 0, 0, 0, 0, 0, false},
        {"exactly 0 is silence, reversed", 0, 100, true, 0, false, 0, 0, 0, 0, 0, false},
        {"pitch above", 1, 100, false, 2000, false, 0, 0, 0, 0, 0, true},
        {"entropy above", 6, 50, false, -2, false, 0, 0, 0, 0, 0, true},
        {"entropy above, reversed", 6, 50, true, -2, false, 0, 0, 0, 0, 0, false},
        {"unknown feature is amplitude", 12, 100, false, 25, false, 0, 0, 0, 0, 0, true},
        {"AND, secondary fails", 0, 100, false, 25, true, 3, 120, 0, 0, 100, false},
        {"AND, both pass", 0, 100, false, 25, true, 3, 120, 0, 0, 300, true},
        {"OR, primary fails, secondary passes", 0, 100, false, 15, true, 3, 120, 0, 1, 300, true},
        {"OR, both fail", 0, 100, false, 15, true, 3, 120, 0, 1, 100, false},
        {"secondary below", 0, 100, false, 25, true, 3, 120, 1, 0, 100, true},
    };
    // Each case gets a new engine, but the option block is shared, so every segmentation field the
    // cases use is written again each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKX_FeatureCalc calc;
        Prepare(calc, 20);
        // seg_active is the set that Snapshot passes on; the secondary slider is stored in
        // entropy_thresh.
        SegmentationSet& s = option->seg_active;
        s.pri_segmented_feature = c.pri;
        s.deriv_thresh = c.slider;
        s.pri_lt = c.pri_lt;
        s.sec_segmentation = c.sec;
        s.sec_segmented_feature = c.sec_feature;
        s.entropy_thresh = c.sec_slider;
        s.sec_lt = c.sec_lt;
        s.sec_logic = c.logic;
        // SetParameters must come after the settings are written; the engine reads them only from
        // the snapshot.
        calc.SetParameters(option->Snapshot());
        // The value goes into the array the primary feature reads. Feature 12 falls back to the
        // amplitude array, which is what the "unknown feature is amplitude" case relies on.
        auto& primary = c.pri == 1 ? calc.pitch : c.pri == 6 ? calc.entropy : calc.amplitude;
        primary[7] = c.x;
        calc.goodness[7] = c.y;
        // The flag is preset to 1 so that the zero-valued cases can show it left unchanged rather
        // than cleared.
        calc.cur_sound = 1;
        EXPECT_EQ(calc.IsSoundFrame(7), c.expected);
        // A value of exactly 0 leaves the current flag as it was.
        EXPECT_EQ(calc.cur_sound, c.x == 0 ? 1 : c.expected ? 1 : 0);
    }
}

// With min_stop_dur 3, a sound run is followed by 4 tolerance frames, so the 4-frame gap 21..24 is
// covered and the two runs form one syllable.
TEST_F(Segmentation, ShortGapsStayInsideASyllable)
{
    option->min_stop_dur = 3;
    CKX_FeatureCalc calc;
    Prepare(calc, 80);
    // Sound 1..20, a gap of 4, sound 25..40, then silence.
    SetSound(calc, 80, {{1, 20}, {25, 40}});
    // Segmenting frame by frame shows exactly when the syllable closes: after 40 the frames 41..44
    // are tolerance, and frame 45 ends the syllable.
    for (int N = 1; N < 80; ++N) {
        calc.SegmentFrame(N);
        // The syllable ends on the fifth silent frame after frame 40.
        EXPECT_EQ(calc.syllable_number, N >= 45 ? 1 : 0) << N;
    }
    // Marks cover both runs, the gap and the 4 tolerance frames after 40, so frames 1..44 hold 1.
    for (int N = 1; N < 80; ++N)
        EXPECT_EQ(calc.sound_frames[static_cast<size_t>(N)], N <= 44 ? 1 : 0) << N;
    // 36 = 20 + 16 sound frames; the 4 gap frames are not counted in the duration.
    ASSERT_EQ(calc.syllables.size(), 1u);
    EXPECT_EQ(calc.syllables[0].start_on, 2); // the second sound frame
    EXPECT_EQ(calc.syllables[0].duration, 36); // sound frames only
}

// MarkSoundFrames re-marks sound_frames under new settings and touches neither the syllable list
// nor the gap count.
TEST_F(Segmentation, MarkingAgainGivesTheRunsMarksBySettingsAndKeepsTheSyllables)
{
    option->min_stop_dur = 3;
    CKX_FeatureCalc calc;
    Prepare(calc, 80);
    // Sound 1..20, a gap of 4, sound 25..40, then silence.
    SetSound(calc, 80, {{1, 20}, {25, 40}});
    // Reference state from a normal run, compared again after the re-marking.
    SegmentAll(calc);
    // frames must be set because the marks lambda and MarkSoundFrames work up to calc.frames.
    calc.frames = calc.frame;
    const std::vector<uint8_t> run = calc.sound_frames;
    const size_t syllables = calc.syllables.size();
    const int gap = calc.gap_count;

    auto marks = [&calc] {
        std::vector<int> m;
        for (int N = 1; N <= calc.frames; ++N)
            m.push_back(calc.sound_frames[static_cast<size_t>(N)]);
        return m;
    };
    // Expected marks are each sound run plus `tolerance` frames after it. Tolerance is
    // min_stop_dur + 1 in the cases: 3 gives 4, 5 gives 6, 0 gives 1.
    auto expected = [](int tolerance, bool sound) {
        std::vector<int> m;
        for (int N = 1; N <= 80; ++N) {
            const bool loud = sound && ((N >= 1 && N <= 20) || (N >= 25 && N <= 40));
            const bool after =
                sound && ((N > 20 && N <= 20 + tolerance) || (N > 40 && N <= 40 + tolerance));
            m.push_back(loud || after ? 1 : 0);
        }
        return m;
    };
    // At 50 dB no frame of 30 dB is loud, so every mark is 0 and tolerance plays no part.
    const struct {
        const char* what;
        int min_stop_dur;
        float threshold_db;
        int tolerance;
        bool sound;
    } cases[] = {
        {"as the run marked them", 3, 20, 4, true},
        {"a longer tolerance", 5, 20, 6, true},
        {"no tolerance", 0, 20, 1, true},
        {"nothing loud enough", 3, 50, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The value 7 is neither 0 nor 1, so any frame that MarkSoundFrames failed to write would
        // show up in the comparison.
        std::fill(calc.sound_frames.begin() + 1, calc.sound_frames.begin() + 81, uint8_t{7});
        option->min_stop_dur = c.min_stop_dur;
        SegmentByAmplitude(c.threshold_db);
        calc.SetSegmentation(option->Snapshot());
        calc.MarkSoundFrames();
        EXPECT_EQ(marks(), expected(c.tolerance, c.sound));
        // The syllables found and the state of a segmentation going on stay as they were.
        EXPECT_EQ(calc.syllables.size(), syllables);
        EXPECT_EQ(calc.gap_count, gap);
    }
    // Back to the run's own settings; marking again must reproduce the saved marks exactly.
    option->min_stop_dur = 3;
    SegmentByAmplitude(20);
    calc.SetSegmentation(option->Snapshot());
    calc.MarkSoundFrames();
    EXPECT_EQ(calc.sound_frames, run);
}

// A syllable needs more than min_syllable_dur sound frames: the run 3..7 has 5 and makes no
// record, while 20..25 has 6 and does.
TEST_F(Segmentation, SyllablesNeedMoreThanTheShortestDuration)
{
    option->min_syllable_dur = 5;
    CKX_FeatureCalc calc;
    Prepare(calc, 60);
    SetSound(calc, 60, {{3, 7}, {20, 25}});
    SegmentAll(calc);
    // Five frames make no record but count as the longest run; six make one.
    ASSERT_EQ(calc.syllable_number, 1);
    // start_on is the second sound frame, 21 for a run beginning at 20.
    EXPECT_EQ(calc.syllables[0].start_on, 21);
    EXPECT_EQ(calc.syllables[0].duration, 6);
    EXPECT_EQ(calc.max_syll_dur, 6);

    // With only the short run, no syllable is kept, yet max_syll_dur still records its 5 frames.
    CKX_FeatureCalc only;
    Prepare(only, 40);
    SetSound(only, 40, {{3, 7}});
    SegmentAll(only);
    EXPECT_EQ(only.syllable_number, 0);
    EXPECT_EQ(only.max_syll_dur, 5);
}

// Recomputes each packed statistic of one 30-frame syllable from the raw frame values, for plain
// and for goodness-weighted pitch averaging.
TEST_F(Segmentation, SyllableStatisticsMatchAnIndependentComputation)
{
    for (bool simple : {false, true}) {
        SCOPED_TRACE(simple);
        option->simple_pitch_averaging = simple;
        CKX_FeatureCalc calc;
        const int n = 60;
        Prepare(calc, n);
        SetSound(calc, n, {{10, 39}});
        // These three arrays are given n + 10 zero entries, so frames 10..39 can be written and
        // all others read as 0.
        for (auto* v : {&calc.continuity_t, &calc.continuity_f, &calc.DAS})
            v->assign(n + 10, 0.0f);
        // A fixed seed makes the random frame values, and so the test, reproducible.
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 10; i <= 39; ++i) {
            const size_t I = static_cast<size_t>(i);
            calc.amplitude[I] = static_cast<float>(25 + 20 * u(gen));
            calc.pitch[I] = static_cast<float>(400 + 3000 * u(gen));
            calc.goodness[I] = static_cast<float>(500 * u(gen));
            calc.entropy[I] = static_cast<float>(-5 + 4 * u(gen));
            calc.FM[I] = static_cast<float>(80 * u(gen));
            calc.am[I] = static_cast<float>(u(gen) - 0.5);
            calc.mean_frequency[I] = static_cast<float>(1000 + 5000 * u(gen));
            // Principal frequency and DAS are floored to whole numbers; DAS spans -150..150, so
            // some frames fall at or below -100.
            calc.principal_frequency[I] = static_cast<float>(std::floor(20 + 150 * u(gen)));
            calc.continuity_t[I] = static_cast<float>(30 * u(gen));
            calc.continuity_f[I] = static_cast<float>(10 * u(gen));
            calc.DAS[I] = static_cast<float>(std::floor(-150 + 300 * u(gen)));
        }
        SegmentAll(calc);
        ASSERT_EQ(calc.syllable_number, 1);
        const Features& r = calc.syllables[0];

        // Independent sums over frames 10 .. 39.
        const double bw = calc.bin_width;
        // Sixteen slots, of which 11 are used; min and max start at extreme values so that the
        // first frame replaces them.
        double S[16] = {}, Q[16] = {}, mn[16], mx[16];
        for (int k = 0; k < 16; ++k) {
            mn[k] = 1e300;
            mx[k] = -1e300;
        }
        double wsum = 0, wpitch = 0, slopeSum = 0;
        for (int i = 10; i <= 39; ++i) {
            const size_t I = static_cast<size_t>(i);
            // The order here fixes the index k used below: 0 pitch, 1 FM, 2 entropy, 3 goodness, 4
            // am, 5 mean frequency, 6 amplitude, 7 principal frequency, 8 and 9 continuity, 10
            // DAS.
            const double v[] = {calc.pitch[I], calc.FM[I], calc.entropy[I], calc.goodness[I],
                                calc.am[I], calc.mean_frequency[I], calc.amplitude[I],
                                calc.principal_frequency[I], calc.continuity_t[I],
                                calc.continuity_f[I], calc.DAS[I]};
            for (int k = 0; k < 11; ++k) {
                S[k] += v[k];
                Q[k] += v[k] * v[k];
                mn[k] = std::min(mn[k], v[k]);
                mx[k] = std::max(mx[k], v[k]);
            }
            // Goodness-weighted pitch: sum of pitch times goodness, later divided by the sum of
            // goodness.
            wsum += calc.goodness[I];
            wpitch += static_cast<double>(calc.pitch[I]) * calc.goodness[I];
            // The slope sum leaves out DAS values of -100 or below, but its mean is still divided
            // by all 30 frames.
            if (calc.DAS[I] > -100)
                slopeSum += calc.DAS[I];
        }
        const double N = 30;
        // Sample variance with n - 1 in the denominator, e.g. var(1) is (sum of squares - sum^2 /
        // 30) / 29.
        auto var = [&](int k) { return (Q[k] - S[k] * S[k] / N) / (N - 1); };
        // Packed values are truncated and held at the 16-bit limits.
        auto near = [](int16_t got, double want) {
            // A tolerance of 1 allows for truncation in the packing; PackValue applies the same
            // limits as the engine.
            EXPECT_NEAR(got, PackValue<int16_t>(want), 1.0) << want;
        };
        // Duration counts frames 10..39; start_on is again the second sound frame.
        EXPECT_EQ(r.duration, 30);
        EXPECT_EQ(r.start_on, 11);
        near(r.mean_pitch, simple ? S[0] / N : wpitch / wsum);
        near(r.var_pitch, 0.001 * var(0));
        near(r.mean_FM, 10 * S[1] / N);
        near(r.var_FM, var(1));
        near(r.mean_entropy, 100 * S[2] / N);
        near(r.var_entropy, 100 * var(2));
        near(r.mean_goodness_of_pitch, 10 * S[3] / N);
        near(r.var_goodness_of_pitch, 0.01 * var(3));
        // The am field holds the mean of squares (Q), not the mean, scaled by 100000.
        near(r.mean_am2, 100000 * Q[4] / N);
        near(r.var_am, 100000 * var(4));
        near(r.mean_mean_frequency, S[5] / N);
        near(r.var_mean_frequency, 0.001 * var(5));
        near(r.mean_amplitude, 10 * S[6] / N);
        near(r.var_amplitude, var(6));
        // Principal-frequency and frequency-continuity statistics are scaled by the engine's
        // bin_width; the other factors are fixed powers of ten.
        near(r.mean_principal_contour, bw * S[7] / N);
        near(r.mean_continuity_t, 100 * S[8] / N);
        near(r.mean_continuity_f, bw * 100 * S[9] / N);
        near(r.mean_slope, 100 * slopeSum / N);
        near(r.min_pitch, mn[0]);
        near(r.max_pitch, mx[0]);
        near(r.min_FM, 10 * mn[1]);
        near(r.max_FM, 10 * mx[1]);
        near(r.min_entropy, 100 * mn[2]);
        near(r.max_entropy, 100 * mx[2]);
        near(r.min_peakFr, mn[5]);
        near(r.max_peakFr, mx[5]);
        near(r.max_amplitude, mx[6]);
        near(r.min_principal_contour, bw * mn[7]);
        near(r.max_principal_contour, bw * mx[7]);
        near(r.max_continuity_t, 100 * mx[8]);
        near(r.max_continuity_f, bw * 100 * mx[9]);
        near(r.min_slope, 100 * mn[10]);
        near(r.max_slope, 100 * mx[10]);
        // Entropy is negative throughout: its maximum stays below 0.
        EXPECT_LT(r.max_entropy, 0);
    }
}

TEST_F(Segmentation, EdgeCasesOfTheStatistics)
{
    // Weighted pitch with every goodness 0 gives 0.
    {
        // Goodness is never written in this block, so every weight is 0 and the weighted mean
        // pitch comes out 0.
        CKX_FeatureCalc calc;
        Prepare(calc, 40);
        SetSound(calc, 40, {{5, 20}});
        for (int i = 5; i <= 20; ++i)
            calc.pitch[static_cast<size_t>(i)] = 1500;
        SegmentAll(calc);
        ASSERT_EQ(calc.syllable_number, 1);
        EXPECT_EQ(calc.syllables[0].mean_pitch, 0);
    }
    // One frame with min_syllable_dur 0: duration 1, means of half the frame's values,
    // variances over n = 2.
    {
        // min_syllable_dur 0 lets a single sound frame form a syllable; simple averaging makes
        // mean_pitch a plain mean.
        option->min_syllable_dur = 0;
        option->simple_pitch_averaging = true;
        CKX_FeatureCalc calc;
        Prepare(calc, 30);
        SetSound(calc, 30, {{10, 10}});
        calc.pitch[10] = 1000;
        calc.FM[10] = 20;
        SegmentAll(calc);
        ASSERT_EQ(calc.syllable_number, 1);
        const Features& r = calc.syllables[0];
        EXPECT_EQ(r.duration, 1);
        EXPECT_EQ(r.start_on, 10); // its only frame, not a start left from before
        // Each mean is taken over n = 2 with one frame's value: pitch 1000 / 2 = 500, FM 10 * 20 /
        // 2 = 100, amplitude 10 * 30 / 2 = 150.
        EXPECT_EQ(r.mean_pitch, 500);
        EXPECT_EQ(r.mean_FM, 100);
        EXPECT_EQ(r.mean_amplitude, 150);
        EXPECT_EQ(r.var_FM, 200); // (400 - 400 / 2) / 1
        // Both settings are written back because later blocks of this test read the same option
        // block.
        option->min_syllable_dur = 5;
        option->simple_pitch_averaging = false;
    }
    // Values beyond 16 bits are held at the limit instead of wrapping.
    {
        CKX_FeatureCalc calc;
        Prepare(calc, 40);
        SetSound(calc, 40, {{5, 20}});
        for (int i = 5; i <= 20; ++i) {
            // Alternating 100 and 30000 over 16 frames gives a variance near 2.4e8; even at 0.001
            // that is about 238000, above 32767. Goodness 10 keeps the weighted pitch from being
            // 0.
            calc.pitch[static_cast<size_t>(i)] = i % 2 ? 100.0f : 30000.0f;
            calc.goodness[static_cast<size_t>(i)] = 10;
            // 40000 exceeds 32767, so both the mean and the minimum of mean frequency are held at
            // the limit.
            calc.mean_frequency[static_cast<size_t>(i)] = 40000;
        }
        SegmentAll(calc);
        ASSERT_EQ(calc.syllable_number, 1);
        EXPECT_EQ(calc.syllables[0].var_pitch, 32767);
        EXPECT_EQ(calc.syllables[0].mean_mean_frequency, 32767);
        EXPECT_EQ(calc.syllables[0].min_peakFr, 32767);
    }
}

// With bout_stop_frames 7, a silence of 7 or more frames ends a bout and a shorter one does not.
TEST_F(Segmentation, BoutsJoinSyllablesAcrossShortGaps)
{
    option->bout_stop_frames = 7;
    CKX_FeatureCalc calc;
    Prepare(calc, 100);
    // Leading silence of 5 frames (frames 0..4, fewer than 7), a gap of 9 frames, one of
    // 4 frames, and sound to the last frame.
    SetSound(calc, 100, {{5, 20}, {31, 50}, {56, 100}});
    // Set after Prepare but before SegmentAll, whose SetSegmentation picks it up. Tolerance
    // becomes 1 frame, so the marks are 5..21, 31..51 and 56..100.
    option->min_stop_dur = 0;
    SegmentAll(calc);
    // Gap 22..30 is 9 frames and splits the bouts; gap 52..55 is 4 frames and is joined. The
    // leading 5 frames are too few to count as a stop.
    for (int i = 0; i < 100; ++i) {
        // With min_stop_dur 0 each sound run is marked one frame longer.
        const bool inBout = i <= 21 || i >= 31;
        EXPECT_EQ(calc.bout_frames[static_cast<size_t>(i)], inBout ? 1 : 0) << i;
    }
    // The bout running to the last frame is left open by the bout pass.
    EXPECT_EQ(calc.max_bout_dur, 22);
    EXPECT_EQ(calc.bout_run, 69);
}

// FinishRun alone, with no SegmentAll, gives the bout results. It must count the bout that is
// still open at the end, which here is the longest, and set frames from frame.
TEST_F(Segmentation, TheLongestBoutCanBeTheOneRunningToTheEnd)
{
    option->min_stop_dur = 0;
    CKX_FeatureCalc calc;
    Prepare(calc, 100);
    SetSound(calc, 100, {{10, 20}, {40, 100}});
    calc.FinishRun();
    EXPECT_EQ(calc.max_bout_dur, 60);
    EXPECT_EQ(calc.longest_bout_end, 100);
    EXPECT_EQ(calc.frames, 100);
}

// Acceptance needs more syllables than min_syllables_per_file and either max_syll_dur above
// syllable_duration_save or max_bout_dur above bout_duration_save. Both comparisons are strict:
// {1, 300, 100} fails.
TEST_F(Segmentation, FileAcceptanceNeedsSyllablesAndDuration)
{
    struct Case {
        int syllables, syll_dur, bout_dur;
        bool accepted;
    };
    const Case cases[] = {
        {0, 500, 500, false}, {1, 301, 0, true}, {1, 300, 100, false},
        {1, 0, 101, true},    {3, 50, 50, false},
    };
    // More than no syllable, and a syllable longer than 300 frames or a bout longer than 100.
    RunParameters criteria;
    criteria.segmentation.min_syllables_per_file = 0;
    criteria.segmentation.syllable_duration_save = 300;
    criteria.segmentation.bout_duration_save = 100;
    for (const Case& c : cases) {
        CKX_FeatureCalc calc;
        calc.SetParameters(criteria);
        calc.syllable_number = c.syllables;
        calc.max_syll_dur = c.syll_dur;
        calc.max_bout_dur = c.bout_dur;
        EXPECT_EQ(calc.SoundDetected(), c.accepted) << c.syllables << " " << c.syll_dur << " " << c.bout_dur;
    }
    // Two syllables with a minimum of 2 fail, so the syllable count must exceed the minimum.
    option->min_syllables_per_file = 2;
    CKX_FeatureCalc calc;
    calc.SetParameters(option->Snapshot());
    calc.syllable_number = 2;
    calc.max_syll_dur = 1000;
    EXPECT_FALSE(calc.SoundDetected());
}

// Packed frame values are integers: amplitude, FM, goodness and mean frequency amplitude are
// divided by 10; am and entropy by 100.
TEST_F(Segmentation, UnpackedFramesUndoThePacking)
{
    struct Case {
        bool high, low, dynamic;
        double pitch, mean_frequency;
    };
    FrameFeatures r;
    r.amplitude = 345;
    r.am = -12;
    r.mean_frequency = 3000;
    r.pitch = 1200;
    r.entropy = -250;
    r.FM = 456;
    r.goodness = 1500;
    r.mean_frequency_amp = 289;
    // The high range doubles pitch and mean frequency and the low range halves them; when both are
    // set, the doubling applies.
    const Case cases[] = {
        {false, false, false, 1200, 3000},
        {true, false, false, 2400, 6000},
        {false, true, false, 600, 1500},
        {true, true, false, 2400, 6000}, // the high range wins
    };
    for (const Case& c : cases) {
        option->freq_range_high = c.high;
        option->freq_range_low = c.low;
        option->pitch_dynamic = c.dynamic;
        CKX_FeatureCalc calc;
        calc.SetParameters(option->Snapshot());
        calc.UnpackFrame(r);
        EXPECT_FLOAT_EQ(calc.cur_amplitude, 34.5f);
        EXPECT_FLOAT_EQ(calc.cur_am, -0.12f);
        EXPECT_FLOAT_EQ(calc.cur_entropy, -2.5f);
        EXPECT_FLOAT_EQ(calc.cur_FM, 45.6f);
        EXPECT_FLOAT_EQ(calc.cur_goodness, 150.0f);
        EXPECT_FLOAT_EQ(calc.cur_mean_frequency_amp, 28.9f);
        EXPECT_DOUBLE_EQ(calc.cur_pitch, c.pitch);
        EXPECT_FLOAT_EQ(calc.cur_mean_frequency, static_cast<float>(c.mean_frequency));
    }
    // Only dynamic pitch changes from here on; unpacking the same record again with one field
    // altered shows which condition switches pitch to the mean frequency.
    option->freq_range_high = option->freq_range_low = false;
    option->pitch_dynamic = true;
    // Dynamic pitch: low goodness with low entropy, or a pitch above the harmonic bound, takes
    // the mean frequency.
    CKX_FeatureCalc calc;
    calc.SetParameters(option->Snapshot());
    // Packed 500 unpacks to goodness 50, below 100, with entropy -2.5 below -2, so pitch becomes
    // the mean frequency of 3000.
    r.goodness = 500; // 50 < 100, entropy -2.5 < -2
    calc.UnpackFrame(r);
    EXPECT_EQ(calc.cur_pitch, 3000);
    r.goodness = 1500;
    // With goodness back at 150, a pitch of 1900 above the 1800 bound still takes the mean
    // frequency; 1200 below it is kept.
    r.pitch = 1900; // above 1800
    calc.UnpackFrame(r);
    EXPECT_EQ(calc.cur_pitch, 3000);
    r.pitch = 1200;
    calc.UnpackFrame(r);
    EXPECT_EQ(calc.cur_pitch, 1200);
}

// ---------------------------------------------------------------- whole files

namespace {

// Fixture for whole synthetic files at 44.1 kHz with an amplitude threshold of 30 dB; files go
// into a temporary directory owned by the fixture.
class SongFiles : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SegmentByAmplitude(30);
    }
    QString Write(const std::vector<float>& x, const QString& name)
    {
        const QString path = dir_.filePath(name);
        WriteWave(path, x, 44100);
        return path;
    }
    QTemporaryDir dir_;
};

// The syllables of a song.
std::vector<SongPart> SongParts()
{
    // Onsets and lengths in milliseconds.
    const int table[][3] = {{100, 60, 600}, {220, 90, 750}, {360, 40, 500},
                            {450, 120, 650}, {640, 25, 900}, {720, 70, 550}};
    // Milliseconds are turned into samples at 44.1 per ms using integers: 100 ms gives 4410, 25 ms
    // gives 1102. The third column becomes the part's fundamental.
    std::vector<SongPart> parts;
    for (const auto& t : table)
        parts.push_back({t[0] * 441 / 10, t[1] * 441 / 10, static_cast<double>(t[2])});
    return parts;
}

// Exact equality over a subset of the syllable fields: position, duration and several packed
// means, variances and maxima.
bool SameRecords(const Features& a, const Features& b)
{
    return a.start_on == b.start_on && a.duration == b.duration && a.mean_pitch == b.mean_pitch &&
           a.mean_FM == b.mean_FM && a.mean_entropy == b.mean_entropy &&
           a.mean_amplitude == b.mean_amplitude && a.var_pitch == b.var_pitch &&
           a.mean_slope == b.mean_slope && a.max_continuity_t == b.max_continuity_t &&
           a.mean_goodness_of_pitch == b.mean_goodness_of_pitch;
}

} // namespace

// Each syllable of a one-second synthetic song must be found, with its onset, length and pitch
// close to where it was written.
TEST_F(SongFiles, SyllablesOfASyntheticSongAreFoundWhereTheyAre)
{
    const std::vector<SongPart> parts = SongParts();
    const QString path = Write(Song(44100, 44100, parts, 11), "song.wav");
    CKX_FeatureCalc calc;
    // The file must pass the acceptance test on its own, so it has to yield syllables.
    option->accept_all_files = false;
    AnalyseWave(calc, path);
    ASSERT_EQ(calc.syllable_number, static_cast<int>(parts.size()));
    // Frames advance 44.1 samples on average: 1 ms each.
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const Features& r = calc.syllables[i];
        // Samples over 44.1 give milliseconds, which equal frames at the average advance.
        const double onsetMs = parts[i].onset / 44.1;
        const double lengthMs = parts[i].length / 44.1;
        // A window of 409 samples (9.3 ms) sees a syllable from about 7 frames before its
        // onset (the syllable starts at its second sound frame) to about 2 after its end.
        EXPECT_NEAR(r.start_on, onsetMs - 6, 3.0);
        EXPECT_NEAR(r.duration, lengthMs + 8, 3.0);
        EXPECT_NEAR(r.mean_pitch, parts[i].f0, parts[i].f0 * 0.15);
    }
    // Same count as the one-second noise case of the frame-count test.
    EXPECT_EQ(calc.frames, 991);
}

// An engine reused after another file must give the same records as a new one, including after
// analysing the song twice in a row.
TEST_F(SongFiles, TheSameFileAlwaysGivesTheSameRecords)
{
    const QString song = Write(Song(44100, 44100, SongParts(), 12), "song.wav");
    // A file that ends in the middle of loud sound, so that any state kept from it would show.
    std::vector<float> loud = Harmonics(30000, 44100, 800, 5, 9000);
    const QString other = Write(loud, "other.wav");

    CKX_FeatureCalc fresh;
    AnalyseWave(fresh, song);
    CKX_FeatureCalc reused;
    AnalyseWave(reused, other);
    // The test clears the syllable list before each reuse, so the comparison counts only the
    // song's records.
    reused.syllables.clear();
    AnalyseWave(reused, song);
    CKX_FeatureCalc second;
    AnalyseWave(second, other);
    second.syllables.clear();
    AnalyseWave(second, song);
    reused.syllables.clear();
    AnalyseWave(reused, song);

    for (const CKX_FeatureCalc* c : {&reused, &second}) {
        ASSERT_EQ(c->syllables.size(), fresh.syllables.size());
        for (size_t i = 0; i < fresh.syllables.size(); ++i)
            EXPECT_TRUE(SameRecords(c->syllables[i], fresh.syllables[i])) << i;
        EXPECT_EQ(c->frames, fresh.frames);
        // Per-frame marks and slopes must match too, not just the syllable records.
        for (int f = 1; f < fresh.frames; ++f) {
            EXPECT_EQ(c->sound_frames[static_cast<size_t>(f)], fresh.sound_frames[static_cast<size_t>(f)]) << f;
            EXPECT_EQ(c->slope[static_cast<size_t>(f)], fresh.slope[static_cast<size_t>(f)]) << f;
        }
    }
}

// A 150-sample harmonic burst in quiet noise is heard as sound but is far shorter than 30 frames.
TEST_F(SongFiles, AShortBlipMakesNoEmptySyllable)
{
    // One sound run shorter than the shortest syllable and nothing else.
    option->min_syllable_dur = 30;
    std::vector<float> x = Noise(44100 / 2, 3, 9);
    AddInto(x, Harmonics(150, 44100, 700, 4, 8000), 10000);
    CKX_FeatureCalc calc;
    AnalyseWave(calc, Write(x, "blip.wav"));
    // A nonzero longest run shows the blip was detected, while no record, empty or otherwise, is
    // kept.
    EXPECT_GT(calc.max_syll_dur, 0);
    EXPECT_EQ(calc.syllable_number, 0);
    EXPECT_TRUE(calc.syllables.empty());
}

// ---------------------------------------------------------------- raw-feature rows

// The engine loads frames from the values of raw-feature rows: no database is needed.
class RawRows : public ::testing::Test {
protected:
    // Each test gets a newly built option block installed as the global one; the previous pointer
    // is kept for TearDown.
    void SetUp() override
    {
        Toption::taperBuilder = nullptr;
        previous_ = option;
        block_ = std::make_unique<Toption>();
        option = block_.get();
    }
    // The old pointer is restored before the owned block is destroyed.
    void TearDown() override
    {
        option = previous_;
        block_.reset();
    }
    std::unique_ptr<Toption> block_;
    Toption* previous_ = nullptr;
};

// Loads frames from in-memory rows and segments them from the loaded values alone, ignoring
// amplitude left in the engine's arrays.
TEST_F(RawRows, FramesLoadedFromRowsAreSegmentedFromTheirOwnValues)
{
    // 12:30:00.000 is 450000000 tenths of a millisecond; then 1 ms per row.
    // Rows 1..40: amplitude 10 dB, except rows 11..30 at 45 dB.
    std::vector<RawFeatureRow> rows(40);
    for (int i = 1; i <= 40; ++i) {
        RawFeatureRow& r = rows[static_cast<size_t>(i - 1)];
        // Time is in tenths of a millisecond, so a step of 10 is 1 ms per row.
        r.time = 450000000 + 10 * (i - 1);
        r.file_index = 7;
        // Index 0 is amplitude in dB, unscaled; the other values are in packed form, e.g. 455
        // unpacks to FM 45.5, -12 to am -0.12, and 40 to continuity 0.4.
        const double values[] = {i >= 11 && i <= 30 ? 45.0 : 10.0, 30, 2000, 3500, 455, -12,
                                 150, -250, -60, -119, 250, 40};
        std::copy(std::begin(values), std::end(values), r.features);
    }

    option->pitch_dynamic = false;
    option->frequency_range_hz = 8000;
    SegmentationSet& s = option->seg_active;
    s.pri_segmented_feature = 0;
    // The slider-to-dB map matches (125 - slider) * 0.8, as the 100 -> 20 dB pair above also does,
    // so this slider gives a 30 dB threshold.
    s.deriv_thresh = 125 - 30 / 0.8f; // 30 dB
    // Smoothing, the adaptive threshold and the secondary feature are off, so only each row's own
    // amplitude decides sound.
    s.smooth_feature = s.adapt_thresh = s.sec_segmentation = false;

    // An engine whose arrays hold another file: loud everywhere.
    CKX_FeatureCalc calc;
    ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, 100));
    // An amplitude of 80 dB everywhere would make every frame loud if the segmentation read these
    // stale values instead of the loaded rows.
    std::fill(calc.amplitude.begin(), calc.amplitude.end(), 80.0f);

    // The call returns the row's file index and sets the syllable's clock time from the row time.
    EXPECT_EQ(calc.LoadFrameFromRow(rows[0]), 7);
    EXPECT_EQ(calc.syllable.hour, 12);
    EXPECT_EQ(calc.syllable.minute, 30);
    EXPECT_EQ(calc.syllable.second, 0);
    EXPECT_FLOAT_EQ(calc.cur_FM, 45.5f);
    EXPECT_FLOAT_EQ(calc.cur_am, -0.12f);
    EXPECT_FLOAT_EQ(calc.cur_entropy, -2.5f);
    EXPECT_FLOAT_EQ(calc.cur_principal_frequency, 60.0f);
    EXPECT_FLOAT_EQ(calc.cur_slope, 1.0f);
    EXPECT_FLOAT_EQ(calc.cur_continuity_t, 2.5f);
    EXPECT_FLOAT_EQ(calc.cur_continuity_f, 0.4f);
    EXPECT_EQ(calc.cur_pitch, 2000);

    // A long preceding silence is set so that segmentation of row 1 starts outside any sound run.
    calc.silence_run = 1000;
    for (int row = 1; row <= 40; ++row) {
        calc.LoadFrameFromRow(rows[static_cast<size_t>(row - 1)]);
        // Row r is loaded and then segmented as frame r - 1.
        calc.SegmentFrame(row - 1);
    }
    ASSERT_EQ(calc.syllable_number, 1);
    // Rows 11..30 give 20 frames; the packed means are 10 * 45 = 450 for amplitude and 10 * 45.5 =
    // 455 for FM.
    EXPECT_EQ(calc.syllables[0].duration, 20);
    EXPECT_EQ(calc.syllables[0].mean_amplitude, 450);
    EXPECT_EQ(calc.syllables[0].mean_FM, 455);
    EXPECT_EQ(calc.syllables[0].start_on, 11);
    EXPECT_EQ(calc.syllables[0].hour, 12);
}
