// Frame storage and its normalised features, the duration of acoustic states, and the viewer's
// quick scans.
#include "feature_test_util.h"

#include "engine/wav_iterator.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <random>

using namespace fx;

namespace {

class Storage : public EngineTest {
protected:
    void Prepare(CKX_FeatureCalc& calc, int n)
    {
        ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, n + 1));
        calc.frame = n;
        calc.DAS.assign(static_cast<size_t>(n) + 10, 0.0f);
    }

    // DAS by its definition: from frame i, the frames on either side up to (and including) the
    // first M consecutive frames that lie farther than T from frame i, or up to the file's ends,
    // and on neither side further than `longest` frames.
    static std::vector<float> BruteDAS(const CKX_FeatureCalc& c, int n, float T, int M,
                                       int longest = CKX_FeatureCalc::kLongestState)
    {
        auto far = [&](int i, int j) {
            const size_t I = static_cast<size_t>(i), J = static_cast<size_t>(j);
            const float a = c.pitch_norm[I] - c.pitch_norm[J], b = c.FM_norm[I] - c.FM_norm[J],
                        e = c.entropy_norm[I] - c.entropy_norm[J],
                        g = c.goodness_norm[I] - c.goodness_norm[J];
            return a * a + b * b + e * e + g * g > T;
        };
        std::vector<float> das(static_cast<size_t>(n), 0.0f);
        for (int i = 10; i <= n - 11; ++i) {
            // Forward: the end j of the first run of M far frames after i.
            const int end = std::min(n, i + longest);
            int forward = end - i;
            for (int j = i + M; j <= end; ++j) {
                bool all = true;
                for (int k = j - M + 1; k <= j && all; ++k)
                    all = far(i, k);
                if (all) {
                    forward = j - i;
                    break;
                }
            }
            // Backward: the start m of the last run of M far frames before i.
            const int start = std::max(1, i - longest);
            int backward = i - start;
            for (int m = i - M; m >= start; --m) {
                bool all = true;
                for (int k = m; k < m + M && all; ++k)
                    all = far(i, k);
                if (all) {
                    backward = i - m;
                    break;
                }
            }
            das[static_cast<size_t>(i)] = static_cast<float>(forward + backward);
        }
        return das;
    }
};

} // namespace

TEST_F(Storage, NormalisedFeaturesUseTheFeatureScale)
{
    CKX_FeatureCalc calc;
    Prepare(calc, 10);
    calc.frame = 3;
    calc.cur_pitch = 1200;
    calc.cur_FM = 30;
    calc.cur_entropy = -2.5f;
    calc.cur_goodness = 150;
    calc.cur_am = 0.2f;
    calc.StoreFrame();
    const Toption& o = *option;
    EXPECT_FLOAT_EQ(calc.pitch_norm[3], static_cast<float>((std::log(1200.0) - o.pitchOpLb) / o.PitchDVLB));
    EXPECT_FLOAT_EQ(calc.FM_norm[3], static_cast<float>((30 - o.FMOpLb) / o.FMDVLB));
    EXPECT_FLOAT_EQ(calc.entropy_norm[3], static_cast<float>((-2.5 - o.EntropyOpLb) / o.EntropyDVLB));
    EXPECT_FLOAT_EQ(calc.goodness_norm[3], static_cast<float>((std::log(150.0) - o.PgoodOpLb) / o.PgoodDVLB));
    EXPECT_FLOAT_EQ(calc.am_norm[3], static_cast<float>((0.2f - o.AMOpLb) / o.AMDVLB));
    // No logarithm of 0.
    calc.frame = 4;
    calc.cur_pitch = 0;
    calc.cur_goodness = 0;
    calc.StoreFrame();
    EXPECT_EQ(calc.pitch_norm[4], 0);
    EXPECT_EQ(calc.goodness_norm[4], 0);
    // Without cepstral pitch the pitch array keeps the tracker's value.
    option->pitch_cepstrum = false;
    calc.SetParameters(option->Snapshot());
    calc.pitch[5] = 440;
    calc.frame = 5;
    calc.cur_pitch = 999;
    calc.StoreFrame();
    EXPECT_EQ(calc.pitch[5], 440);

    calc.DAS[3] = 17;
    calc.sound_frames[3] = 1;
    calc.RestoreFrame(3);
    EXPECT_EQ(calc.cur_pitch, 1200);
    EXPECT_EQ(calc.cur_slope, 17);
    EXPECT_EQ(calc.cur_sound, 1);
    // Frames outside the arrays restore as zeros.
    calc.RestoreFrame(100000);
    EXPECT_EQ(calc.cur_pitch, 0);
    EXPECT_EQ(calc.cur_sound, 0);
}

TEST_F(Storage, DASCountsTheFramesOfOneAcousticState)
{
    std::mt19937 gen(9);
    std::normal_distribution<double> d(0, 1);
    for (int M : {1, 3, 10}) {
        for (float T : {0.5f, 2.5f, 8.0f}) {
            SCOPED_TRACE(testing::Message() << "M " << M << " T " << T);
            option->missmatchesTb.setPosition(M);
            option->state_transition_Num = T;
            const int n = 300;
            CKX_FeatureCalc calc;
            Prepare(calc, n);
            // Piecewise-steady states with jitter.
            double level[4] = {0, 0, 0, 0};
            for (int i = 0; i <= n; ++i) {
                if (i % 40 == 0)
                    for (double& l : level)
                        l = 2 * d(gen);
                const size_t I = static_cast<size_t>(i);
                calc.pitch_norm[I] = static_cast<float>(level[0] + 0.3 * d(gen));
                calc.FM_norm[I] = static_cast<float>(level[1] + 0.3 * d(gen));
                calc.entropy_norm[I] = static_cast<float>(level[2] + 0.3 * d(gen));
                calc.goodness_norm[I] = static_cast<float>(level[3] + 0.3 * d(gen));
            }
            calc.CalcDAS();
            const std::vector<float> want = BruteDAS(calc, n, T, M);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(calc.DAS[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << i;
        }
    }
}

TEST_F(Storage, DASOfStatesOfEveryKindFollowsItsDefinition)
{
    // Stretches where few frames lie outside a frame's state, where about half do, where most
    // do, frames that are not numbers, and run lengths that the grids of the scan divide and
    // do not divide.
    std::mt19937 gen(5);
    std::normal_distribution<double> d(0, 1);
    const int n = 4000;
    for (int M : {1, 2, 7, 10, 13, 20}) {
        for (float T : {0.6f, 2.5f}) {
            SCOPED_TRACE(testing::Message() << "M " << M << " T " << T);
            option->missmatchesTb.setPosition(M);
            option->state_transition_Num = T;
            CKX_FeatureCalc calc;
            Prepare(calc, n);
            std::vector<float>* features[4] = {&calc.pitch_norm, &calc.FM_norm, &calc.entropy_norm,
                                               &calc.goodness_norm};
            for (int i = 0; i <= n; ++i) {
                const int stretch = i / 500;
                const double spread = stretch % 4 == 0 ? 0.1 : stretch % 4 == 1 ? 0.5 : stretch % 4 == 2 ? 0.9 : 2.0;
                for (std::vector<float>* v : features)
                    (*v)[static_cast<size_t>(i)] = static_cast<float>(spread * d(gen));
            }
            for (int i : {37, 1234, 1235, 2999})
                calc.entropy_norm[static_cast<size_t>(i)] = std::numeric_limits<float>::quiet_NaN();
            calc.CalcDAS();
            const std::vector<float> want = BruteDAS(calc, n, T, M);
            int wrong = 0;
            for (int i = 0; i < n; ++i)
                if (calc.DAS[static_cast<size_t>(i)] != want[static_cast<size_t>(i)] && ++wrong <= 5)
                    ADD_FAILURE() << "frame " << i << ": " << calc.DAS[static_cast<size_t>(i)]
                                  << " instead of " << want[static_cast<size_t>(i)];
        }
    }
}

TEST_F(Storage, DASLooksNoFurtherThanItsColumnsHold)
{
    // One steady state over 70 000 frames: every frame's state reaches as far as DAS looks,
    // 32767 frames on either side, or the file's ends.
    const int n = 70000;
    option->missmatchesTb.setPosition(10);
    option->state_transition_Num = 2.5;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    for (int i = 0; i <= n; ++i) {
        const float jitter = 0.01f * static_cast<float>(i % 7);
        calc.pitch_norm[static_cast<size_t>(i)] = jitter;
        calc.FM_norm[static_cast<size_t>(i)] = -jitter;
    }
    calc.CalcDAS();
    const int longest = CKX_FeatureCalc::kLongestState;
    for (int i : {10, 5000, 32777, 32778, 35000, 37223, 37224, 60000, n - 11}) {
        const int want = std::min(n, i + longest) - std::max(1, i - longest);
        EXPECT_EQ(calc.DAS[static_cast<size_t>(i)], static_cast<float>(want)) << i;
    }
    EXPECT_EQ(calc.DAS[35000], 2.0f * longest);
    // A second state from frame 40000 on: the first state ends where ten frames of the
    // second are complete, and the other way round.
    for (int i = 40000; i <= n; ++i)
        calc.goodness_norm[static_cast<size_t>(i)] = 5;
    calc.CalcDAS();
    EXPECT_EQ(calc.DAS[35000], static_cast<float>(40009 - (35000 - longest)));
    EXPECT_EQ(calc.DAS[50000], static_cast<float>(n - 39990));
}

TEST_F(Storage, DASTakenABlockAtATimeIsTheDASOfTheWholeFile)
{
    // A long file computes DAS a block of frames at a time, each block on rows of its own frames
    // and those its scans reach: states that run across the blocks' borders and further than DAS
    // looks, song, and frames that are not numbers give what one block over the file gives.
    const int n = 150000;
    option->missmatchesTb.setPosition(10);
    option->state_transition_Num = 2.5;
    CKX_FeatureCalc calc;
    Prepare(calc, n);
    std::vector<float>* features[4] = {&calc.pitch_norm, &calc.FM_norm, &calc.entropy_norm,
                                       &calc.goodness_norm};
    std::mt19937 gen(11);
    std::normal_distribution<double> d(0, 1);
    for (int i = 0; i <= n; ++i) {
        // Silence, a 40 000-frame tone, silence again, then song and silence by turns.
        const int stretch = i < 30000 ? 0 : i < 70000 ? 1 : i < 110000 ? 0 : (i / 700) % 2 + 2;
        for (int q = 0; q < 4; ++q) {
            const double v = stretch == 0   ? 0.01 * (i % 5)
                             : stretch == 1 ? 3 + 0.001 * d(gen)
                             : stretch == 2 ? d(gen)
                                            : 0.0;
            (*features[q])[static_cast<size_t>(i)] = static_cast<float>(v);
        }
    }
    calc.entropy_norm[69999] = std::numeric_limits<float>::quiet_NaN();
    calc.CalcDAS(n);
    const std::vector<float> whole(calc.DAS.begin(), calc.DAS.begin() + n);
    for (int block : {70001, 32767, 20000, 4097}) {
        SCOPED_TRACE(block);
        std::fill(calc.DAS.begin(), calc.DAS.end(), -1.0f);
        calc.CalcDAS(block);
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            if (calc.DAS[static_cast<size_t>(i)] != whole[static_cast<size_t>(i)] && ++wrong <= 5)
                ADD_FAILURE() << "frame " << i << ": " << calc.DAS[static_cast<size_t>(i)]
                              << " instead of " << whole[static_cast<size_t>(i)];
    }
    // A frame of the tone: its state runs from the tone's start to its end, where ten frames of
    // silence on either side complete a run (frames 29990 .. 29999 and 70000 .. 70009).
    EXPECT_EQ(calc.DAS[50000], 70009.0f - 29990.0f);
}

TEST_F(Storage, DASOfSilenceSteadyTonesAndSongFollowsItsDefinition)
{
    // Long stretches of one state, as silence and held tones make them, broken by short bursts
    // of other frames (runs of M, too short to be runs, across the places where the scan's
    // blocks of 64 frames meet), frames at the edge of the state, frames that are not numbers
    // and frames beyond any number; and thresholds so small, zero or negative that no state
    // holds two frames.
    const int n = 9000;
    const float silence[4] = {0.0f, -1.9513274f, 1.9316969f, -9.981282f};
    const float edge = std::sqrt(2.5f); // a frame this far from the silence lies near T = 2.5
    struct Case {
        int M;
        float T;
    };
    for (const Case k : {Case{10, 2.5f}, Case{1, 2.5f}, Case{20, 0.6f}, Case{7, 1e-35f}, Case{10, 0.0f},
                         Case{10, -1.0f}}) {
        SCOPED_TRACE(testing::Message() << "M " << k.M << " T " << k.T);
        option->missmatchesTb.setPosition(k.M);
        option->state_transition_Num = k.T;
        CKX_FeatureCalc calc;
        Prepare(calc, n);
        std::vector<float>* features[4] = {&calc.pitch_norm, &calc.FM_norm, &calc.entropy_norm,
                                           &calc.goodness_norm};
        std::mt19937 gen(3);
        std::normal_distribution<double> d(0, 1);
        for (int i = 0; i <= n; ++i)
            for (int q = 0; q < 4; ++q) {
                double v = silence[q];                          // 0 .. 2999: silence
                if (i >= 3000 && i < 4500)
                    v = silence[q] + 3 + 0.001 * d(gen);        // a held tone
                else if (i >= 4500 && i < 6000)
                    v = silence[q] + d(gen);                    // song
                (*features[q])[static_cast<size_t>(i)] = static_cast<float>(v);
            }
        auto burst = [&](int from, int count, float by) {
            for (int i = from; i < from + count && i <= n; ++i)
                calc.pitch_norm[static_cast<size_t>(i)] = silence[0] + by;
        };
        burst(640 - 5, 10, 5);       // across two blocks
        burst(1000, 9, 5);           // nine frames: a run only where M is 9 or less
        burst(4096 - 2, 20, 5);      // across the first 4096 frames
        burst(2000, 12, edge);       // at the edge of the state
        burst(2100, 12, std::nextafter(edge, 0.0f));
        burst(2200, 12, std::nextafter(edge, 10.0f));
        for (int i = 6000; i < 8000; i += 97)
            burst(i, 1 + (i / 97) % 25, 0.5f + static_cast<float>(i % 5)); // scattered bursts
        calc.entropy_norm[7000] = std::numeric_limits<float>::quiet_NaN();
        calc.entropy_norm[7500] = std::numeric_limits<float>::infinity();
        calc.goodness_norm[8500] = 1e30f;
        calc.CalcDAS();
        const std::vector<float> want = BruteDAS(calc, n, k.T, k.M);
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            if (calc.DAS[static_cast<size_t>(i)] != want[static_cast<size_t>(i)] && ++wrong <= 5)
                ADD_FAILURE() << "frame " << i << ": " << calc.DAS[static_cast<size_t>(i)] << " instead of "
                              << want[static_cast<size_t>(i)];
    }
}

TEST_F(Storage, DASOfRecordedSilenceToneAndSongFollowsItsDefinition)
{
    // Whole files through the engine at the default settings: digital silence, a steady tone,
    // the real song, and the three one after another.
    option->continuity_on = true;
    CWavIterator reader;
    ASSERT_NE(reader.Open(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav"), CWavIterator::kOpenFailed);
    const int part = 3 * 44100;
    std::vector<float> song(static_cast<size_t>(std::min<int64_t>(reader.SampleCount(), part)));
    int64_t pos = 0;
    reader.ReadSamples(pos, song.data(), static_cast<int>(song.size()));
    reader.Close();
    const std::vector<float> silence(static_cast<size_t>(part), 0.0f), tone = Harmonics(part, 44100, 2200, 2, 6000);
    std::vector<float> all(silence);
    all.insert(all.end(), tone.begin(), tone.end());
    all.insert(all.end(), song.begin(), song.end());
    QTemporaryDir dir;
    const std::pair<const char*, const std::vector<float>*> sounds[] = {
        {"silence", &silence}, {"tone", &tone}, {"song", &song}, {"all", &all}};
    for (const auto& [name, x] : sounds) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString(name) + ".wav");
        WriteWave(path, *x, 44100);
        CKX_FeatureCalc calc;
        ASSERT_GE(AnalyseWave(calc, path), 0);
        const int n = calc.frames;
        ASSERT_GT(n, 2000);
        const std::vector<float> want =
            BruteDAS(calc, n, static_cast<float>(option->state_transition_Num), option->missmatchesTb.position());
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            if (calc.DAS[static_cast<size_t>(i)] != want[static_cast<size_t>(i)] && ++wrong <= 5)
                ADD_FAILURE() << "frame " << i << ": " << calc.DAS[static_cast<size_t>(i)] << " instead of "
                              << want[static_cast<size_t>(i)];
    }
}

TEST_F(Storage, DASOfShortFilesAndSteadySounds)
{
    CKX_FeatureCalc calc;
    Prepare(calc, 20);
    for (size_t i = 0; i <= 20; ++i)
        calc.pitch_norm[i] = static_cast<float>(i * 10);
    calc.CalcDAS();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(calc.DAS[static_cast<size_t>(i)], 0);

    // A steady tone: every interior frame reaches both ends of the file.
    option->continuity_on = true;
    CKX_FeatureCalc tone;
    FeedFrames(tone, Harmonics(20000, 44100, 700, 5, 8000), 44100, 300);
    for (int i = 0; i < 300; ++i) {
        const bool interior = i >= 10 && i <= 300 - 11;
        EXPECT_EQ(tone.DAS[static_cast<size_t>(i)], interior ? 299 : 0) << i;
    }
    // Without the continuity pass there is no DAS array: nothing is computed or read.
    option->continuity_on = false;
    CKX_FeatureCalc none;
    FeedFrames(none, Harmonics(20000, 44100, 700, 5, 8000), 44100, 300);
    EXPECT_TRUE(none.DAS.empty());
    none.RestoreFrame(50);
    EXPECT_EQ(none.cur_slope, 0);
}

TEST_F(Storage, WindowSlicesShowPowerScaledByTheGain)
{
    CKX_FeatureCalc calc;
    calc.viewer_gain = 0.5f;
    calc.power[2] = 1000;   // row 1: -500 + 32000
    calc.power[4] = 1e12;   // row 2: the floor
    calc.power[254] = 64001 * 2; // row 127: -64001 -> the floor
    calc.AddWindowSlice();
    EXPECT_EQ(calc.deriv_image.SliceCount(), 0); // not drawing
    calc.SetDrawWindows(1);
    calc.AddWindowSlice();
    ASSERT_EQ(calc.deriv_image.SliceCount(), 1);
    const CKX_FeatImgSlice& s = calc.deriv_image.Slice(0);
    EXPECT_EQ(s.rows[1], 31500);
    EXPECT_EQ(s.rows[2], -32000);
    EXPECT_EQ(s.rows[127], -32000);
    EXPECT_EQ(s.rows[3], 32000);
    EXPECT_EQ(s.rows[0], 0);
    EXPECT_EQ(s.rows[200], 0);
}

TEST_F(Storage, QuickScanSpreadsAThousandWindowsOverTheFile)
{
    QTemporaryDir dir;
    struct Case {
        int samples;
        bool result;
        int windows;
    };
    // Windows advance by a thousandth of the file while a whole 1024 samples remain; the scan
    // ends with true only after 1000 windows.
    const Case cases[] = {{1023, false, 0},    {1024, false, 1},     {5000, false, 796},
                          {600000, false, 999}, {1100000, true, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        const QString path = dir.filePath(QString("scan%1.wav").arg(c.samples));
        WriteWave(path, Tone(c.samples, 44100, 2000, 5000), 44100);
        CWavIterator reader;
        ASSERT_NE(reader.Open(path), CWavIterator::kOpenFailed);
        CKX_FeatureCalc calc;
        calc.SetDrawWindows(1);
        calc.viewer_gain = 1e-6f;
        EXPECT_EQ(calc.QuickScan(reader), c.result);
        EXPECT_EQ(calc.frame, c.windows);
        EXPECT_EQ(calc.deriv_image.SliceCount(), c.windows);
        EXPECT_EQ(calc.file_samples, c.samples);
        EXPECT_EQ(calc.viewer_pos, c.windows * (c.samples / 1000));
        EXPECT_FALSE(reader.IsOpen());
        if (c.windows > 0) {
            // The tone at 2 kHz: bin 2000 / (44100 / 512), row 23 / 2.
            EXPECT_GT(calc.max_deriv, 0);
            const CKX_FeatImgSlice& s = calc.deriv_image.Slice(0);
            EXPECT_LT(s.rows[11], s.rows[100]);
        }
    }
}

TEST_F(Storage, ScanWindowsStepsThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.wav");
    WriteWave(path, Noise(20000, 1000, 4), 44100);
    CWavIterator reader;
    ASSERT_NE(reader.Open(path), CWavIterator::kOpenFailed);
    CKX_FeatureCalc calc;
    calc.SetParameters(option->Snapshot());
    calc.SetDrawWindows(1);
    calc.file_samples = static_cast<int>(reader.SampleCount());
    const int L = option->FFT_window;
    // The first window, read by the caller.
    calc.read_pos = 0;
    reader.ReadSamples(calc.read_pos, calc.ScanInput(), L);
    calc.viewer_pos = L;
    EXPECT_TRUE(calc.ScanWindows(reader, 0, false));
    EXPECT_TRUE(calc.ScanWindows(reader, 10, false));
    EXPECT_EQ(calc.frame, 10);
    EXPECT_EQ(calc.deriv_image.SliceCount(), 10);
    // Windows advance by the frame advance.
    EXPECT_EQ(calc.read_pos, 10 * 44 + L);
    // Scanning on to the end: false once fewer than two windows remain.
    EXPECT_FALSE(calc.ScanWindows(reader, 100000, false));
    EXPECT_LT(calc.file_samples, calc.viewer_pos + 2 * L);
}
