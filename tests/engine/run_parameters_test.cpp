// The parameters of a run are the engine's own: engines of different rates run side by side,
// frame by frame or whole file against frame by frame, and give what each gives alone; the
// parameter block is neither read nor written by a run.
#include "feature_test_util.h"

#include "engine/wav_iterator.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fx;

namespace {

// Everything a run leaves in its engine that the rows and the windows read.
struct RunResult {
    int accepted = 0;
    int frames = 0;
    float sampling_rate = 0, bin_width = 0;
    double ms_per_frame = 0;
    int syllable_number = 0, max_syll_dur = 0, max_bout_dur = 0;
    std::vector<std::vector<float>> curves;
    std::vector<uint8_t> sound_frames, bout_frames;
    std::vector<std::string> syllables; // each record's bytes, its animal and serial number
};

RunResult ResultOf(const CKX_FeatureCalc& calc, int accepted)
{
    RunResult r;
    r.accepted = accepted;
    r.frames = calc.frames;
    r.sampling_rate = calc.sampling_rate;
    r.bin_width = calc.bin_width;
    r.ms_per_frame = calc.ms_per_frame;
    r.syllable_number = calc.syllable_number;
    r.max_syll_dur = calc.max_syll_dur;
    r.max_bout_dur = calc.max_bout_dur;
    for (const std::vector<float>* v :
         {&calc.pitch, &calc.FM, &calc.am, &calc.entropy, &calc.goodness, &calc.mean_frequency,
          &calc.amplitude, &calc.mean_frequency_amp, &calc.pitch_norm, &calc.continuity_t,
          &calc.continuity_f, &calc.principal_frequency, &calc.DAS, &calc.smoothed_feature})
        r.curves.push_back(*v);
    r.sound_frames = calc.sound_frames;
    r.bout_frames = calc.bout_frames;
    for (const Features& s : calc.syllables) {
        // The 16-bit statistics lie side by side, from min_pitch to var_am.
        const char* from = reinterpret_cast<const char*>(&s.min_pitch);
        const char* to = reinterpret_cast<const char*>(&s.var_am + 1);
        std::string bytes(from, to);
        for (int v : {int(s.month), int(s.day), int(s.hour), int(s.minute), int(s.second),
                      int(s.start_on), int(s.duration)}) {
            bytes += ' ';
            bytes += std::to_string(v);
        }
        bytes += ' ';
        bytes += s.bird_ID.toStdString();
        bytes += ' ';
        bytes += std::to_string(s.serial_number);
        r.syllables.push_back(bytes);
    }
    return r;
}

void ExpectSameRun(const RunResult& a, const RunResult& b)
{
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.sampling_rate, b.sampling_rate);
    EXPECT_EQ(a.bin_width, b.bin_width);
    EXPECT_EQ(a.ms_per_frame, b.ms_per_frame);
    EXPECT_EQ(a.syllable_number, b.syllable_number);
    EXPECT_EQ(a.max_syll_dur, b.max_syll_dur);
    EXPECT_EQ(a.max_bout_dur, b.max_bout_dur);
    ASSERT_EQ(a.curves.size(), b.curves.size());
    for (size_t i = 0; i < a.curves.size(); ++i)
        EXPECT_TRUE(a.curves[i] == b.curves[i]) << "curve " << i;
    EXPECT_TRUE(a.sound_frames == b.sound_frames);
    EXPECT_TRUE(a.bout_frames == b.bout_frames);
    EXPECT_TRUE(a.syllables == b.syllables);
}

// A run fed frame by frame: windows of the sound `advance` samples apart, one Step at a time.
class FrameFeed {
public:
    FrameFeed(CKX_FeatureCalc& calc, const RunParameters& p, std::vector<float> x, float rate)
        : calc_(calc), x_(std::move(x)), L_(p.FFT_window), advance_(static_cast<int>(p.advance_window))
    {
        count_ = (static_cast<int>(x_.size()) - L_) / advance_;
        EXPECT_TRUE(calc_.BeginRun(p, rate, static_cast<int>(x_.size()), 0, count_ + 1));
    }
    // Computes the next frame; false when every frame is done.
    bool Step()
    {
        if (done_ >= count_)
            return false;
        const size_t start = static_cast<size_t>(done_) * static_cast<size_t>(advance_);
        float* in = calc_.WindowInput();
        for (int i = 0; i < L_; ++i)
            in[i] = start + i < x_.size() ? x_[start + i] : 0.0f;
        EXPECT_TRUE(calc_.CalcFrame());
        calc_.ClearWindowInput();
        ++done_;
        return true;
    }
    int Finish()
    {
        while (Step()) {
        }
        return calc_.FinishRun() ? 1 : 0;
    }

private:
    CKX_FeatureCalc& calc_;
    std::vector<float> x_;
    int L_, advance_;
    int count_ = 0, done_ = 0;
};

// Two syllables of a 3000 Hz tone over faint noise, 0.6 s at `rate`.
std::vector<float> ToneSong(double rate)
{
    const int n = static_cast<int>(0.6 * rate);
    std::vector<float> x = Noise(n, 3.0, 11);
    for (double at : {0.10, 0.35}) {
        std::vector<float> s = Tone(static_cast<int>(0.15 * rate), rate, 3000, 6000);
        const int ramp = static_cast<int>(0.002 * rate);
        for (int i = 0; i < ramp; ++i) {
            const float g = static_cast<float>(i) / ramp;
            s[static_cast<size_t>(i)] *= g;
            s[s.size() - 1 - static_cast<size_t>(i)] *= g;
        }
        AddInto(x, s, static_cast<int>(at * rate));
    }
    return x;
}

std::vector<float> SamplesOf(const QString& name, float& rate)
{
    CWavIterator reader;
    EXPECT_NE(reader.Open(QString(VIRELLE_TEST_DATA) + "/" + name), CWavIterator::kOpenFailed);
    rate = static_cast<float>(reader.SampleRate());
    std::vector<float> x(static_cast<size_t>(reader.SampleCount()));
    int64_t position = 0;
    reader.ReadSamples(position, x.data(), static_cast<int64_t>(x.size()));
    return x;
}

int CalcFile(CKX_FeatureCalc& calc, const RunParameters& p, const QString& name)
{
    CWavIterator reader;
    EXPECT_NE(reader.Open(QString(VIRELLE_TEST_DATA) + "/" + name), CWavIterator::kOpenFailed);
    CWavIterator* readers[] = {&reader};
    return calc.Calc(p, readers, 0);
}

class RunParametersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SegmentByAmplitude(30);
        option->frequency_range_hz = 11025;
    }
    // Moves every setting a run reads away from what the runs were given.
    static void UpsetTheBlock()
    {
        Toption& o = *option;
        o.FFT_window = 300;
        o.advance_window = 88;
        o.freq_range_high = true;
        o.min_freq_bin = 40;
        o.amplitude_baseline = 10;
        o.seg_active.deriv_thresh = 0;
        o.seg_active.pri_lt = true;
        o.min_stop_dur = 50;
        o.accept_all_files = true;
        o.continuity_on = false;
        o.sampling_rate = 8000;
        o.bin_width = 7.8125f;
    }
};

} // namespace

TEST_F(RunParametersTest, TwoEnginesOfDifferentRatesFrameByFrameGiveWhatEachGivesAlone)
{
    const RunParameters p44 = option->Snapshot();
    // The second engine segments by another threshold: each keeps its own.
    option->seg_active.deriv_thresh = 125.0f - 35.0f / 0.8f;
    const RunParameters p32 = option->Snapshot();
    const std::vector<float> song44 = ToneSong(44100), song32 = ToneSong(32000);

    RunResult alone44, alone32;
    {
        CKX_FeatureCalc a, b;
        alone44 = ResultOf(a, FrameFeed(a, p44, song44, 44100).Finish());
        alone32 = ResultOf(b, FrameFeed(b, p32, song32, 32000).Finish());
    }

    // A begins at 44.1 kHz, B at 32 kHz, then their frames alternate, with the block changed
    // under them after every pair.
    CKX_FeatureCalc a, b;
    FrameFeed feedA(a, p44, song44, 44100);
    FrameFeed feedB(b, p32, song32, 32000);
    bool more = true;
    while (more) {
        more = feedA.Step();
        more = feedB.Step() || more;
        UpsetTheBlock();
    }
    const RunResult both44 = ResultOf(a, feedA.Finish());
    const RunResult both32 = ResultOf(b, feedB.Finish());
    {
        SCOPED_TRACE("44.1 kHz");
        ExpectSameRun(both44, alone44);
    }
    {
        SCOPED_TRACE("32 kHz");
        ExpectSameRun(both32, alone32);
    }

    // A 3000 Hz tone reads 3000 Hz in both, whichever engine began last.
    struct Case {
        const char* name;
        const CKX_FeatureCalc& calc;
        double rate;
    } cases[] = {{"44.1 kHz", a, 44100}, {"32 kHz", b, 32000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.calc.sampling_rate, static_cast<float>(c.rate));
        EXPECT_FLOAT_EQ(c.calc.bin_width, static_cast<float>(c.rate / 1024));
        EXPECT_DOUBLE_EQ(c.calc.ms_per_frame, 44.1 / c.rate * 1000);
        // The frames well inside the first syllable (windows from 0.12 s to 0.22 s).
        const int from = static_cast<int>(0.12 * c.rate / 44) + 1;
        const int to = static_cast<int>((0.22 * c.rate - 409) / 44);
        for (int f = from; f <= to; ++f)
            EXPECT_NEAR(c.calc.mean_frequency[static_cast<size_t>(f)], 3000, c.rate / 1024) << f;
        ASSERT_EQ(c.calc.syllable_number, 2);
        for (const Features& s : c.calc.syllables)
            EXPECT_NEAR(s.mean_mean_frequency, 3000, c.rate / 1024);
    }
}

TEST_F(RunParametersTest, AWholeFileRunInsideAnotherEnginesRunChangesNeitherOfThem)
{
    option->seg_active.deriv_thresh = 125.0f - 40.0f / 0.8f;
    option->bird_ID = QStringLiteral("gy6or6");
    option->serial_number = 39251.5;
    const RunParameters p = option->Snapshot();
    const QString k44 = QStringLiteral("bf_gy6or6_song_16bit_44k.wav");
    const QString k32 = QStringLiteral("bf_gy6or6_song_16bit_32k.wav");
    float rate44 = 0, rate32 = 0;
    const std::vector<float> x44 = SamplesOf(k44, rate44), x32 = SamplesOf(k32, rate32);
    ASSERT_EQ(rate44, 44100);
    ASSERT_EQ(rate32, 32000);

    // Each recording alone: fed frame by frame, and as a whole file.
    RunResult fed44, fed32, whole44, whole32;
    {
        CKX_FeatureCalc c1, c2, c3, c4;
        fed44 = ResultOf(c1, FrameFeed(c1, p, x44, rate44).Finish());
        fed32 = ResultOf(c2, FrameFeed(c2, p, x32, rate32).Finish());
        whole44 = ResultOf(c3, CalcFile(c3, p, k44));
        whole32 = ResultOf(c4, CalcFile(c4, p, k32));
        ASSERT_GT(whole44.syllable_number, 20);
        ASSERT_GT(whole32.syllable_number, 20);
    }

    // One engine half way through a recording, the other analyses the other recording whole,
    // with the block changed meanwhile; then the first goes on.
    struct Case {
        const char* name;
        const std::vector<float>& fed;
        float rate;
        const RunResult& fed_alone;
        QString whole;
        const RunResult& whole_alone;
    } cases[] = {{"44.1 kHz fed, 32 kHz whole", x44, rate44, fed44, k32, whole32},
                 {"32 kHz fed, 44.1 kHz whole", x32, rate32, fed32, k44, whole44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKX_FeatureCalc fed, whole;
        FrameFeed feed(fed, p, c.fed, c.rate);
        for (int i = 0; i < 4000; ++i)
            feed.Step();
        const int accepted = CalcFile(whole, p, c.whole);
        UpsetTheBlock();
        const RunResult fedResult = ResultOf(fed, feed.Finish());
        ExpectSameRun(ResultOf(whole, accepted), c.whole_alone);
        ExpectSameRun(fedResult, c.fed_alone);
        block_ = std::make_unique<Toption>();
        option = block_.get();
    }
}

TEST_F(RunParametersTest, ARunLeavesTheBlockAsItWas)
{
    option->seg_active.deriv_thresh = 125.0f - 40.0f / 0.8f;
    option->file_syllable_count = 3;
    option->error_code_text = QStringLiteral("kept");
    const RunParameters before = option->Snapshot();
    const Toption& o = *option;
    const float rate = o.sampling_rate, width = o.bin_width;
    const double advanceTb = o.advanceTb;

    CKX_FeatureCalc calc;
    calc.draw_images = 1;
    ASSERT_EQ(CalcFile(calc, option->Snapshot(), QStringLiteral("bf_gy6or6_song_16bit_32k.wav")), 1);
    calc.SetSegmentation(option->Snapshot());
    calc.BuildImages();
    ASSERT_NE(calc.RhythmSpectrum(1, 0, 0), nullptr);

    EXPECT_TRUE(option->Snapshot() == before);
    EXPECT_EQ(o.sampling_rate, rate);
    EXPECT_EQ(o.bin_width, width);
    EXPECT_EQ(o.advanceTb, advanceTb);
    EXPECT_EQ(o.file_syllable_count, 3);
    EXPECT_EQ(o.error_code_text, "kept");
    // The run's facts are the engine's.
    EXPECT_EQ(calc.sampling_rate, 32000);
    EXPECT_EQ(calc.bin_width, 31.25f);
    EXPECT_DOUBLE_EQ(calc.ms_per_frame, 44.1 / 32.0);
    EXPECT_EQ(calc.error_code_text, "0");
}

TEST_F(RunParametersTest, NewSegmentationBetweenRunsKeepsTheRunsAnalysis)
{
    CKX_FeatureCalc calc;
    const RunParameters run = option->Snapshot();
    FrameFeed(calc, run, ToneSong(44100), 44100).Finish();
    ASSERT_EQ(calc.syllable_number, 2);

    // The block changes; the engine keeps its copy until it is given another.
    UpsetTheBlock();
    EXPECT_TRUE(calc.Parameters() == run);

    // A segmentation-only change: the threshold above the tone's loudness finds no sound in
    // the frames of the run, computed as they were.
    option->seg_active = run.segmentation.set;
    option->seg_active.deriv_thresh = 0; // 100 dB
    option->display_row_step = 2;
    calc.SetSegmentation(option->Snapshot());
    EXPECT_EQ(calc.Parameters().FFT_window, run.FFT_window);
    EXPECT_EQ(calc.Parameters().advance_window, run.advance_window);
    EXPECT_FALSE(calc.Parameters().freq_range_high);
    EXPECT_EQ(calc.Parameters().segmentation.set.deriv_thresh, 0);
    EXPECT_EQ(calc.DerivImage()->settings.step, 2);
    for (int N = 1; N < calc.frames; ++N)
        EXPECT_FALSE(calc.IsSoundFrame(N)) << N;

    // All of them, for what is computed next.
    calc.SetParameters(option->Snapshot());
    EXPECT_EQ(calc.Parameters().FFT_window, 300);
    EXPECT_TRUE(calc.Parameters().freq_range_high);
    // The facts of the run stay.
    EXPECT_EQ(calc.sampling_rate, 44100);
    EXPECT_DOUBLE_EQ(calc.ms_per_frame, 1.0);
}

TEST_F(RunParametersTest, TheSnapshotTakesWhatTheBlockHolds)
{
    Toption& o = *option;
    o.contour_thresh.setPosition(33);
    o.contour_biasTB.setPosition(44);
    o.missmatchesTb.setPosition(7);
    o.state_transition_TB.setPosition(40);
    o.s_min_fr_tb.setPosition(20);
    o.s_max_fr_tb.setPosition(120);
    o.slave_output_type[4] = 2;
    o.slow_execution_ms = 15;
    o.day_is_age = true;
    o.bird_age = 120;
    o.bird_ID = QStringLiteral("b7");
    o.min_syllables_per_file = 3;
    o.seg_active.sec_logic = 1;
    o.save_memory = true;
    o.pitchOpLb = 6.9;
    const RunParameters p = o.Snapshot();
    EXPECT_EQ(p.contour_thresh, 33);
    EXPECT_EQ(p.contour_bias, 44);
    EXPECT_EQ(p.das_mismatches, 7);
    EXPECT_DOUBLE_EQ(p.state_transition_Num, o.state_transition_Num);
    EXPECT_EQ(p.slave_band_from, 20);
    EXPECT_EQ(p.slave_band_to, 120);
    EXPECT_EQ(p.slave_output_type[4], 2);
    EXPECT_EQ(p.slow_execution_ms, 15);
    EXPECT_TRUE(p.recording.day_is_age);
    EXPECT_EQ(p.recording.bird_age, 120);
    EXPECT_EQ(p.recording.bird_ID, "b7");
    EXPECT_EQ(p.segmentation.min_syllables_per_file, 3);
    EXPECT_EQ(p.segmentation.set.sec_logic, 1);
    EXPECT_TRUE(p.image.save_memory);
    EXPECT_DOUBLE_EQ(p.pitchOpLb, 6.9);
    // A fresh block and a fresh engine agree on every default.
    EXPECT_TRUE(Toption().Snapshot() == RunParameters());
}
