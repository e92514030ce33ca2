// Slave channels: each frame's measures against an independent computation, the repeat rule of
// unmeasured channels, the thinned trace, and the independence of the master's features.
#include "feature_test_util.h"

#include "engine/wav_iterator.h"

#include <QTemporaryDir>

#include <cmath>
#include <complex>

using namespace fx;

namespace {

// Fixture that writes test signals as 44.1 kHz wave files into a temporary directory, runs the
// frame loop over one master file and any number of slave files, and recomputes the slave measures
// from their definition to compare with what the engine stored.
class SlaveChannels : public EngineTest {
protected:
    QString Write(const std::vector<float>& x, const QString& name)
    {
        const QString path = dir_.filePath(name);
        WriteWave(path, x, 44100);
        return path;
    }

    // Runs the file loop with a master and slave files; answers the result.
    int Run(CKX_FeatureCalc& calc, const QString& master, const std::vector<QString>& slaves)
    {
        // The unique_ptrs keep each iterator alive until Calc returns, while the raw pointer array
        // is what Calc takes; both are filled in the same order.
        std::vector<std::unique_ptr<CWavIterator>> readers;
        std::vector<CWavIterator*> pointers;
        // The list puts the master first and the slaves after it, so pointers[0] is always the
        // master.
        for (const QString& path : [&] {
                 std::vector<QString> all{master};
                 all.insert(all.end(), slaves.begin(), slaves.end());
                 return all;
             }()) {
            readers.push_back(std::make_unique<CWavIterator>());
            // EXPECT rather than ASSERT: a file that fails to open is reported, but the run still
            // goes on.
            EXPECT_NE(readers.back()->Open(path), CWavIterator::kOpenFailed);
            pointers.push_back(readers.back().get());
        }
        // The count passed is that of the slaves only, one less than the length of the pointer
        // array.
        return calc.Calc(option->Snapshot(), pointers.data(), static_cast<int>(slaves.size()));
    }

    // Where the window of frame f starts with an advance of 44 (one more sample after every
    // tenth frame).
    static int WindowStart(int f) { return (f - 1) * 44 + (f - 1) / 10; }

    // The measures of one slave window by their definition, with plain DFT sums.
    static SlaveFrame Expected(const std::vector<float>& x, int start, int type,
                               const std::vector<float>& taper1)
    {
        // The taper's length sets the window length, since taper1 holds one weight per window
        // sample.
        const int L = static_cast<int>(taper1.size());
        // Samples past the end of the signal read as zero, so the last windows are padded rather
        // than read out of range.
        auto at = [&](int i) {
            const size_t k = static_cast<size_t>(start + i);
            return k < x.size() ? static_cast<double>(x[k]) : 0.0;
        };
        // The amplitude sum covers the 43 samples off + 1 .. off + 43, centred in the window; for
        // a 1024-sample window off is 490, so samples 491 .. 533 are summed.
        const int off = L / 2 - 22;
        double sum = 0;
        for (int i = 1; i < 44; ++i) {
            const double v = at(off + i);
            sum += type == 1 ? v : type == 2 ? std::fabs(v) : v * v;
        }
        if (type == 3)
            sum = 10 * std::sqrt(sum);
        SlaveFrame r;
        // The sum of 43 samples is divided by 44 and scaled by 0.1 before packing into int16.
        r.amplitude = PackValue<int16_t>(sum / 44 * 0.1);
        // The band is half-open: bins from the lower slider's position up to, but not including,
        // the upper one.
        const int from = option->s_min_fr_tb.position(), to = option->s_max_fr_tb.position();
        double peak = 0, logSum = 0, total = 0;
        int peakBin = 0;
        for (int j = from; j < to; ++j) {
            std::complex<double> c;
            // Each bin is a plain DFT of the tapered first difference of the window at 1024
            // points; i starts at 1 because the difference needs the previous sample, so taper1[0]
            // never weighs anything.
            for (int i = 1; i < L; ++i) {
                const double ang = -2 * kPi * static_cast<double>(i) * j / 1024.0;
                c += (at(i) - at(i - 1)) * taper1[static_cast<size_t>(i)] *
                     std::complex<double>(std::cos(ang), std::sin(ang));
            }
            const double p = std::norm(c);
            // Strict comparison keeps the lowest bin on ties; with no power at all peakBin stays
            // 0, which packs as -100.
            if (p > peak) {
                peak = p;
                peakBin = j;
            }
            // Zero-power bins are left out of the log sum and the total, but they still count in
            // the divisor to - from.
            if (p != 0) {
                logSum += std::log(p);
                total += p;
            }
        }
        const double mean = total / (to - from);
        r.peak_bin = PackValue<int8_t>(peakBin - 100);
        // Clamping the peak at 1 makes a silent window give log 1 = 0 rather than minus infinity.
        r.peak_power = PackValue<uint16_t>(std::log(std::max(peak, 1.0)) * 1000);
        // Entropy is the mean log power minus the log of the mean power, never positive, times 10;
        // a band without power gives 0.
        r.entropy = PackValue<int8_t>(total == 0 ? 0.0 : (logSum / (to - from) - std::log(mean)) * 10);
        r.band_power = PackValue<int16_t>(std::log(std::max(mean, 1.0)) * 1000);
        return r;
    }

    // Packed values may differ by one unit from rounding; the peak bin is an index and must match
    // exactly.
    static void ExpectSame(const SlaveFrame& got, const SlaveFrame& want)
    {
        EXPECT_NEAR(got.amplitude, want.amplitude, 1);
        EXPECT_EQ(got.peak_bin, want.peak_bin);
        EXPECT_NEAR(got.peak_power, want.peak_power, 1);
        EXPECT_NEAR(got.entropy, want.entropy, 1);
        EXPECT_NEAR(got.band_power, want.band_power, 1);
    }

    // Holds the written wave files for the fixture's lifetime.
    QTemporaryDir dir_;
};

} // namespace

TEST_F(SlaveChannels, MeasuresMatchAnIndependentComputation)
{
    // A quarter of a second, enough frames to reach frame 150.
    const int n = 44100 / 4;
    const std::vector<float> master = Harmonics(n, 44100, 600, 4, 5000);
    std::vector<float> a = Tone(n, 44100, 1100, 3000);
    for (float& v : a)
        v += 700; // an offset, so that the three measures differ
    const std::vector<float> b = Noise(n, 800, 21);
    const std::vector<float> c = Chirp(n, 44100, 500, 2400, 4000);
    // The three slaves get types 1, 2 and 3 in order, which is why Expected receives k + 1.
    option->slave_output_type[0] = 1;
    option->slave_output_type[1] = 2;
    option->slave_output_type[2] = 3;
    CKX_FeatureCalc calc;
    Run(calc, Write(master, "m.wav"), {Write(a, "a.wav"), Write(b, "b.wav"), Write(c, "c.wav")});
    ASSERT_EQ(calc.slave_count, 3);
    const std::vector<const std::vector<float>*> inputs = {&a, &b, &c};
    // Frame 11 is the first whose window starts one sample late: WindowStart(11) = 10 * 44 + 1 =
    // 441.
    for (int f : {1, 7, 11, 24, 150}) {
        SCOPED_TRACE(f);
        // The record array of frame f holds one record per slave, in the order of the files.
        const SlaveFrame* records = calc.SlaveFrames(f);
        ASSERT_NE(records, nullptr);
        for (int k = 0; k < 3; ++k)
            ExpectSame(records[k], Expected(*inputs[static_cast<size_t>(k)], WindowStart(f), k + 1, calc.taper1));
    }
}

TEST_F(SlaveChannels, UnmeasuredChannelsRepeatTheLastRecord)
{
    const int n = 44100 / 10;
    option->slave_output_type[0] = 0; // not measured
    option->slave_output_type[1] = 2;
    CKX_FeatureCalc calc;
    Run(calc, Write(Harmonics(n, 44100, 600, 4, 5000), "m.wav"),
        {Write(Noise(n, 500, 1), "a.wav"), Write(Noise(n, 900, 2), "b.wav")});
    // Frame 1: nothing measured yet; then each frame repeats the record of the other channel
    // measured in the frame before.
    const SlaveFrame* first = calc.SlaveFrames(1);
    // Channel 0 is never measured, and in frame 1 there is no earlier record of channel 1, so it
    // is all zeros.
    EXPECT_EQ(first[0].amplitude, 0);
    EXPECT_EQ(first[0].peak_power, 0);
    // From frame 2 on, channel 0 in frame f must equal channel 1 in frame f - 1.
    for (int f = 2; f < calc.frames; ++f) {
        const SlaveFrame& repeated = calc.SlaveFrames(f)[0];
        const SlaveFrame& measured = calc.SlaveFrames(f - 1)[1];
        EXPECT_EQ(repeated.amplitude, measured.amplitude) << f;
        EXPECT_EQ(repeated.peak_power, measured.peak_power) << f;
    }
}

TEST_F(SlaveChannels, TheTraceHoldsEveryFourthFrame)
{
    const int n = 44100;
    option->slave_output_type[0] = 3;
    option->slave_output_type[1] = 2;
    CKX_FeatureCalc calc;
    Run(calc, Write(Harmonics(n, 44100, 600, 4, 5000), "m.wav"),
        {Write(Chirp(n, 44100, 300, 3000, 5000), "a.wav"), Write(Noise(n, 700, 5), "b.wav")});
    // One trace entry for frames 1, 5, 9, …; with 10 frames, traced is 3, holding frames 1, 5 and
    // 9.
    const int traced = (calc.frames + 3) / 4;
    for (int k = 0; k < 2; ++k)
        for (int t = 0; t < traced; ++t)
            EXPECT_EQ(calc.slave_trace[k][t], calc.SlaveFrames(4 * t + 1)[k].amplitude) << k << " " << t;
    // The entry after the last traced frame was never written.
    EXPECT_EQ(calc.slave_trace[0][traced], 0);
    // The trace tick counts every frame, not only the traced ones.
    EXPECT_EQ(calc.slave_trace_tick, calc.frames);
}

TEST_F(SlaveChannels, SilentChannelsAndEmptyBands)
{
    const int n = 44100 / 10;
    option->slave_output_type[0] = 1;
    CKX_FeatureCalc calc;
    Run(calc, Write(Harmonics(n, 44100, 600, 4, 5000), "m.wav"),
        {Write(std::vector<float>(static_cast<size_t>(n), 0.0f), "silent.wav")});
    const SlaveFrame& r = calc.SlaveFrames(5)[0];
    EXPECT_EQ(r.amplitude, 0);
    // An all-zero spectrum leaves the peak bin at 0, which is stored as 0 - 100.
    EXPECT_EQ(r.peak_bin, -100);
    EXPECT_EQ(r.peak_power, 0);
    EXPECT_EQ(r.entropy, 0);
    EXPECT_EQ(r.band_power, 0);

    // Both band sliders at one position: an empty band.
    option->s_min_fr_tb.setPosition(30);
    // With both positions at 30 the band 30 .. 29 holds no bins: the spectral measures stay zero
    // while the time-domain amplitude does not.
    option->s_max_fr_tb.setPosition(30);
    CKX_FeatureCalc empty;
    Run(empty, Write(Harmonics(n, 44100, 600, 4, 5000), "m2.wav"),
        {Write(Noise(n, 900, 3), "noise.wav")});
    const SlaveFrame& e = empty.SlaveFrames(5)[0];
    EXPECT_NE(e.amplitude, 0);
    EXPECT_EQ(e.peak_bin, -100);
    EXPECT_EQ(e.entropy, 0);
    EXPECT_EQ(e.band_power, 0);
}

TEST_F(SlaveChannels, MasterFeaturesDoNotDependOnTheSlaves)
{
    // The master analyses bins below 130; the slaves' band reaches bin 199. The master's tone
    // lies at bin 128, so the power around its mean frequency reaches bin 133.
    option->spectrum_range = 130;
    option->s_min_fr_tb.setPosition(100);
    option->s_max_fr_tb.setPosition(200);
    option->slave_output_type[0] = 1;
    const int n = 44100 / 2;
    // 128 * 44100 / 1024 Hz is exactly bin 128 of a 1024-point spectrum.
    const QString master = Write(Tone(n, 44100, 128 * 44100.0 / 1024, 6000), "m.wav");
    // Loud noise in the slave, so any leak into the master's features would show.
    const QString loud = Write(Noise(n, 20000, 8), "loud.wav");
    CKX_FeatureCalc alone, with;
    // With an empty slave list the slave count is zero.
    Run(alone, master, {});
    Run(with, master, {loud});
    ASSERT_EQ(alone.frames, with.frames);
    // Feature arrays are indexed from 1 to frames inclusive.
    for (int f = 1; f <= alone.frames; ++f) {
        const size_t F = static_cast<size_t>(f);
        EXPECT_EQ(alone.amplitude[F], with.amplitude[F]) << f;
        EXPECT_EQ(alone.mean_frequency_amp[F], with.mean_frequency_amp[F]) << f;
        EXPECT_EQ(alone.entropy[F], with.entropy[F]) << f;
        EXPECT_EQ(alone.goodness[F], with.goodness[F]) << f;
        EXPECT_EQ(alone.pitch[F], with.pitch[F]) << f;
        EXPECT_EQ(alone.mean_frequency[F], with.mean_frequency[F]) << f;
    }
}
