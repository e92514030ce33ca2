// Runs over whole files and pages, the images a run builds, the trailing syllable of a file and
// the rhythm spectrum.
#include "engine/feature_calc.h"
#include "engine/frame_clock.h"
#include "processing/option.h"
#include "engine/tapers.h"
#include "engine/wav_iterator.h"
#include "feature_test_util.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace fx;

class FileRun : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SegmentByAmplitude(30);
    }
    void TearDown() override
    {
        CKX_FeatureCalc::pause = saved_pause_;
        EngineTest::TearDown();
    }
    QString Write(const std::vector<float>& x, const QString& name)
    {
        const QString path = dir_.filePath(name);
        WriteWave(path, x, 44100);
        return path;
    }
    int Run(CKX_FeatureCalc& calc, const QString& path)
    {
        CWavIterator reader;
        EXPECT_NE(reader.Open(path), CWavIterator::kOpenFailed);
        CWavIterator* readers[] = {&reader};
        const int result = calc.Calc(option->Snapshot(), readers, 0);
        // A completed run closes its readers; a file shorter than one advance leaves it open.
        EXPECT_EQ(reader.IsOpen(), calc.frames_allocated == 0);
        return result;
    }
    int RunPage(CKX_FeatureCalc& calc, const QString& path, int first, int64_t end)
    {
        CWavIterator reader;
        EXPECT_NE(reader.Open(path), CWavIterator::kOpenFailed);
        CWavIterator* readers[] = {&reader};
        return calc.CalcRange(option->Snapshot(), readers, 0, first, end);
    }
    static std::vector<float> SongOf(int samples)
    {
        return Song(samples, 44100, {{4410, 4000, 600}, {13230, 6000, 750}, {30000, 5000, 500}},
                    7);
    }
    QTemporaryDir dir_;
    std::function<void(int)> saved_pause_ = CKX_FeatureCalc::pause;
};

TEST_F(FileRun, ShortAndSilentFiles)
{
    struct Case {
        int samples;
        bool accept_all;
        int result;
        int frames;
    } cases[] = {
        {30, true, 0, 0},            // fewer samples than one advance
        {409 + 2 * 44, true, 1, 1},  // one frame
        {409 + 2 * 44, false, 0, 1},
        {20000, true, 1, -1},        // silent, every file kept
        {20000, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " " << c.accept_all);
        option->accept_all_files = c.accept_all;
        CKX_FeatureCalc calc;
        calc.draw_images = 1;
        EXPECT_EQ(Run(calc, Write(Noise(c.samples, 2, 3), "quiet.wav")), c.result);
        if (c.frames >= 0) {
            EXPECT_EQ(calc.frames, c.frames);
        }
        if (c.frames == 0) {
            EXPECT_EQ(calc.DerivImage()->SliceCount(), 0);
        }
        EXPECT_EQ(calc.syllable_number, 0);
    }
}

TEST_F(FileRun, DrawingTheImagesChangesNoFeature)
{
    const QString path = Write(SongOf(44100), "song.wav");
    CKX_FeatureCalc calc;
    calc.draw_images = 1;
    ASSERT_EQ(Run(calc, path), 1);
    CKX_FeatureCalc plain;
    CWavIterator reader;
    ASSERT_NE(reader.Open(path), CWavIterator::kOpenFailed);
    CWavIterator* readers[] = {&reader};
    ASSERT_EQ(plain.Calc(option->Snapshot(), readers, 0), 1);

    ASSERT_EQ(calc.frames, plain.frames);
    ASSERT_EQ(calc.syllable_number, plain.syllable_number);
    EXPECT_EQ(calc.syllable_number, 3);
    for (int f = 1; f <= calc.frames; ++f)
        ASSERT_EQ(calc.amplitude[static_cast<size_t>(f)], plain.amplitude[static_cast<size_t>(f)]);

    // One column per frame but the last, in the three images, with the run's flags.
    for (CKX_FeatureImage* image : {calc.DerivImage(), calc.SonogramImage(), calc.ContourImage()}) {
        EXPECT_EQ(image->SliceCount(), calc.frames - 1);
        EXPECT_EQ(image->sound_flags, calc.sound_frames.data());
        EXPECT_EQ(image->flag_count, static_cast<int>(calc.sound_frames.size()));
    }
    // Inside the second syllable the derivative image shows structure, the contour image shows
    // contour points and the amplitude curve lies where the frame's amplitude says.
    const int f = 350;
    ASSERT_EQ(calc.sound_frames[static_cast<size_t>(f)], 1);
    const CKX_FeatImgSlice& column = calc.DerivImage()->Slice(f - 1);
    EXPECT_EQ(column.feature_rows[CKX_FeatureImage::kAmplitude],
              2 * static_cast<int>(calc.amplitude[static_cast<size_t>(f)]));
    int nonzero = 0;
    for (int j = 1; j < 256; ++j)
        nonzero += column.rows[j] != 0;
    EXPECT_GT(nonzero, 100);
    int points = 0;
    for (int k = 300; k < 400; ++k)
        for (int j = 1; j < 256; ++j)
            points += calc.ContourImage()->Slice(k).rows[j] == -32766;
    EXPECT_GT(points, 0);

    // Without draw_images the images stay empty.
    CKX_FeatureCalc blind;
    Run(blind, path);
    EXPECT_EQ(blind.DerivImage()->SliceCount(), 0);
}

TEST_F(FileRun, SlowExecutionPausesBeforeEveryHundredthFrame)
{
    std::vector<int> pauses;
    CKX_FeatureCalc::pause = [&](int ms) { pauses.push_back(ms); };
    // 250 frames at most: 409 + 251 x 44 samples.
    const QString path = Write(Noise(409 + 251 * 44, 2, 5), "n.wav");
    option->slow_execution_ms = 5;
    CKX_FeatureCalc calc;
    Run(calc, path);
    ASSERT_GT(calc.frames, 200);
    ASSERT_LE(calc.frames, 250);
    EXPECT_EQ(pauses, std::vector<int>({5, 5, 5}));

    pauses.clear();
    option->slow_execution_ms = 0;
    Run(calc, path);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FileRun, APageRunComputesExactlyItsFrames)
{
    const QString path = Write(SongOf(88200), "song.wav");
    ASSERT_EQ(option->advance_window, 44.0f);
    // Where the file's frame f starts: 44.1 samples apart on average.
    auto at = [](int f) { return frame_clock::FrameStartSample(f, 44); };
    ASSERT_EQ(at(1), 0);
    ASSERT_EQ(at(11), 441);
    ASSERT_EQ(at(1001), 44100);
    struct Case {
        int first;
        int64_t end;
        int frames;
    } cases[] = {
        {1000, at(1500), 500},     // the file's frames 1001 .. 1500
        {1000, at(1501) - 1, 500},
        {1000, at(1001), 1},
        {0, at(5000), 999},        // at most 999 frames
        {1000, at(1001) - 1, 0},   // ends before it starts
        {5000, at(6000), 0},       // past the end of the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.end);
        CKX_FeatureCalc calc;
        calc.draw_images = 1;
        option->accept_all_files = true;
        const int result = RunPage(calc, path, c.first, c.end);
        EXPECT_EQ(calc.frames, c.frames);
        if (c.frames > 0) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(calc.frames_allocated, c.frames + 1);
            EXPECT_EQ(calc.amplitude.size(), static_cast<size_t>(c.frames + 1));
            EXPECT_EQ(calc.DerivImage()->SliceCount(), c.frames - 1);
        } else {
            EXPECT_EQ(result, 0);
        }
    }

    // A page sees the windows of the whole file's frames, wherever it starts: its frame i is
    // the file's frame first + i, read from the same samples.
    CKX_FeatureCalc whole;
    Run(whole, path);
    ASSERT_GT(whole.frames, 1900);
    for (const int first : {0, 1000, 1003, 1399}) {
        SCOPED_TRACE(first);
        CKX_FeatureCalc page;
        RunPage(page, path, first, at(first + 500));
        ASSERT_EQ(page.frames, 500);
        EXPECT_DOUBLE_EQ(page.ms_per_frame, whole.ms_per_frame);
        for (int f = 1; f <= 500; ++f)
            ASSERT_EQ(page.amplitude[static_cast<size_t>(f)],
                      whole.amplitude[static_cast<size_t>(first + f)])
                << f;
    }
}

TEST_F(FileRun, YinPitchFollowsTheFramesOwnClockOnWholeRunsAndPages)
{
    // Ten seconds of harmonics whose fundamental jumps from 500 to 900 Hz at 5.0 s. Frames are
    // 44.1 samples apart: the frame whose track value first reads 900 Hz is the one whose
    // window is at the jump (plus the tracker's lag), not one 50 frames later as a 44-sample
    // spacing of the track would put it.
    option->pitch_cepstrum = false;
    option->pitch_dynamic = false;
    option->accept_all_files = true;
    const int jump = 220500;
    std::vector<float> x = Harmonics(jump, 44100, 500, 3, 8000);
    const std::vector<float> high = Harmonics(441000 - jump, 44100, 900, 3, 8000);
    x.insert(x.end(), high.begin(), high.end());
    const QString path = Write(x, "yinjump.wav");
    CKX_FeatureCalc whole;
    ASSERT_EQ(Run(whole, path), 1);
    ASSERT_GT(whole.frames, 9900);
    auto sampleOf = [](int f) { return frame_clock::FrameStartSample(f, 44) + 44; };
    int switched = 0;
    for (int f = 1000; f <= whole.frames && switched == 0; ++f)
        if (std::abs(whole.pitch[static_cast<size_t>(f)] - 900.0f) < 20.0f)
            switched = f;
    ASSERT_GT(switched, 0);
    const int window = YinWindow(44100, option->yin_min_freq);
    EXPECT_GE(sampleOf(switched), jump);
    EXPECT_LE(sampleOf(switched), jump + 3 * window);
    // Far from the jump the fundamental is read on both sides.
    EXPECT_NEAR(whole.pitch[4000], 500.0f, 3.0f);
    EXPECT_NEAR(whole.pitch[9000], 900.0f, 3.0f);

    // A page's frame i reads the track where the whole run reads the file's frame first + i,
    // and its tracker has settled there as the whole run's had, also across the jump.
    for (const int first : {0, 3000, 4950, 5003}) {
        SCOPED_TRACE(first);
        CKX_FeatureCalc page;
        RunPage(page, path, first, frame_clock::FrameStartSample(first + 500, 44));
        ASSERT_EQ(page.frames, 500);
        for (int f = 1; f <= 500; ++f)
            ASSERT_NEAR(page.pitch[static_cast<size_t>(f)],
                        whole.pitch[static_cast<size_t>(first + f)], 0.5f)
                << f;
    }
}

TEST_F(FileRun, ATrailingSyllableIsKeptOnlyWhenLongerThanTheShortest)
{
    option->min_syllable_dur = 5;
    struct Case {
        int sound_from;  // sound from this frame to the end
        int syllables;
    } cases[] = {{97, 0}, {95, 0}, {94, 1}, {60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound_from);
        CKX_FeatureCalc calc;
        ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, 101));
        calc.frame = 100;
        for (int i = 1; i <= 100; ++i)
            calc.amplitude[static_cast<size_t>(i)] = i >= c.sound_from ? 40.0f : 10.0f;
        calc.FinishRun();
        ASSERT_EQ(calc.syllable_number, c.syllables);
        ASSERT_EQ(calc.syllables.size(), static_cast<size_t>(c.syllables));
        if (c.syllables) {
            EXPECT_EQ(calc.syllables[0].duration, 100 - c.sound_from);
        }
    }
}

TEST_F(FileRun, ALongerSoundShowsItsBeginningAndSaysHowMuchIsCut)
{
    CKX_FeatureCalc calc;
    ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 12001 * 44, 0, 12001));
    calc.frame = 12000;
    calc.draw_images = 1;
    calc.amplitude[10000] = 21;
    calc.BuildImages();
    for (const CKX_FeatureImage* image :
         {calc.DerivImage(), calc.SonogramImage(), calc.ContourImage()}) {
        EXPECT_EQ(image->SliceCount(), 10000);
        EXPECT_EQ(image->DroppedSlices(), 1999);
    }
    EXPECT_EQ(calc.DerivImage()->Slice(9999).feature_rows[CKX_FeatureImage::kAmplitude], 42);
    Rgb32Picture picture;
    calc.DerivImage()->RenderImage(9990, 20000, picture);
    EXPECT_EQ(picture.width, 10);
}

TEST_F(FileRun, ImageColumnsFollowTheFrameValues)
{
    CKX_FeatureCalc calc;
    ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 100000, 0, 11));
    calc.frame = 10;
    const size_t k = 4;
    calc.goodness[k] = 150;
    calc.entropy[k] = -2;
    calc.FM[k] = 20;
    calc.mean_frequency[k] = 4306.640625f;  // 100 bins
    calc.pitch[k] = 861.328125f;            // 20 bins
    calc.amplitude[k] = 30.7f;
    calc.mean_frequency_amp[k] = 12.6f;
    calc.principal_frequency[k] = 77;
    calc.am[k] = 0.05f;
    calc.AllocThresholdCurves();
    calc.smoothed_feature[k] = 100;
    calc.adaptive_threshold[k] = 200;
    calc.feature_minus_threshold[k] = -10;
    calc.continuity_t.assign(11, 0.0f);
    calc.continuity_f.assign(11, 0.0f);
    calc.DAS.assign(11, 0.0f);
    calc.continuity_t[k] = 20;
    calc.continuity_f[k] = 10;
    calc.DAS[k] = 101.9f;
    calc.AddImageSlices(static_cast<int>(k));
    ASSERT_EQ(calc.DerivImage()->SliceCount(), 1);
    const int16_t* f = calc.DerivImage()->Slice(0).feature_rows;
    const int expected[16] = {10, 150, 80, 100, 20, 60, 25, 30, 30, 77, 0, 86, 105, 200, 256, -20};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f[i], expected[i]) << "row " << 256 + i;
    for (const CKX_FeatureImage* image : {calc.SonogramImage(), calc.ContourImage()})
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(image->Slice(0).feature_rows[i], expected[i]);
    // No contour points: the contour column is white; spectral row 0 is never set.
    EXPECT_EQ(calc.ContourImage()->Slice(0).rows[0], 0);
    EXPECT_EQ(calc.ContourImage()->Slice(0).rows[100], 32766);

    // The pitch and mean-frequency rows follow the frequency range; the segmentation curves
    // the scale of the primary feature.
    option->freq_range_high = true;
    option->seg_active.pri_segmented_feature = 6;  // entropy: x 25 + 200, at most 256
    calc.SetParameters(option->Snapshot());
    calc.smoothed_feature[k] = -4;
    calc.AddImageSlices(static_cast<int>(k));
    const int16_t* g = calc.DerivImage()->Slice(1).feature_rows;
    EXPECT_EQ(g[CKX_FeatureImage::kMeanFrequency], 50);
    EXPECT_EQ(g[CKX_FeatureImage::kPitch], 10);
    EXPECT_EQ(g[CKX_FeatureImage::kSmoothedFeature], 100);
    EXPECT_EQ(g[CKX_FeatureImage::kThreshold], 256);
}

TEST_F(FileRun, SaveMemoryKeepsEveryFifthFrameUpTo633Columns)
{
    CKX_FeatureCalc calc;
    ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, 10001 * 44, 0, 10001));
    calc.frame = 10000;
    calc.draw_images = 1;
    calc.amplitude[5] = 7;
    calc.amplitude[3165] = 9;
    calc.amplitude[3170] = 11;
    option->save_memory = true;
    calc.SetParameters(option->Snapshot());
    calc.BuildImages();
    ASSERT_EQ(calc.DerivImage()->SliceCount(), 633);
    EXPECT_EQ(calc.DerivImage()->Slice(0).feature_rows[CKX_FeatureImage::kAmplitude], 14);
    EXPECT_EQ(calc.DerivImage()->Slice(632).feature_rows[CKX_FeatureImage::kAmplitude], 18);
    EXPECT_EQ(calc.DerivImage()->DroppedSlices(), 0);
    option->save_memory = false;
    calc.SetParameters(option->Snapshot());
    calc.BuildImages();
    EXPECT_EQ(calc.DerivImage()->SliceCount(), 9999);
    EXPECT_EQ(calc.DerivImage()->DroppedSlices(), 0);
    calc.draw_images = 0;
    calc.BuildImages();
    EXPECT_EQ(calc.DerivImage()->SliceCount(), 0);
}

class Rhythm : public EngineTest {
protected:
    // A curve of n frames in the amplitude array (frames 0 .. n - 1).
    void Curve(CKX_FeatureCalc& calc, int n, double period, double depth)
    {
        ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, (n + 1) * 44, 0, n + 1));
        calc.frame = n;
        for (int j = 0; j < n; ++j)
            calc.amplitude[static_cast<size_t>(j)] =
                static_cast<float>(50 + depth * std::sin(2 * kPi * j / period));
    }
    static int Peak(const float* s, int n, int from = 40)
    {
        return static_cast<int>(std::max_element(s + from, s + n) - s);
    }
};

TEST_F(Rhythm, APeriodicCurvePeaksAtItsPeriod)
{
    for (int n : {3000, 40000}) {
        SCOPED_TRACE(n);
        CKX_FeatureCalc calc;
        Curve(calc, n, 100, 10);  // one cycle every 100 frames: bin 32768 / 100
        for (int filter : {0, 1}) {
            const float* s = calc.RhythmSpectrum(1, 0, filter);
            ASSERT_NE(s, nullptr);
            EXPECT_NEAR(Peak(s, CKX_FeatureCalc::RhythmBins(1)), 328, 1) << filter;
        }
        // A slower rhythm in the 0-3 Hz range (200 bins): every 400 frames, bin 82 (the
        // differences leave no trace of the curve's mean near it).
        Curve(calc, n, 400, 10);
        EXPECT_NEAR(Peak(calc.RhythmSpectrum(0, 0, 1), 200), 82, 1);
    }
}

TEST_F(Rhythm, AConstantCurveHasNoRhythmAndTheDataWindowIsKept)
{
    CKX_FeatureCalc calc;
    Curve(calc, 2000, 100, 0);
    const TaperPairPtr before = TheMultiTaper().Tapers();
    const int window = option->FFT_window;
    const float* s = calc.RhythmSpectrum(2, 0, 1);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(s[i], 0.0f) << i;
    EXPECT_EQ(option->FFT_window, window);
    EXPECT_EQ(TheMultiTaper().Tapers(), before);

    EXPECT_EQ(calc.RhythmSpectrum(3, 0, 0), nullptr);
    EXPECT_EQ(calc.RhythmSpectrum(0, 10, 0), nullptr);
    EXPECT_EQ(calc.RhythmSpectrum(0, 0, 2), nullptr);
}

TEST_F(Rhythm, EachFeatureReadsItsOwnCurve)
{
    CKX_FeatureCalc calc;
    const int n = 2000;
    ASSERT_TRUE(calc.BeginRun(option->Snapshot(), 44100, (n + 1) * 44, 0, n + 1));
    calc.frame = n;
    calc.continuity_t.assign(n + 1, 0.0f);
    calc.continuity_f.assign(n + 1, 0.0f);
    std::vector<float>* curves[] = {&calc.amplitude,      &calc.pitch, &calc.goodness,
                                    &calc.mean_frequency, &calc.principal_frequency,
                                    &calc.FM,             &calc.am,    &calc.entropy,
                                    &calc.continuity_f,   &calc.continuity_t};
    const int periods[] = {70, 75, 80, 90, 100, 110, 120, 130, 140, 150};
    for (int f = 0; f < 10; ++f)
        for (int j = 0; j < n; ++j)
            (*curves[f])[static_cast<size_t>(j)] =
                static_cast<float>(std::sin(2 * kPi * j / periods[f]));
    for (int f = 0; f < 10; ++f) {
        const int expected = static_cast<int>(std::lround(32768.0 / periods[f]));
        EXPECT_NEAR(Peak(calc.RhythmSpectrum(1, f, 1), 500), expected, 1) << f;
    }
}

}  // namespace
