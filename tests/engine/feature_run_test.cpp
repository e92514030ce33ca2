// The frame loop over whole files: how many frames a file gives, where each window starts, the
// YIN pitch track, and the analysis of a real recording.
#include "feature_test_util.h"

#include "engine/frame_clock.h"
#include "engine/wav_iterator.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace fx;

namespace {

class FileRuns : public EngineTest {
protected:
    QString Write(const std::vector<float>& x, const QString& name, int rate = 44100)
    {
        const QString path = dir_.filePath(name);
        WriteWave(path, x, rate);
        return path;
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(FileRuns, FrameCountsFollowTheWindowAndTheAdvance)
{
    struct Case {
        const char* name;
        int samples, window, advance;
        bool low;
        int frames, result;
    };
    const Case cases[] = {
        // One second at 44.1 kHz: frames advance 44.1 samples on average; the read of the
        // window of frame 992 reaches the end of the file.
        {"one second", 44100, 409, 44, false, 991, 1},
        {"window plus two advances", 409 + 88, 409, 44, false, 1, 1},
        {"less than one advance", 43, 409, 44, false, 0, 0},
        {"shorter than a window", 300, 409, 44, false, 0, 1},
        {"advance 45", 44100, 409, 45, false, 970, 1},
        // An advance longer than the window: more frames than samples / advance - 1.
        {"advance beyond the window", 2500, 100, 1000, false, 2, 1},
        {"advance beyond the window, longer", 10500, 100, 1000, false, 10, 1},
        // Windows of twice the data window, every other sample.
        {"low frequency range", 44100, 409, 44, true, 982, 1},
    };
    option->accept_all_files = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        option->FFT_window = c.window;
        option->advance_window = static_cast<float>(c.advance);
        option->freq_range_low = c.low;
        CKX_FeatureCalc calc;
        const QString path = Write(Noise(c.samples, 500, 3), "n.wav");
        EXPECT_EQ(AnalyseWave(calc, path), c.result);
        EXPECT_EQ(calc.frames, c.frames);
        EXPECT_EQ(calc.frame, c.frames);
        if (c.result == 1) {
            EXPECT_GT(calc.frames_allocated, c.frames);
            EXPECT_GE(calc.amplitude.size(), static_cast<size_t>(c.frames) + 1);
            if (c.frames > 0) {
                EXPECT_GT(calc.amplitude[static_cast<size_t>(c.frames)], 0);
            }
        }
    }
}

TEST_F(FileRuns, EveryTenthFrameAdvancesOneMoreSample)
{
    // A click at one sample of a silent file is seen by the frames whose window holds it.
    option->accept_all_files = true;
    const int L = option->FFT_window;
    for (int advance : {44, 45}) {
        for (int click : {440, 441, 881, 882, 5000}) {
            SCOPED_TRACE(testing::Message() << "advance " << advance << " click " << click);
            option->advance_window = static_cast<float>(advance);
            std::vector<float> x(8000, 0.0f);
            x[static_cast<size_t>(click)] = 30000;
            CKX_FeatureCalc calc;
            AnalyseWave(calc, Write(x, "click.wav"));
            for (int f = 1; f <= calc.frames; ++f) {
                const int start = (f - 1) * advance + (advance == 44 ? (f - 1) / 10 : 0);
                const bool holds = start <= click && click < start + L;
                EXPECT_EQ(calc.amplitude[static_cast<size_t>(f)] > -60, holds) << f;
            }
        }
    }
}

TEST_F(FileRuns, YinPitchFollowsTheFundamental)
{
    option->pitch_cepstrum = false;
    option->pitch_dynamic = false;
    option->accept_all_files = true;
    const double f0 = 441;
    CKX_FeatureCalc calc;
    AnalyseWave(calc, Write(Harmonics(22050, 44100, f0, 3, 8000), "yin.wav"));
    ASSERT_EQ(calc.yin_track.size(), 22050u);
    // The tracker lags about half its window (147 samples) and needs 2W samples to settle.
    for (int f = 20; f < calc.frames; ++f)
        EXPECT_NEAR(calc.pitch[static_cast<size_t>(f)], f0, 2.0) << f;

    // Frame k takes the track one advance after the sample where its window starts, and
    // estimates outside 10 Hz .. rate / 4 are dropped: a 2600 Hz tone at 8000 samples per
    // second lies above 2000.
    const int rate = 8000, samples = 8000;
    CKX_FeatureCalc high;
    AnalyseWave(high, Write(Tone(samples, rate, 2600, 8000), "yinhigh.wav", rate));
    int dropped = 0;
    for (int k = 1; k < high.frames; ++k) {
        const int64_t at = frame_clock::FrameStartSample(k, 44) + 44;
        const float v = rate * high.yin_track[static_cast<size_t>(at)];
        const bool kept = v >= 10 && v <= rate / 4;
        EXPECT_EQ(high.pitch[static_cast<size_t>(k)], kept ? v : 0.0f) << k;
        dropped += v > rate / 4 ? 1 : 0;
    }
    EXPECT_GT(dropped, high.frames / 2);
}

TEST_F(FileRuns, SilentFilesAreRejectedUnlessEveryFileIsKept)
{
    const QString path = Write(Noise(30000, 2, 1), "quiet.wav");
    SegmentByAmplitude(30);
    for (bool all : {false, true}) {
        option->accept_all_files = all;
        CKX_FeatureCalc calc;
        EXPECT_EQ(AnalyseWave(calc, path), all ? 1 : 0);
        EXPECT_EQ(calc.syllable_number, 0);
    }
}

TEST_F(FileRuns, ARecordedSongGivesItsSyllables)
{
    // The annotated syllables of the recording (onset and offset, ms).
    const int annotated[][2] = {
        {377, 448},   {531, 620},   {697, 836},   {856, 947},   {1023, 1130}, {1189, 1297},
        {1356, 1471}, {1559, 1644}, {1699, 1771}, {1835, 1935}, {1978, 2037}, {2077, 2112},
        {2187, 2243}, {2264, 2327}, {2334, 2404}, {2420, 2476}, {2496, 2574}, {2628, 2668},
        {2754, 2794}, {2812, 2884}, {2893, 2990}, {3124, 3222}, {3295, 3334}, {3394, 3437},
        {3510, 3566}, {3589, 3655}, {3665, 3724}, {3742, 3797}, {3816, 3897}, {4344, 4415},
        {4529, 4636}, {4728, 4780}, {4826, 4866}, {4939, 4999}, {5020, 5082}, {5097, 5155},
        {5177, 5232}, {5242, 5328}, {5394, 5442}, {5532, 5568}, {5591, 5660}, {5671, 5759},
        {5912, 6010}, {6086, 6131}, {6167, 6232}, {6308, 6367}, {6388, 6455}, {6467, 6532},
        {6547, 6605}, {6628, 6705}, {6765, 6807}, {6913, 6952}, {6972, 7038}, {7051, 7137}};
    const int count = static_cast<int>(std::size(annotated));
    for (const char* name : {"bf_gy6or6_song_16bit_44k.wav", "bf_gy6or6_song_16bit_32k.wav"}) {
        SCOPED_TRACE(name);
        // The background lies near 30 to 35 dB above the baseline, the song up to 60 dB.
        SegmentByAmplitude(40);
        CKX_FeatureCalc calc;
        CWavIterator reader;
        ASSERT_NE(reader.Open(QString(VIRELLE_TEST_DATA) + "/" + name), CWavIterator::kOpenFailed);
        const double rate = reader.SampleRate();
        CWavIterator* readers[] = {&reader};
        calc.Calc(option->Snapshot(), readers, 0);
        EXPECT_EQ(calc.error_code_text, "0");
        EXPECT_GE(calc.syllable_number, count * 3 / 4);
        EXPECT_LE(calc.syllable_number, count * 3 / 2);
        // Frames of 44 samples lie 44.1 samples apart on average, at the file's own rate.
        const double msPerFrame = calc.ms_per_frame;
        EXPECT_DOUBLE_EQ(msPerFrame, 44.1 / rate * 1000);
        // Most syllables found lie on an annotated one (times of frame centres).
        const double centre = option->FFT_window / 2.0 / rate * 1000;
        int matched = 0;
        for (const Features& s : calc.syllables) {
            const double on = s.start_on * msPerFrame + centre;
            const double off = (s.start_on + s.duration) * msPerFrame + centre;
            for (const auto& a : annotated)
                if (on < a[1] && off > a[0]) {
                    ++matched;
                    break;
                }
        }
        EXPECT_GE(matched, calc.syllable_number * 9 / 10);
        // Plausible values: the mean frequency of song (a few syllables carry much
        // low-frequency power), syllables longer than the shortest allowed.
        std::vector<int> meanFrequencies;
        for (const Features& s : calc.syllables)
            meanFrequencies.push_back(s.mean_mean_frequency);
        std::sort(meanFrequencies.begin(), meanFrequencies.end());
        EXPECT_GT(meanFrequencies[meanFrequencies.size() / 2], 1000);
        EXPECT_LT(meanFrequencies[meanFrequencies.size() / 2], 8000);
        for (const Features& s : calc.syllables) {
            EXPECT_GT(s.duration, option->min_syllable_dur);
        }
    }
}

TEST_F(FileRuns, ASecondFileShowsNothingOfTheFirst)
{
    option->accept_all_files = true;
    SegmentByAmplitude(30);
    CKX_FeatureCalc calc;
    calc.SetDrawWindows(1);
    AnalyseWave(calc, Write(Harmonics(44100, 44100, 700, 5, 8000), "long.wav"));
    const int longFrames = calc.frames;
    calc.power[10] = 1e6;
    calc.AddWindowSlice();
    ASSERT_EQ(calc.deriv_image.SliceCount(), 1);
    AnalyseWave(calc, Write(Noise(8000, 2, 4), "short.wav"));
    EXPECT_LT(calc.frames, longFrames / 4);
    EXPECT_EQ(calc.deriv_image.SliceCount(), 0);
    EXPECT_EQ(calc.syllable_number, 0);
    EXPECT_EQ(calc.max_syll_dur, 0);
    EXPECT_EQ(calc.max_bout_dur, 0);
    // Every per-frame value past the short file's frames is 0, none is left from the first.
    for (const std::vector<float>* v : {&calc.amplitude, &calc.pitch, &calc.entropy, &calc.FM,
                                        &calc.continuity_t, &calc.slope, &calc.DAS})
        for (size_t i = static_cast<size_t>(calc.frames) + 1; i < v->size(); ++i)
            EXPECT_EQ((*v)[i], 0) << i;
    for (size_t i = 0; i < calc.sound_frames.size(); ++i)
        EXPECT_EQ(calc.sound_frames[i], 0) << i;
    EXPECT_LT(calc.amplitude.size(), static_cast<size_t>(longFrames));
}
